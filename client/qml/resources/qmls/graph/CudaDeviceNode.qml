import QtQuick 2.15

// A GPU of a server. In the system graph it is a plain node linked to its server; the data-flow graph
// makes it expandable to hold its tasks.
NodeBase {
    id: node

    property var cudaDeviceModel: null
    property var serverModel: null
    property var taskNodes: []
    property var taskSelectedList: []
    property int margin: 20

    signal taskConnectionRequested(var srcItem, var destRecordingDevice)

    function getCudaTaskNodeItem(task) {
        for (var i = 0; i < taskNodes.length; ++i) {
            if (taskNodes[i] && taskNodes[i].taskModel === task)
                return taskNodes[i]
        }
        return null
    }

    nodeType: GraphCommon.CudaDevice
    content: {
        if (!cudaDeviceModel)
            return ""
        var text = cudaDeviceModel.name + " (" + cudaDeviceModel.id + ")"
        if (cudaDeviceModel.alias !== "")
            text += " [" + cudaDeviceModel.alias + "]"
        return expandable && serverModel ? serverModel.info.ip + "\n" + text : text
    }
    contentAnchoredToTop: expandable
    iconSource: expandable ? "" : "qrc:/resources/images/gpu_white_36dp.svg"
    iconSize: 19
    iconMargin: 1
    width: expandable ? 120 + 2 * margin : 120
}

import QtQuick 2.15
import LumoraPro 1.0
import "../components/js/common.js" as CommonUtil

// A camera of a server. A reopen it waits for is the more urgent alert: it is shown over dropped frames.
NodeBase {
    property var cameraModel: null
    property var serverModel: null

    nodeType: GraphCommon.Camera
    groupable: true
    dropTarget: true
    content: {
        if (!cameraModel)
            return ""
        var name = cameraModel.info.displayName
        return cameraModel.info.serialNumber + (name !== "" ? " [" + name + "]" : "")
    }
    iconSource: cameraModel ? CommonUtil.getCameraIconSource(cameraModel) : ""
    iconSize: 20
    iconMargin: 0
    showAlert: cameraModel !== null && (cameraModel.status.reopenRequired || cameraModel.status.dropFramesCount !== 0)
    alertIconSource: !cameraModel ? ""
                     : cameraModel.status.reopenRequired ? "qrc:/resources/images/update_warning_36dp.svg"
                     : cameraModel.status.dropFramesCount !== 0 ? "qrc:/resources/images/hide_image_amber_yellow_36dp.svg"
                     : ""
}

import QtQuick 2.15
import QtQml 2.15
import LumoraGraph 1.0 as Qan

// A GPU of a server. In the system graph it is a plain node linked to its server. The data-flow graph makes
// it expandable: a frame with the server's address on top and one task node per GPU task stacked inside it.
// The task nodes are separate nodes of the same graph, made and removed here with the task rows; this node
// keeps them inside the frame, above it, and follows their height.
NodeBase {
    id: node

    // The GPU and its server; both owned by the server list.
    property var cudaDeviceModel: null
    property var serverModel: null
    // The task nodes in task order, and whether each is selected. Owned by the graph; this node removes
    // them when their task or the node goes.
    property var taskNodes: []
    property var taskSelectedList: []
    property int margin: 20

    // Asks the graph that made this node to draw the link from a task node's "OUT" port to the task's
    // recording device (null: no link). `srcItem` is the task's CudaProcessingTaskNode.
    signal taskConnectionRequested(var srcItem, var destRecordingDevice)

    // Set while this node moves its task nodes, so those moves are not taken for drags.
    property bool placing: false
    // The graph the task nodes were put in: this node's own `graph` is null once it leaves it, and the task
    // nodes must leave with it.
    property var taskGraph: null

    function getCudaTaskNodeItem(task) {
        for (var i = 0; i < taskNodes.length; ++i) {
            if (taskNodes[i] && taskNodes[i].taskModel === task)
                return taskNodes[i]
        }
        return null
    }

    // Where the task node at `i` belongs: below the text, then each below the one before.
    function taskPlace(i) {
        if (i === 0)
            return Qt.point(x + margin, y + contentFontHeight * contentLineCount + margin)
        var previous = taskNodes[i - 1]
        return Qt.point(x + margin, previous.y + previous.height + margin)
    }

    // Only a frame places tasks and sets its own height; a plain node grows with its text.
    function placeTasks() {
        if (!expandable)
            return
        placing = true
        for (var i = 0; i < taskNodes.length; ++i) {
            var place = taskPlace(i)
            taskNodes[i].x = place.x
            taskNodes[i].y = place.y
        }
        placing = false
        if (taskNodes.length === 0) {
            height = 50
        } else {
            var last = taskNodes[taskNodes.length - 1]
            height = last.y - y + last.height + margin
        }
    }

    // A task node was moved by someone else. Dragging tasks drags the whole frame, once for all its selected
    // tasks: the first selected task moves the frame, every other move is undone.
    function taskMoved(taskNode) {
        if (placing)
            return
        var index = taskNodes.indexOf(taskNode)
        if (index < 0)
            return
        var firstSelected = taskSelectedList.indexOf(true)
        if (!node.selected && firstSelected === index) {
            var place = taskPlace(index)
            var dx = taskNode.x - place.x
            var dy = taskNode.y - place.y
            if (dx !== 0 || dy !== 0) {
                // Each coordinate change of the frame puts every task back at its place.
                node.x += dx
                node.y += dy
                return
            }
        }
        placeTasks()
    }

    function taskSelectionChanged(taskNode) {
        var index = taskNodes.indexOf(taskNode)
        if (index < 0)
            return
        var list = taskSelectedList.slice()
        list[index] = taskNode.selected
        taskSelectedList = list
    }

    function addTaskNode(task) {
        taskGraph = graph
        var taskNode = graph.insertNode(taskComponent, { "taskModel": task, "cudaDeviceModel": cudaDeviceModel,
                                                         "serverModel": serverModel })
        if (!taskNode)
            return null
        graph.insertPort(taskNode, Qan.Port.Left, Qan.Port.In, "IN", "IN")
        if (task.hasOutput)
            graph.insertPort(taskNode, Qan.Port.Right, Qan.Port.Out, "OUT", "OUT")
        taskNodes = taskNodes.concat([taskNode])
        taskSelectedList = taskSelectedList.concat([false])
        taskNode.z = Math.max(taskNode.z, z + 1)
        placeTasks()
        taskNode.xChanged.connect(function () { node.taskMoved(taskNode) })
        taskNode.yChanged.connect(function () { node.taskMoved(taskNode) })
        taskNode.heightChanged.connect(function () { node.placeTasks() })
        taskNode.selectedChanged.connect(function () { node.taskSelectionChanged(taskNode) })
        node.taskConnectionRequested(taskNode, task.recordingDevice)
        return taskNode
    }

    function removeTaskNode(taskNode) {
        var index = taskNode ? taskNodes.indexOf(taskNode) : -1
        if (index < 0) {
            console.log("Failed to find index of task")
            return
        }
        var nodes = taskNodes.slice()
        var selectedList = taskSelectedList.slice()
        nodes.splice(index, 1)
        selectedList.splice(index, 1)
        taskNodes = nodes
        taskSelectedList = selectedList
        if (taskGraph)
            taskGraph.removeNode(taskNode)
        placeTasks()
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
    // The frame has no icon: its text starts at the top, leaving the margin below it for the first task.
    iconSize: expandable ? 0 : 19
    iconMargin: expandable ? 2 : 1
    width: expandable ? 120 + 2 * margin : 120

    onXChanged: placeTasks()
    onYChanged: placeTasks()
    onContentLineCountChanged: placeTasks()
    // Tasks are drawn above their frame, however the frame was raised.
    onZChanged: {
        if (!graph || taskNodes.length === 0)
            return
        var top = graph.raiseMaxZ()
        for (var i = 0; i < taskNodes.length; ++i)
            taskNodes[i].z = top
    }
    Component.onDestruction: {
        var nodes = taskNodes
        taskNodes = []
        taskSelectedList = []
        for (var i = 0; i < nodes.length; ++i) {
            if (taskGraph)
                taskGraph.removeNode(nodes[i])
        }
    }

    Component {
        id: taskComponent
        CudaProcessingTaskNode {}
    }

    // One entry per task while expandable; each owns the link between its task and its node.
    Instantiator {
        id: taskItems
        // In the model too: an inactive Instantiator still makes delegates for rows added to its model.
        active: node.expandable && node.graph !== null && node.cudaDeviceModel !== null
        model: active ? node.cudaDeviceModel.tasks : null

        delegate: QtObject {
            property var task: itemData
            property var taskNode: null

            property Connections deviceLink: Connections {
                target: task
                function onRecordingDeviceChanged() {
                    if (taskNode)
                        node.taskConnectionRequested(taskNode, task.recordingDevice)
                }
            }

            Component.onCompleted: taskNode = node.addTaskNode(task)
        }
        onObjectRemoved: function (index, object) {
            if (object.taskNode)
                node.removeTaskNode(object.taskNode)
        }
    }
}

import QtQuick 2.15
import QtQml 2.15
import LumoraGraph 1.0 as Qan
import LumoraPro 1.0
import "../graph"
import "../graph/GraphPlacement.js" as GraphPlacement

// The pipeline part of the data-flow graph: a node per task of the pipeline manager, with a port per task
// input and output, and an edge per link. Links are made only through the manager; the edge follows when
// the link enters the manager's link list. The graph owns the nodes and edges; the manager owns the tasks.
// Cameras, disks and storage groups added to a server from now on become source and writer tasks of it.
Item {
    id: root

    property var graph: null
    property var generator: null
    readonly property var pipeline: lumoraBackEnd.pipeline

    // The node showing `task`, or null.
    function taskNodeOf(task) {
        if (!task || !graph)
            return null
        var nodes = graph.nodes
        for (var i = 0; i < nodes.length; ++i) {
            var node = nodes.at(i)
            if (node.kind === GraphCommon.ProcessingTask && node.taskModel && node.taskModel.id === task.id)
                return node
        }
        return null
    }

    // What the operator dropped: a link from an output port of a task (or a camera group) to a free input
    // port of another task. Anything else is ignored.
    function connectRequested(srcNode, dstNode, srcPort, dstPort) {
        if (!srcNode || !dstNode || srcNode === dstNode)
            return false
        var srcIsTask = srcNode.kind === GraphCommon.ProcessingTask
        var dstIsTask = dstNode.kind === GraphCommon.ProcessingTask
        if (srcIsTask && !dstIsTask)
            return false
        if (!srcPort || srcPort.direction !== Qan.Port.Out)
            return false
        if (!dstPort || dstPort.direction !== Qan.Port.In || dstPort.connected)
            return false
        if (!srcIsTask && srcNode.kind !== GraphCommon.CameraGroup)
            return false
        return pipeline.userAddLinkProcessingTasks(srcNode.taskModel || null, srcPort.taskIoParameterModel,
                                                   dstNode.taskModel || null, dstPort.taskIoParameterModel)
    }

    function componentFor(type) {
        switch (type) {
        case ProcessingTask.Camera: return cameraTaskComponent
        case ProcessingTask.Plugin: return pluginTaskComponent
        case ProcessingTask.Compression: return nvencTaskComponent
        case ProcessingTask.Rtmp: return rtmpTaskComponent
        case ProcessingTask.DiskSaving: return diskSavingTaskComponent
        case ProcessingTask.DiskSavingGroup: return diskSavingGroupTaskComponent
        case ProcessingTask.Display:
            console.warn("DataGraphGenerator Display processing task instantiation not implemented")
            return null
        default:
            console.warn("DataGraphGenerator processing task of type " + type + " instantiation not considered")
            return null
        }
    }

    function insertTaskNode(task, index) {
        var component = componentFor(task.type)
        if (!component)
            return null
        var node = graph.insertNode(component, { "taskModel": task })
        if (!node)
            return null
        GraphPlacement.placeNode(node, task.dataGraphLocation, 20 * index, 20)
        var inputs = task.inputs
        for (var i = 0; i < inputs.length; ++i) {
            var inputModel = inputs.at(i)
            var input = graph.insertPort(node, Qan.Port.Left, Qan.Port.In, inputModel.name, "IN#" + i)
            input.taskIoParameterModel = inputModel
            input.multiplicity = Qan.Port.Single
        }
        var outputs = task.outputs
        for (var o = 0; o < outputs.length; ++o) {
            var outputModel = outputs.at(o)
            var output = graph.insertPort(node, Qan.Port.Right, Qan.Port.Out, outputModel.name, "OUT#" + o)
            output.taskIoParameterModel = outputModel
            output.multiplicity = Qan.Port.Multiple
        }
        return node
    }

    // The task a device newly added to `server` stands for in the pipeline.
    function addDeviceTask(server, device, isCamera) {
        if (isCamera) {
            pipeline.userAddProcessingTask(ProcessingTask.Camera, device, server)
            return
        }
        var type = device.getRecordingDeviceType()
        if (type === IRecordingDevice.StorageDevice)
            pipeline.userAddProcessingTask(ProcessingTask.DiskSaving, device, server)
        else if (type === IRecordingDevice.StorageDeviceGroup)
            pipeline.userAddProcessingTask(ProcessingTask.DiskSavingGroup, device, server)
    }

    Component { id: cameraTaskComponent; CameraTaskNode {} }
    Component { id: pluginTaskComponent; PluginTaskNode {} }
    Component { id: nvencTaskComponent; NvencTaskNode {} }
    Component { id: rtmpTaskComponent; RtmpTaskNode {} }
    Component { id: diskSavingTaskComponent; DiskSavingTaskNode {} }
    Component { id: diskSavingGroupTaskComponent; DiskSavingGroupTaskNode {} }

    Instantiator {
        active: root.pipeline !== null
        model: lumoraBackEnd.serverlist.servers

        delegate: QtObject {
            id: serverHooks

            property var server: itemData

            property Connections cameras: Connections {
                target: serverHooks.server.allCameras
                function onRowsInserted(parent, first, last) {
                    for (var row = first; row <= last; ++row)
                        root.addDeviceTask(serverHooks.server, serverHooks.server.allCameras.at(row), true)
                }
            }
            property Connections recordingDevices: Connections {
                target: serverHooks.server.allRecordingDevices
                function onRowsInserted(parent, first, last) {
                    for (var row = first; row <= last; ++row)
                        root.addDeviceTask(serverHooks.server, serverHooks.server.allRecordingDevices.at(row), false)
                }
            }
        }
    }

    Instantiator {
        id: taskNodes
        active: root.graph !== null && root.pipeline !== null
        model: root.pipeline ? root.pipeline.processingTasks : null

        delegate: QtObject {
            property var task: itemData
            property var node: null

            Component.onCompleted: node = root.insertTaskNode(task, index)
            Component.onDestruction: {
                if (node && root.graph)
                    root.graph.removeNode(node)
            }
        }
    }

    // After the task nodes, so that the links present at the start find their nodes.
    Instantiator {
        active: taskNodes.active
        model: root.pipeline ? root.pipeline.processingTasksLinks : null

        delegate: QtObject {
            property var link: itemData
            property var edge: null
            property var destinationPort: null

            Component.onCompleted: {
                var source = root.taskNodeOf(link.src)
                var destination = root.taskNodeOf(link.dst)
                if (!source || !destination)
                    return
                edge = root.graph.insertEdge(source, destination)
                if (!edge)
                    return
                destinationPort = destination.findPort(link.dstInputTaskParameter.name)
                root.graph.bindEdge(edge, source.findPort(link.srcOutputTaskParameter.name), destinationPort)
                if (destinationPort)
                    destinationPort.connected = true
            }
            // A link the manager dropped on its own (with a task, or from another view) takes its edge
            // along, so no edge stands for a link that is gone.
            Component.onDestruction: {
                if (destinationPort)
                    destinationPort.connected = false
                if (edge && root.graph && root.graph.hasEdge(edge))
                    root.graph.removeEdge(edge)
            }
        }
    }
}

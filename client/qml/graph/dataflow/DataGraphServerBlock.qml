import QtQuick 2.15
import QtQml 2.15
import LumoraGraph 1.0 as Qan
import LumoraPro 1.0
import ".."
import "../GraphPlacement.js" as GraphPlacement

// One server's block of the data-flow graph: recording devices on the right, cameras on the left and the
// GPUs below the cameras. Made and owned by the generator's server instantiator; every node it inserts
// belongs to the graph and goes when its model entry goes.
Item {
    id: block

    property var graph: null
    property var server: null
    property real baseX: 20
    property real baseY: 20
    // Set once and kept: cameras and GPUs wait for the first full set of device nodes only, so that their
    // edges find the devices' nodes.
    property bool devicesComplete: false
    property var deviceEntries: []
    property var cameraEntries: []
    property var gpuEntries: []

    function updateDevicesComplete() {
        if (devicesComplete || !server)
            return
        var devices = server.allRecordingDevices
        var count = devices.rowCount()
        if (count === 0) {
            devicesComplete = true
            return
        }
        var last = devices.at(count - 1)
        devicesComplete = nodeOfDevice(last) !== null
    }
    function nodeOfDevice(device) {
        if (!device)
            return null
        for (var i = 0; i < deviceEntries.length; ++i) {
            if (deviceEntries[i].device === device)
                return deviceEntries[i].node
        }
        return null
    }
    function nodeOfTask(task) {
        for (var i = 0; i < gpuEntries.length; ++i) {
            var node = gpuEntries[i].node
            if (node && node.getCudaTaskNodeItem) {
                var taskNode = node.getCudaTaskNodeItem(task)
                if (taskNode)
                    return taskNode
            }
        }
        return null
    }
    function redrawCameraEdges() {
        cameraEntries.forEach(function (entry) { entry.redrawEdges() })
    }
    function redrawTaskEdges() {
        gpuEntries.forEach(function (entry) { entry.redrawTaskEdges() })
    }

    Connections {
        target: block.server ? block.server.allRecordingDevices : null
        function onRowsRemoved() { block.updateDevicesComplete() }
    }
    Component.onCompleted: updateDevicesComplete()

    Component { id: storageComponent; StorageNode {} }
    Component { id: storageGroupComponent; StorageGroupNode {} }
    Component { id: rtmpComponent; RtmpEndpointNode {} }
    Component { id: cameraComponent; CameraNode {} }
    Component { id: cudaComponent; CudaDeviceNode {} }

    // Disks, storage groups and RTMP endpoints, 400 to the right of the cameras.
    Instantiator {
        model: block.server ? block.server.allRecordingDevices : null

        delegate: QtObject {
            id: deviceEntry

            property var device: itemData
            property var node: null

            Component.onCompleted: {
                var type = device.getRecordingDeviceType()
                var component = type === IRecordingDevice.StorageDevice ? storageComponent
                              : type === IRecordingDevice.StorageDeviceGroup ? storageGroupComponent
                              : type === IRecordingDevice.RtmpEndpoint ? rtmpComponent : null
                if (component === null) {
                    console.warn("Unsupported recording device type: " + type)
                    return
                }
                var deviceNode = block.graph.insertNode(component, { "serverModel": block.server,
                                                                     "recordingDeviceModel": device })
                block.graph.insertPort(deviceNode, Qan.Port.Left, Qan.Port.In, "IN")
                GraphPlacement.placeNode(deviceNode, device.dataGraphLocation, block.baseX + 400,
                                      block.baseY + 100 * index)
                node = deviceNode
                block.deviceEntries = block.deviceEntries.concat([deviceEntry])
                block.updateDevicesComplete()
                // A device added later is the target of cameras and tasks already drawn.
                Qt.callLater(block.redrawCameraEdges)
                Qt.callLater(block.redrawTaskEdges)
            }
            Component.onDestruction: {
                block.deviceEntries = block.deviceEntries.filter(function (e) { return e !== deviceEntry })
                block.graph.removeNode(node)
            }
        }
    }

    // Cameras, in a column at the block's left edge.
    Instantiator {
        active: block.devicesComplete
        model: block.server ? block.server.allCameras : null

        delegate: QtObject {
            id: cameraEntry

            property var camera: itemData
            property var node: null

            // Every edge of the camera goes, then the storage edge and the GPU-task edges are drawn again:
            // a camera has either or both, and a change of one must not lose the other.
            function redrawEdges() {
                if (!node || !block.graph.hasNode(node))
                    return
                block.graph.edgesOf(node).forEach(function (edge) { block.graph.removeEdge(edge) })
                var deviceNode = block.nodeOfDevice(camera.storageDevice)
                if (deviceNode)
                    block.graph.connectPorts(node, "OUT", deviceNode, "IN")
                var tasks = camera.cudaProcessingTasks
                for (var i = 0; i < tasks.length; ++i) {
                    var taskNode = block.nodeOfTask(tasks.at(i))
                    if (taskNode)
                        block.graph.connectPorts(node, "OUT", taskNode, "IN")
                }
            }

            Component.onCompleted: {
                var cameraNode = block.graph.insertNode(cameraComponent, { "cameraModel": camera,
                                                                           "serverModel": block.server })
                block.graph.insertPort(cameraNode, Qan.Port.Right, Qan.Port.Out, "OUT")
                GraphPlacement.placeNode(cameraNode, camera.info.dataGraphLocation, block.baseX,
                                      block.baseY + 100 * index)
                node = cameraNode
                block.cameraEntries = block.cameraEntries.concat([cameraEntry])
                redrawEdges()
            }
            Component.onDestruction: {
                block.cameraEntries = block.cameraEntries.filter(function (e) { return e !== cameraEntry })
                block.graph.removeNode(node)
            }

            property Connections cameraConnections: Connections {
                target: cameraEntry.camera
                function onStorageDeviceChanged() { cameraEntry.redrawEdges() }
                function onCudaProcessingTasksChanged() { cameraEntry.redrawEdges() }
            }
        }
    }

    // GPUs, as frames holding their task nodes, below the cameras.
    Instantiator {
        active: block.devicesComplete
        model: block.server ? block.server.cudaDevices : null

        delegate: QtObject {
            id: gpuEntry

            property var gpu: itemData
            property var node: null
            // The link of each task to its recording device: [{task, edge}].
            property var taskEdges: []

            function connectTask(taskItem, device) {
                var taskNode = taskItem && taskItem.kind === GraphCommon.CudaProcessingTask ? taskItem
                             : taskItem && taskItem.taskNode ? taskItem.taskNode
                             : taskItem && taskItem.taskModel ? node.getCudaTaskNodeItem(taskItem.taskModel)
                             : null
                if (!taskNode)
                    return
                var task = taskNode.taskModel
                var kept = []
                taskEdges.forEach(function (link) {
                    if (link.task === task || !block.graph.hasEdge(link.edge)) {
                        if (block.graph.hasEdge(link.edge))
                            block.graph.removeEdge(link.edge)
                    } else {
                        kept.push(link)
                    }
                })
                var deviceNode = block.nodeOfDevice(device)
                if (deviceNode) {
                    var edge = block.graph.connectPorts(taskNode, "OUT", deviceNode, "IN")
                    if (edge)
                        kept.push({ "task": task, "edge": edge })
                }
                taskEdges = kept
            }
            // Links asked for before this entry listened, or before the device had its node.
            function redrawTaskEdges() {
                if (!node || !node.taskNodes)
                    return
                node.taskNodes.forEach(function (taskNode) {
                    if (taskNode && taskNode.taskModel && taskNode.taskModel.recordingDevice)
                        connectTask(taskNode, taskNode.taskModel.recordingDevice)
                })
            }

            Component.onCompleted: {
                var gpuNode = block.graph.insertNode(cudaComponent, { "cudaDeviceModel": gpu,
                                                                      "serverModel": block.server,
                                                                      "expandable": true })
                gpuNode.taskConnectionRequested.connect(connectTask)
                node = gpuNode
                // The node made its task nodes, and asked for their links, while it was inserted.
                redrawTaskEdges()
                // Below the cameras' column: a frame over a camera would hide the camera's port.
                var row = Math.max(index + 1, block.server.allCameras.rowCount() + index)
                GraphPlacement.placeNode(gpuNode, gpu.dataGraphLocation, block.baseX, block.baseY + 100 * row)
                block.gpuEntries = block.gpuEntries.concat([gpuEntry])
                Qt.callLater(block.redrawCameraEdges)
            }
            Component.onDestruction: {
                block.gpuEntries = block.gpuEntries.filter(function (e) { return e !== gpuEntry })
                block.graph.removeNode(node)
            }
        }
    }
}

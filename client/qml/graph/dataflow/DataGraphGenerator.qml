import QtQuick 2.15
import QtQml 2.15
import LumoraGraph 1.0 as Qan
import LumoraPro 1.0
import ".."

// The data-flow graph: per server its recording devices, cameras and GPUs with their tasks, and the
// edges that say where each camera's frames go. Edges are drawn here only, from the models; a drag from a
// port asks the models to change and the edges follow their signals.
Qan.Graph {
    id: generator

    // Servers are processed only once the graph is set up.
    property bool graphReady: false
    property var serverList: lumoraBackEnd.serverlist
    readonly property bool pipelineAvailable: lumoraBackEnd.isPipelineAvailable()
    // The pipeline's own part of the graph, made only while the feature is on.
    property var pipeline: null
    property var serverEntries: []

    // An edge between the named ports of two nodes, unless one of them has left the graph meanwhile.
    function connectPorts(source, sourcePortId, destination, destinationPortId) {
        if (!source || !destination || !hasNode(source) || !hasNode(destination))
            return null
        var edge = insertEdge(source, destination)
        if (edge)
            bindEdge(edge, source.findPort(sourcePortId), destination.findPort(destinationPortId))
        return edge
    }

    function entryOfServer(server) {
        for (var i = 0; i < serverEntries.length; ++i) {
            if (serverEntries[i].server === server)
                return serverEntries[i]
        }
        return null
    }

    // What a drop from a port means without the pipeline: every selected camera (or GPU task) gets the
    // node it was dropped on as its target, where that kind of target suits it.
    function assignByDrop(sourceNode, destinationNode) {
        if (!sourceNode || !destinationNode || sourceNode === destinationNode)
            return
        var sources = selectedItems()
        if (sources.indexOf(sourceNode) < 0)
            sources.push(sourceNode)
        var kind = destinationNode.kind
        sources.forEach(function (source) {
            if (source === destinationNode)
                return
            if (source.kind === GraphCommon.Camera && source.cameraModel) {
                if (kind === GraphCommon.Storage || kind === GraphCommon.StorageGroup)
                    source.cameraModel.userAssignStorageDevice(destinationNode.recordingDeviceModel)
                else if (kind === GraphCommon.CudaProcessingTask && destinationNode.taskModel)
                    source.cameraModel.userAssignCudaProcessingTask(destinationNode.taskModel)
            } else if (source.kind === GraphCommon.CudaProcessingTask && source.taskModel) {
                if (kind === GraphCommon.Storage || kind === GraphCommon.RtmpEndpoint)
                    source.taskModel.userAssignRecordingDevice(destinationNode.recordingDeviceModel)
            }
        })
    }

    connectorEnabled: true
    connectorColor: "white"
    connectorEdgeColor: "white"
    portDelegate: Component { NodeBasePort {} }

    onConnectionRequested: {
        if (pipelineAvailable) {
            if (pipeline)
                pipeline.connectRequested(sourceNode, destinationNode, sourcePort, destinationPort)
            return
        }
        assignByDrop(sourceNode, destinationNode)
    }
    // Task nodes come with their GPU node, after the cameras may have drawn their edges: the cameras of
    // the task's server draw them again once the task node has its ports.
    onNodeInserted: {
        if (node.kind !== GraphCommon.CudaProcessingTask)
            return
        var entry = entryOfServer(node.serverModel)
        if (entry)
            Qt.callLater(entry.redrawCameraEdges)
    }

    Component.onCompleted: {
        groupLabelColor = "white"
        edgeColor = "white"
        if (pipelineAvailable) {
            var component = Qt.createComponent("../../pipeline/DataGraphPipeline.qml")
            if (component.status === Component.Ready)
                pipeline = component.createObject(generator, { "graph": generator, "generator": generator })
            else
                console.warn("DataGraphGenerator: no pipeline part: " + component.errorString())
        }
        graphReady = true
    }

    Instantiator {
        active: generator.graphReady
        model: generator.serverList ? generator.serverList.servers : null
        delegate: DataGraphServerBlock {
            graph: generator
            server: itemData
            baseX: 20
            baseY: 20 + 1000 * index
        }
        onObjectAdded: generator.serverEntries = generator.serverEntries.concat([object])
        onObjectRemoved: generator.serverEntries = generator.serverEntries.filter(function (e) { return e !== object })
    }
}

import QtQuick 2.15
import QtQml 2.15
import LumoraGraph 1.0 as Qan
import LumoraPro 1.0
import "../components"
import "GraphPlacement.js" as GraphPlacement

// The system graph, built from the server list and kept in step with it: a node per server, around it its
// recording devices, cameras, network adapters and GPUs, and the edges that show what is attached to what.
// Nothing is kept here but the nodes: their places live in the models' graph locations.
Qan.Graph {
    id: graph

    // Servers are processed only once the graph and its edge style are set up.
    property bool ready: false
    property var serverList: lumoraBackEnd.serverlist

    // An edge between two ports of the nodes, or from node to node where no port is named.
    function connectNodes(source, sourcePortId, destination, destinationPortId) {
        if (!source || !destination)
            return null
        var edge = insertEdge(source, destination)
        if (edge && sourcePortId !== "")
            bindEdge(edge, source.findPort(sourcePortId), destination.findPort(destinationPortId))
        return edge
    }

    connectorEnabled: false
    portDelegate: Component { NodeBasePort {} }

    Component.onCompleted: {
        edgeColor = Style.mainaccent
        ready = true
    }

    Component { id: serverComponent; ServerNode {} }
    Component { id: nicComponent; NicNode {} }
    Component { id: cameraComponent; CameraNode {} }
    Component { id: storageComponent; StorageNode {} }
    Component { id: storageGroupComponent; StorageGroupNode {} }
    Component { id: rtmpComponent; RtmpEndpointNode {} }
    Component { id: cudaComponent; CudaDeviceNode {} }

    Instantiator {
        active: graph.ready
        model: graph.serverList ? graph.serverList.servers : null

        delegate: Item {
            id: serverEntry

            property var server: itemData
            property var node: null
            readonly property var location: server.info.sysGraphLocation
            // Camera nodes by serial number, so adapters find the nodes of their cameras.
            property var cameraNodes: ({})
            property int cameraNodeCount: 0
            // Set once and kept: adapters wait for the first full set of camera nodes only.
            property bool camerasComplete: false
            property var nicEntries: []

            function updateCamerasComplete() {
                if (!camerasComplete && node && cameraNodeCount >= server.allCameras.rowCount())
                    camerasComplete = true
            }
            function cameraNodeInserted(serial, cameraNode) {
                cameraNodes[serial] = cameraNode
                cameraNodeCount += 1
                for (var i = 0; i < nicEntries.length; ++i)
                    nicEntries[i].connectIfMember(serial)
                updateCamerasComplete()
            }
            function cameraNodeRemoved(serial) {
                if (cameraNodes[serial] === undefined)
                    return
                delete cameraNodes[serial]
                cameraNodeCount -= 1
            }

            // The node is published only once it is placed: the server's devices are placed around it as
            // soon as it is there.
            Component.onCompleted: {
                var serverNode = graph.insertNode(serverComponent, { "serverModel": server })
                graph.insertPort(serverNode, Qan.Port.Left, Qan.Port.In, "NIC_IN")
                graph.insertPort(serverNode, Qan.Port.Right, Qan.Port.In, "STORAGE_IN")
                GraphPlacement.placeNode(serverNode, location, 420, 20)
                node = serverNode
                updateCamerasComplete()
            }
            Component.onDestruction: graph.removeNode(node)

            Connections {
                target: serverEntry.server.allCameras
                function onRowsRemoved() { serverEntry.updateCamerasComplete() }
            }

            // Disks, storage groups and RTMP endpoints, to the right of the server.
            Instantiator {
                active: serverEntry.node !== null
                model: serverEntry.server.allRecordingDevices

                delegate: Item {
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
                        node = graph.insertNode(component, { "serverModel": serverEntry.server,
                                                             "recordingDeviceModel": device })
                        graph.insertPort(node, Qan.Port.Left, Qan.Port.Out, "SERVER_OUT")
                        GraphPlacement.placeNode(node, device.sysGraphLocation, serverEntry.location.x + 200,
                                        serverEntry.location.y + 100 * index)
                        var edge = graph.connectNodes(node, "SERVER_OUT", serverEntry.node, "STORAGE_IN")
                        var deviceNode = node
                        if (edge)
                            edge.visible = Qt.binding(function () { return deviceNode.visible })
                    }
                    Component.onDestruction: graph.removeNode(node)
                }
            }

            // Cameras, left of their adapters.
            Instantiator {
                active: serverEntry.node !== null
                model: serverEntry.server.allCameras

                delegate: Item {
                    property var camera: itemData
                    property var node: null
                    property string serial: ""

                    Component.onCompleted: {
                        serial = camera.info.serialNumber
                        node = graph.insertNode(cameraComponent, { "cameraModel": camera,
                                                                   "serverModel": serverEntry.server })
                        graph.insertPort(node, Qan.Port.Right, Qan.Port.Out, "NIC_OUT")
                        GraphPlacement.placeNode(node, camera.info.sysGraphLocation, serverEntry.location.x - 400,
                                        serverEntry.location.y + 100 * index)
                        serverEntry.cameraNodeInserted(serial, node)
                    }
                    Component.onDestruction: {
                        serverEntry.cameraNodeRemoved(serial)
                        graph.removeNode(node)
                    }
                }
            }

            // Network adapters, between the cameras and the server, made once every camera has its node so
            // that their camera edges can all be drawn.
            Instantiator {
                active: serverEntry.camerasComplete
                model: serverEntry.server.interfaces

                delegate: Item {
                    id: nicEntry

                    property var nic: itemData
                    property var node: null
                    // The edge to each camera's node, by serial number.
                    property var cameraEdges: ({})

                    function connectCamera(serial) {
                        var existing = cameraEdges[serial]
                        if (existing && graph.hasEdge(existing))
                            return
                        var cameraNode = serverEntry.cameraNodes[serial]
                        if (!cameraNode || !node)
                            return
                        cameraEdges[serial] = graph.connectNodes(cameraNode, "NIC_OUT", node, "CAMERA_IN")
                    }
                    // The edge may have gone with its camera's node already; then only the record goes.
                    function disconnectCamera(serial) {
                        var edge = cameraEdges[serial]
                        delete cameraEdges[serial]
                        if (edge)
                            graph.removeEdge(edge)
                    }
                    function connectIfMember(serial) {
                        var cameras = nic.cameras
                        for (var row = 0; row < cameras.rowCount(); ++row) {
                            var camera = cameras.at(row)
                            if (camera && camera.info.serialNumber === serial) {
                                connectCamera(serial)
                                return
                            }
                        }
                    }

                    Component.onCompleted: {
                        var nicNode = graph.insertNode(nicComponent, { "interfaceModel": nic,
                                                                       "serverModel": serverEntry.server })
                        graph.insertPort(nicNode, Qan.Port.Right, Qan.Port.Out, "SERVER_OUT")
                        graph.insertPort(nicNode, Qan.Port.Left, Qan.Port.In, "CAMERA_IN")
                        GraphPlacement.placeNode(nicNode, nic.sysGraphLocation, serverEntry.location.x - 200,
                                        serverEntry.location.y + 100 * index)
                        graph.connectNodes(nicNode, "SERVER_OUT", serverEntry.node, "NIC_IN")
                        node = nicNode
                        var cameras = nic.cameras
                        for (var row = 0; row < cameras.rowCount(); ++row) {
                            var camera = cameras.at(row)
                            if (camera)
                                connectCamera(camera.info.serialNumber)
                        }
                        serverEntry.nicEntries = serverEntry.nicEntries.concat([nicEntry])
                    }
                    Component.onDestruction: {
                        serverEntry.nicEntries = serverEntry.nicEntries.filter(function (e) { return e !== nicEntry })
                        graph.removeNode(node)
                    }

                    Connections {
                        target: nicEntry.nic
                        function onCameraAdded(cam) {
                            if (cam)
                                nicEntry.connectCamera(cam.info.serialNumber)
                        }
                        function onCameraRemoved(cam) {
                            if (cam)
                                nicEntry.disconnectCamera(cam.info.serialNumber)
                        }
                    }
                }
            }

            // GPUs, below the server.
            Instantiator {
                active: serverEntry.node !== null
                model: serverEntry.server.cudaDevices

                delegate: Item {
                    property var device: itemData
                    property var node: null

                    Component.onCompleted: {
                        node = graph.insertNode(cudaComponent, { "cudaDeviceModel": device,
                                                                 "serverModel": serverEntry.server,
                                                                 "expandable": false })
                        GraphPlacement.placeNode(node, device.sysGraphLocation, serverEntry.location.x,
                                        serverEntry.location.y + 100 * (index + 1))
                        graph.connectNodes(node, "", serverEntry.node, "")
                    }
                    Component.onDestruction: graph.removeNode(node)
                }
            }
        }
    }
}

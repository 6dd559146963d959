import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraGraph 1.0 as Qan
import LumoraPro 1.0
import "qrc:/qml/graph"

// The Graph page on its "Data flow" tab over two real servers: the blocks, their nodes and edges, and the
// operator's drags from a port onto another node.
Item {
    id: root

    width: 1280
    height: 800

    GraphView {
        id: page
        anchors.fill: parent
        Component.onCompleted: tabBar.currentIndex = 1
    }

    TestCase {
        id: test
        name: "DataFlow"
        when: windowShown

        readonly property var graph: page.dataGraphView.graph
        readonly property var view: page.dataGraphView.graphView
        readonly property var server: testServer
        readonly property int timeout: 30000

        function nodes(kind, server) {
            var found = []
            for (var i = 0; i < graph.nodes.length; ++i) {
                var node = graph.nodes.at(i)
                if (node.kind === kind && node.serverModel === server)
                    found.push(node)
            }
            return found
        }
        function cameraNode(camera) {
            return nodes(GraphCommon.Camera, server).filter(function (n) { return n.cameraModel === camera })[0]
        }
        function deviceNode(device) {
            var candidates = nodes(GraphCommon.Storage, server).concat(nodes(GraphCommon.StorageGroup, server))
            return candidates.filter(function (n) { return n.recordingDeviceModel === device })[0]
        }
        function gpuNode(server) { return nodes(GraphCommon.CudaDevice, server)[0] }
        function taskNode(i) {
            var gpu = gpuNode(server)
            return gpu ? gpu.getCudaTaskNodeItem(gpu.cudaDeviceModel.tasks.at(i)) : null
        }
        function device(name) {
            var devices = server.allRecordingDevices
            for (var i = 0; i < devices.length; ++i) {
                if (devices.at(i).deviceName === name)
                    return devices.at(i)
            }
            return null
        }
        function group() {
            var devices = server.allRecordingDevices
            for (var i = 0; i < devices.length; ++i) {
                if (devices.at(i).getRecordingDeviceType() === IRecordingDevice.StorageDeviceGroup)
                    return devices.at(i)
            }
            return null
        }
        // The edges from `source` to `destination`.
        function edgesFrom(source, destination) {
            return graph.edgesOf(source).filter(function (edge) {
                return edge.source === source && edge.destination === destination
            })
        }
        function boundEdge(source, destination) {
            var edges = edgesFrom(source, destination)
            return edges.length === 1 && edges[0].sourcePort === source.findPort("OUT")
                   && edges[0].destinationPort === destination.findPort("IN") && edges[0].sourcePort !== null
                   && edges[0].destinationPort !== null
        }
        function findItem(item, predicate) {
            if (predicate(item))
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = findItem(item.children[i], predicate)
                if (found)
                    return found
            }
            return null
        }
        // The task panel's "Recording Device" box; panels of an earlier selection linger until the next turn
        // of the event loop, so it is looked up again before each use.
        function recordingDeviceCombo() {
            return findItem(page.dataGraphView.sidebar, function (item) {
                return item.objectName === "optionsEditor" && item.visible
                       && parameterOf(item).name === "Recording Device"
            })
        }
        // The parameter of the row that holds `item`.
        function parameterOf(item) {
            for (var up = item; up; up = up.parent) {
                if (up.parameter !== undefined)
                    return up.parameter
            }
            return {}
        }
        function centre(item) { return item.mapToItem(view, item.width / 2, item.height / 2) }
        function dragFromPort(node, target) {
            var from = centre(node.findPort("OUT"))
            var to = centre(target)
            mousePress(view, from.x, from.y)
            var steps = 8
            for (var i = 1; i <= steps; ++i)
                mouseMove(view, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps)
            verify(graph.connecting)
            mouseRelease(view, to.x, to.y)
        }
        function shot(name) {
            mouseMove(root, root.width - 5, root.height - 5)
            tryCompare(ToolTip.toolTip, "visible", false)
            grabImage(root).save(testOutputDir + "/" + name)
        }

        function initTestCase() {
            verify(testRigFailure === "", testRigFailure)
            tryVerify(function () { return nodes(GraphCommon.Camera, server).length === 2 }, timeout)
            tryVerify(function () { return gpuNode(server) && gpuNode(server).taskNodes.length === 2 }, timeout)
            tryVerify(function () { return gpuNode(testSecondServer) !== undefined }, timeout)
        }

        function init() {
            graph.clearSelection()
        }

        // Devices at the block's right with their input, cameras at its left with their output, the GPU
        // frame below the cameras holding its two tasks; each camera's edge goes from its port to its disk's.
        function test_1_blocks_place_and_join_the_nodes() {
            var disk = device("/dev/lumoratest1")
            var diskNode = deviceNode(disk)
            verify(diskNode)
            verify(diskNode.findPort("IN"))
            compare(diskNode.x, 420)
            compare(disk.dataGraphLocation.x, 420)
            for (var i = 0; i < testCameras.length; ++i) {
                var node = cameraNode(testCameras[i])
                verify(node.findPort("OUT"))
                compare(node.x, 20)
                compare(testCameras[i].info.dataGraphLocation.y, node.y)
                tryVerify(function () { return boundEdge(node, diskNode) }, timeout, "camera " + i)
            }
            var gpu = gpuNode(server)
            verify(gpu.expandable)
            compare(gpu.x, 20)
            compare(gpu.y, 220)
            var tasks = gpu.taskNodes
            compare(tasks[0].taskModel.type, CudaProcessingTask.Nvenc)
            compare(tasks[1].taskModel.type, CudaProcessingTask.Plugin)
            // The second server's block starts 1000 lower; its GPU sits below its one camera.
            var second = gpuNode(testSecondServer)
            compare(Qt.point(second.x, second.y), Qt.point(20, 1120))
            compare(nodes(GraphCommon.Camera, testSecondServer)[0].y, 1020)
            shot("dataflow-tab.png")
        }

        // Two selected cameras dragged onto the group both record to it; their edges now end at the group.
        function test_2_selected_cameras_dragged_onto_a_group_both_take_it() {
            var groupNode = deviceNode(group())
            verify(groupNode)
            var first = cameraNode(testCameras[0])
            var second = cameraNode(testCameras[1])
            graph.setNodeSelected(first, true)
            graph.setNodeSelected(second, true)
            dragFromPort(second, groupNode)
            for (var i = 0; i < testCameras.length; ++i) {
                tryCompare(testCameras[i], "storageDevice", group(), timeout)
                var node = cameraNode(testCameras[i])
                tryVerify(function () { return boundEdge(node, groupNode) }, timeout, "camera " + i)
                compare(edgesFrom(node, deviceNode(device("/dev/lumoratest1"))).length, 0)
            }
            shot("dataflow-after-drag.png")
        }

        // A task takes a disk or an endpoint, never a group; the link follows the task's device.
        function test_3_gpu_task_dragged_onto_targets() {
            var encoder = taskNode(0)
            var groupNode = deviceNode(group())
            dragFromPort(encoder, groupNode)
            wait(0) // one event-loop turn, for an edge the graph would add on a queued call
            compare(encoder.taskModel.recordingDevice, null)
            compare(edgesFrom(encoder, groupNode).length, 0)

            var disk = device("/dev/lumoratest1")
            var diskNode = deviceNode(disk)
            graph.clearSelection()
            dragFromPort(encoder, diskNode)
            tryCompare(encoder.taskModel, "recordingDevice", disk, timeout)
            tryVerify(function () { return boundEdge(encoder, diskNode) }, timeout)
            shot("dataflow-task-link.png")

            // The empty entry of the task panel's "Recording Device" means no device: the link goes. The
            // drag selected the task, so its panel is in the side bar.
            verify(encoder.selected)
            tryVerify(function () { return recordingDeviceCombo() !== null }, timeout)
            waitForRendering(page)
            var combo = recordingDeviceCombo()
            mouseClick(combo)
            tryCompare(combo.popup, "opened", true)
            var empty = combo.popup.contentItem.itemAtIndex(0)
            compare(empty.text, "")
            mouseClick(empty)
            tryCompare(encoder.taskModel, "recordingDevice", null)
            tryVerify(function () { return graph.edgesOf(encoder).length === 0 })
        }

        // A camera dropped on a task records through it instead of its disk; its one edge runs to the task.
        function test_4_camera_dragged_onto_a_task_is_assigned_to_it() {
            var camera = testCameras[0]
            var node = cameraNode(camera)
            var plugin = taskNode(1)
            dragFromPort(node, plugin)
            tryVerify(function () {
                return camera.cudaProcessingTasks.length === 1 && camera.cudaProcessingTasks.at(0) === plugin.taskModel
            }, timeout)
            tryVerify(function () { return boundEdge(node, plugin) }, timeout)
            // A camera records either through tasks or to a disk: the storage edge went with the disk.
            compare(camera.storageDevice, null)
            compare(edgesFrom(node, deviceNode(group())).length, 0)
            compare(graph.edgesOf(node).length, 1)
        }

        // Both blocks at once, as "Fit Graph Content In View" shows them.
        function test_5_both_servers_fit_in_the_view() {
            view.fitContentInView()
            var second = view.mapFromGraph(Qt.point(20, 1120))
            verify(second.y < view.height)
            shot("dataflow-two-servers.png")
        }

        // A GPU that joins while the graph is shown brings its frame, and its task's link to the disk it
        // already records to.
        function test_6_gpu_added_later_shows_its_task_link() {
            verify(testControl.readoptGpuWithLinkedTask())
            var gpu = null
            tryVerify(function () {
                gpu = gpuNode(testSecondServer)
                return gpu && gpu.taskNodes.length === 1
            }, timeout)
            var task = gpu.taskNodes[0]
            var disk = nodes(GraphCommon.Storage, testSecondServer)[0]
            verify(disk)
            compare(task.taskModel.recordingDevice, disk.recordingDeviceModel)
            tryVerify(function () { return boundEdge(task, disk) }, timeout)
        }

        // The background's menu opens at the click, kept inside the view, without the pipeline's camera
        // groups; a left click closes it. An edge has no menu while the pipeline is off.
        function test_7_menus() {
            var menu = page.dataGraphView.graphMenu
            mouseClick(view, view.width - 10, view.height - 10, Qt.RightButton)
            tryCompare(menu, "opened", true)
            verify(menu.x + menu.width <= view.width)
            verify(menu.y + menu.implicitHeight <= view.height)
            for (var i = 0; i < menu.count; ++i)
                verify(menu.itemAt(i).text !== "Group", "the camera-group submenu")
            mouseClick(view, 10, view.height - 10)
            tryCompare(menu, "opened", false)

            var edge = graph.edges.at(0)
            var middle = view.mapFromGraph(Qt.point((edge.p1.x + edge.p2.x) / 2, (edge.p1.y + edge.p2.y) / 2))
            mouseClick(view, middle.x, middle.y, Qt.RightButton)
            wait(0) // one event-loop turn, for a menu the view would open on a queued call
            compare(page.dataGraphView.edgeMenu, null)
            verify(!menu.opened)
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraGraph 1.0 as Qan
import LumoraPro 1.0
import "qrc:/qml/graph"

// The pipeline editor's nodes, links, menus and panels on the real server's cameras, disk, storage group,
// two GPUs and plug-in.
PipelineScene {
    id: sceneRoot

    TestCase {
        id: test
        name: "PipelineViews"
        when: windowShown

        readonly property var pipeline: lumoraBackEnd.pipeline
        readonly property var server: testServer
        readonly property var tasks: pipeline.processingTasks
        readonly property var links: pipeline.processingTasksLinks

        function gpu(i) { return server.cudaDevices.at(i) }
        // From the server's list: the third camera is removed on the way.
        function cameraAt(i) { return server.allCameras.at(i) }
        // The example plug-in, or with false the file the server could not load.
        function plugin(available) {
            for (var i = 0; i < server.plugins.length; ++i) {
                if (server.plugins.at(i).isAvailable === (available !== false))
                    return server.plugins.at(i)
            }
            return null
        }
        function lastTask() { return tasks.at(tasks.length - 1) }
        function nodeOf(task) { return sceneRoot.pipelinePart.taskNodeOf(task) }
        function nodesOfKind(graph, kind) {
            var found = []
            for (var i = 0; i < graph.nodes.length; ++i) {
                if (graph.nodes.at(i).kind === kind)
                    found.push(graph.nodes.at(i))
            }
            return found
        }
        // The edges of pipeline links: those leaving a task node.
        function linkEdges() {
            var found = []
            var edges = sceneRoot.graph.edges
            for (var i = 0; i < edges.length; ++i) {
                var edge = edges.at(i)
                if (edge.source && edge.source.kind === GraphCommon.ProcessingTask)
                    found.push(edge)
            }
            return found
        }
        function addTask(type, info, gpuDevice) {
            var added = gpuDevice ? pipeline.userAddProcessingTask(type, info, server, gpuDevice)
                                  : pipeline.userAddProcessingTask(type, info, server)
            verify(added)
            var node = nodeOf(lastTask())
            verify(node, "no node for the new task")
            return node
        }
        function shot(name) {
            mouseMove(sceneRoot, sceneRoot.width - 5, sceneRoot.height - 5)
            tryCompare(ToolTip.toolTip, "visible", false)
            grabImage(sceneRoot).save(testOutputDir + "/" + name)
        }
        // A drag with the mouse from one port onto another item, as the operator links two ports.
        function dragPort(port, target) {
            mousePress(port, 8, 8)
            mouseMove(port, 30, 8, -1, Qt.LeftButton)
            mouseMove(target, target.width / 2, target.height / 2, -1, Qt.LeftButton)
            mouseRelease(target, target.width / 2, target.height / 2)
        }
        function menuEntry(menu, text) {
            for (var i = 0; i < menu.count; ++i) {
                var item = menu.itemAt(i)
                if (item && item.text === text)
                    return item
            }
            return null
        }
        function entryTexts(menu) {
            var texts = []
            for (var i = 0; i < menu.count; ++i) {
                var item = menu.itemAt(i)
                if (item && item.text !== undefined)
                    texts.push(item.text)
            }
            return texts
        }

        function initTestCase() {
            verify(testRigFailure === "", testRigFailure)
            compare(server.cudaDevices.length, 2)
        }

        function cleanup() {
            if (sceneRoot.edgeMenu)
                sceneRoot.edgeMenu.close()
            if (sceneRoot.addTaskMenu)
                sceneRoot.addTaskMenu.close()
            sceneRoot.graph.clearSelection()
            while (tasks.length > 0)
                verify(pipeline.userRemoveProcessingTask(tasks.at(0)))
            tryCompare(nodesOfKind(sceneRoot.graph, GraphCommon.ProcessingTask), "length", 0)
        }

        function test_taskNodes_data() {
            return [
                { tag: "encoder", type: ProcessingTask.Compression, gpu: 0, text: "NVENC Compression",
                  icon: "", alert: false, inputs: ["InputFrame01"], outputs: ["OutputFrame01"] },
                { tag: "stream sender", type: ProcessingTask.Rtmp, text: "RTMP Endpoint",
                  icon: "qrc:/resources/images/cloud_white_36dp.svg", alert: false, inputs: ["InputFrame01"],
                  outputs: [] },
                { tag: "plug-in", type: ProcessingTask.Plugin, info: "plugin", gpu: 1, text: "plugin",
                  icon: "", alert: false },
                { tag: "camera", type: ProcessingTask.Camera, info: "camera", text: "camera",
                  icon: "camera", alert: false, inputs: [], outputs: ["OutputFrame01"] },
                // Its alert depends on how full the machine's disk is: the unmounted disk below shows it.
                { tag: "disk", type: ProcessingTask.DiskSaving, info: "disk", text: "disk",
                  icon: "qrc:/resources/images/folder_white_36dp.svg", alert: null, inputs: ["InputFrame01"],
                  outputs: [] },
                { tag: "storage group", type: ProcessingTask.DiskSavingGroup, info: "group", text: "group",
                  icon: "qrc:/resources/images/folder_multiple_white_36dp.svg", alert: false,
                  inputs: ["InputFrame01"], outputs: [] },
            ]
        }
        function test_taskNodes(data) {
            var camera = cameraAt(0)
            var info = data.info === "plugin" ? plugin() : data.info === "camera" ? camera
                     : data.info === "disk" ? testControl.systemDisk() : data.info === "group" ? testControl.storageGroup()
                     : null
            var node = addTask(data.type, info, data.gpu !== undefined ? gpu(data.gpu) : null)
            var task = node.taskModel
            var expected = data.text === "plugin" ? plugin().name
                         : data.text === "camera" ? "Camera " + camera.info.serialNumber + "\n" + camera.info.serialNumber
                         : data.text === "group" ? "Disk Saving Group\n" + testControl.storageGroup().groupName
                         : data.text === "disk" ? "Disk Saving\n" + testControl.systemDisk().deviceName
                         : data.text
            compare(node.content, expected)
            compare(node.kind, GraphCommon.ProcessingTask)
            if (data.icon === "camera")
                verify(String(node.iconSource) !== "")
            else
                compare(String(node.iconSource), data.icon)
            if (data.alert !== null)
                compare(node.showAlert, data.alert)
            if (data.alertIcon)
                compare(String(node.alertIconSource), data.alertIcon)
            // At the row's default place, written back to the task.
            compare(node.x, 20 * (tasks.length - 1))
            compare(node.y, 20)
            compare(task.dataGraphLocation.isValid, true)
            // One port per task input and output, named after it.
            var ports = { "inputs": [], "outputs": [] }
            for (var i = 0; i < node.ports.length; ++i) {
                var port = node.ports.at(i)
                var list = port.direction === Qan.Port.In ? ports.inputs : ports.outputs
                compare(port.label, (port.direction === Qan.Port.In ? "IN#" : "OUT#") + list.length)
                compare(port.taskIoParameterModel.name, port.portId)
                list.push(port.portId)
            }
            if (data.inputs !== undefined) {
                compare(ports.inputs, data.inputs)
                compare(ports.outputs, data.outputs)
            }
            // An alias shows after the name of the tasks named by it.
            if (data.type === ProcessingTask.Compression || data.type === ProcessingTask.Rtmp) {
                task.alias = "Studio"
                compare(node.content, data.text + " [Studio]")
            }
            verify(pipeline.userRemoveProcessingTask(task))
            tryVerify(function () { return !sceneRoot.graph.hasNode(node) })
        }

        // Alerts follow the task's model: a plug-in the server could not load, a disk that is not mounted, a
        // group with such a disk.
        function test_taskAlerts() {
            var warning = "qrc:/resources/images/warning_amber_yellow_36dg.svg"
            var pluginNode = addTask(ProcessingTask.Plugin, plugin(false), gpu(0))
            compare(pluginNode.content, plugin(false).name)
            compare(pluginNode.showAlert, true)
            compare(String(pluginNode.alertIconSource), warning)

            var disk = testControl.unlistedDisk()
            tryVerify(function () { return disk.mountState !== IStorageDevice.MountStateMounted }, 20000)
            var diskNode = addTask(ProcessingTask.DiskSaving, disk)
            compare(diskNode.showAlert, true)
            compare(String(diskNode.alertIconSource), warning)

            var group = testControl.storageGroup()
            var groupNode = addTask(ProcessingTask.DiskSavingGroup, group)
            compare(groupNode.showAlert, false)
            group.addStorageDevice(disk)
            tryCompare(groupNode, "showAlert", true)
            // A disk in a group is written through the group: its own writer hides.
            tryCompare(diskNode, "visible", false)
            group.removeStorageDevice(disk)
            tryCompare(groupNode, "showAlert", false)
            tryCompare(diskNode, "visible", true)
        }

        // Camera -> encoder -> disk, linked with the mouse from port to port.
        function linkedChain() {
            var camera = addTask(ProcessingTask.Camera, cameraAt(0))
            var encoder = addTask(ProcessingTask.Compression, null, gpu(0))
            var disk = addTask(ProcessingTask.DiskSaving, testControl.systemDisk())
            // Below the server's block.
            camera.x = 40; camera.y = 560
            encoder.x = 300; encoder.y = 560
            disk.x = 560; disk.y = 560
            dragPort(camera.findPort("OutputFrame01"), encoder.findPort("InputFrame01"))
            tryCompare(links, "length", 1)
            dragPort(encoder.findPort("OutputFrame01"), disk.findPort("InputFrame01"))
            tryCompare(links, "length", 2)
            return { "camera": camera, "encoder": encoder, "disk": disk }
        }

        function test_linksByDragging() {
            var chain = linkedChain()
            tryCompare(linkEdges(), "length", 2)
            var edge = linkEdges()[0]
            compare(edge.source, chain.camera)
            compare(edge.destination, chain.encoder)
            compare(edge.sourcePort.portId, "OutputFrame01")
            compare(edge.destinationPort.portId, "InputFrame01")
            verify(chain.encoder.findPort("InputFrame01").connected)
            shot("pipeline-graph.png")

            // A second link into a connected input is ignored, with the mouse or as a request.
            var second = addTask(ProcessingTask.Camera, cameraAt(1))
            second.x = 40; second.y = 680
            dragPort(second.findPort("OutputFrame01"), chain.encoder.findPort("InputFrame01"))
            verify(!sceneRoot.pipelinePart.connectRequested(second, chain.encoder, second.findPort("OutputFrame01"),
                                                            chain.encoder.findPort("InputFrame01")))
            wait(0) // one event-loop turn, for a link the part would add on a queued call
            compare(links.length, 2)
            compare(linkEdges().length, 2)

            // Removing the encoder takes both its links and their edges; its input is free again for a new node.
            verify(pipeline.userRemoveProcessingTask(chain.encoder.taskModel))
            tryCompare(links, "length", 0)
            tryCompare(linkEdges(), "length", 0)
            verify(!chain.disk.findPort("InputFrame01").connected)
        }

        function test_refusedRequests_data() {
            return [
                { tag: "same node", src: "encoder", dst: "encoder", srcPort: "encoder.out", dstPort: "encoder.in" },
                { tag: "task onto a node of the system", src: "encoder", dst: "plain", srcPort: "encoder.out", dstPort: null },
                { tag: "output onto output", src: "camera", dst: "encoder", srcPort: "camera.out", dstPort: "encoder.out" },
                { tag: "output onto a node", src: "camera", dst: "encoder", srcPort: "camera.out", dstPort: null },
                { tag: "from an input", src: "encoder", dst: "disk", srcPort: "encoder.in", dstPort: "disk.in" },
                { tag: "no source port", src: "camera", dst: "encoder", srcPort: null, dstPort: "encoder.in" },
            ]
        }
        function test_refusedRequests(data) {
            var nodes = {
                "camera": addTask(ProcessingTask.Camera, cameraAt(0)),
                "encoder": addTask(ProcessingTask.Compression, null, gpu(0)),
                "disk": addTask(ProcessingTask.DiskSaving, testControl.systemDisk()),
                "plain": sceneRoot.graph.insertNode()
            }
            function port(name) {
                if (!name)
                    return null
                var parts = name.split(".")
                return nodes[parts[0]].findPort(parts[1] === "in" ? "InputFrame01" : "OutputFrame01")
            }
            verify(!sceneRoot.pipelinePart.connectRequested(nodes[data.src], nodes[data.dst], port(data.srcPort),
                                                            port(data.dstPort)))
            compare(links.length, 0)
            sceneRoot.graph.removeNode(nodes.plain)
        }

        // Opened on the edge with the right button, as the operator does.
        function openEdgeMenu(edge) {
            var middle = sceneRoot.graphView.mapFromGraph(Qt.point((edge.p1.x + edge.p2.x) / 2,
                                                                   (edge.p1.y + edge.p2.y) / 2))
            mouseClick(sceneRoot.graphView, middle.x, middle.y, Qt.RightButton)
            tryVerify(function () { return sceneRoot.edgeMenu !== null && sceneRoot.edgeMenu.opened })
            compare(sceneRoot.edgeMenu.edge, edge)
        }

        // The camera's own panel with the task's rows after its buttons; removing the camera removes the task
        // first.
        function test_cameraTaskPanel() {
            var camera = cameraAt(2)
            var node = addTask(ProcessingTask.Camera, camera)
            node.x = 60; node.y = 560
            sceneRoot.graph.selectNode(node)
            var buttons = null
            tryVerify(function () { buttons = findChild(sceneRoot.selectedNodes, "buttonRow"); return buttons !== null })
            var panel = buttons.parent
            var target = findChild(panel, "targetSettings")
            verify(findChild(target, "gpuRow").visible)
            compare(findChild(target, "serverCombo").displayText, "127.0.0.1:" + server.info.port)
            verify(target.y > buttons.y)
            tryVerify(function () { return panel.infoLines.y > target.y }, 2000, "info lines at " + panel.infoLines.y)
            shot("pipeline-camera-task-panel.png")

            var cameraCount = server.allCameras.length
            mouseClick(panel.removeButton)
            tryCompare(panel.removeDialog, "opened", true)
            panel.removeDialog.accept()
            tryCompare(tasks, "length", 0)
            tryCompare(server.allCameras, "length", cameraCount - 1)
        }

        // A disk or group added to the server becomes a writer task of it, whose panel is the device's own;
        // removing the device removes its writer task first.
        function test_diskTaskPanels_data() {
            return [
                { tag: "disk", type: ProcessingTask.DiskSaving },
                { tag: "storage group", type: ProcessingTask.DiskSavingGroup },
            ]
        }
        function test_diskTaskPanels(data) {
            var disk = data.type === ProcessingTask.DiskSaving
            var device = disk ? testControl.addSpareDisk() : testControl.addSpareGroup()
            verify(device)
            tryCompare(tasks, "length", 1)
            compare(lastTask().type, data.type)
            compare(lastTask().server, server)
            var node = nodeOf(lastTask())
            node.x = 60; node.y = 560
            sceneRoot.graph.selectNode(node)
            var panel = null
            tryVerify(function () {
                panel = findChild(sceneRoot.selectedNodes, "removeButton")
                return panel !== null
            })
            while (panel && panel.removeDialog === undefined)
                panel = panel.parent
            verify(panel)
            compare(disk ? panel.storageModel : panel.storageGroupModel, device)
            compare(panel.serverModel, server)
            if (disk)
                shot("pipeline-disk-task-panel.png")
            var devices = server.allRecordingDevices.length
            mouseClick(panel.removeButton)
            tryCompare(panel.removeDialog, "opened", true)
            panel.removeDialog.accept()
            tryCompare(tasks, "length", 0)
            tryCompare(server.allRecordingDevices, "length", devices - 1)
        }

        function test_edgeMenu() {
            var chain = linkedChain()
            var edge = linkEdges()[1]
            compare(edge.destination, chain.disk)
            openEdgeMenu(edge)
            var item = menuEntry(sceneRoot.edgeMenu, "Remove Edge")
            verify(item.enabled)
            mouseClick(item)
            tryCompare(links, "length", 1)
            verify(!sceneRoot.graph.hasEdge(edge))
            verify(!chain.disk.findPort("InputFrame01").connected)
            tryCompare(sceneRoot.edgeMenu, "edge", null)

            // The edge of a camera's disk is no pipeline link: the manager refuses, the edge stays.
            var camera = cameraAt(0)
            camera.userAssignStorageDevice(testControl.systemDisk())
            var diskEdge = null
            tryVerify(function () {
                var edges = sceneRoot.graph.edges
                for (var i = 0; i < edges.length; ++i) {
                    var e = edges.at(i)
                    if (e.source && e.source.kind === GraphCommon.Camera && e.source.cameraModel === camera)
                        diskEdge = e
                }
                return diskEdge !== null
            }, 20000)
            openEdgeMenu(diskEdge)
            mouseClick(menuEntry(sceneRoot.edgeMenu, "Remove Edge"))
            tryCompare(sceneRoot.edgeMenu, "opened", false)
            verify(sceneRoot.graph.hasEdge(diskEdge))
            compare(links.length, 1)
        }

        // In the program the feature is off: the page has no task actions, no task nodes, and no edge menu.
        function test_featureOff() {
            addTask(ProcessingTask.Compression, null, gpu(0))
            testControl.setPipelineAvailable(false)
            sceneRoot.featureOffPage.active = true
            var page = sceneRoot.featureOffPage.item
            verify(page)
            tryCompare(page.graph, "graphReady", true)
            compare(page.graph.pipeline, null)
            compare(page.sidebar.addTaskMenu, null)
            verify(!findChild(page.sidebar, "addProcessingTaskButton").visible)
            verify(!findChild(page.sidebar, "processingTaskHeader").visible)
            // The server's nodes are there; no task node is.
            tryVerify(function () { return nodesOfKind(page.graph, GraphCommon.Camera).length > 0 }, 20000)
            compare(nodesOfKind(page.graph, GraphCommon.ProcessingTask).length, 0)
            page.openEdgeMenu(null, Qt.point(10, 10))
            compare(page.edgeMenu, null)
            sceneRoot.featureOffPage.active = false
            testControl.setPipelineAvailable(true)
        }

        function test_addTaskMenu() {
            sceneRoot.toggleAddTaskMenu()
            var menu = sceneRoot.addTaskMenu
            tryCompare(menu, "opened", true)
            compare(menu.count, 1)
            var serverTitle = "Server 127.0.0.1:" + server.info.port
            var serverMenu = menuEntry(menu, serverTitle).subMenu
            compare(entryTexts(serverMenu), ["CPU", "GPU Emulated GPU [0]", "GPU Emulated GPU [1]"])
            var cpu = menuEntry(serverMenu, "CPU").subMenu
            compare(entryTexts(cpu), ["Image Display", "Compression", "RTMP Endpoint", "Plugins"])
            for (var g = 0; g < 2; ++g) {
                var gpuMenu = menuEntry(serverMenu, "GPU Emulated GPU [" + g + "]").subMenu
                compare(entryTexts(gpuMenu), ["Compression", "Plugins"])
                var plugins = menuEntry(gpuMenu, "Plugins").subMenu
                compare(plugins.count, 2)
            }
            // Opened down to the second GPU's plug-ins for the picture.
            mouseClick(menuEntry(menu, serverTitle))
            tryCompare(serverMenu, "opened", true)
            var secondGpu = menuEntry(serverMenu, "GPU Emulated GPU [1]")
            mouseClick(secondGpu)
            tryCompare(secondGpu.subMenu, "opened", true)
            var gpuPlugins = menuEntry(secondGpu.subMenu, "Plugins")
            mouseClick(gpuPlugins)
            tryCompare(gpuPlugins.subMenu, "opened", true)
            var broken = menuEntry(gpuPlugins.subMenu, plugin(false).name)
            compare(String(broken.icon.source), "qrc:/resources/images/error_outline_red_36dp.svg")
            compare(broken.ToolTip.text, plugin(false).name + ": plugin failed to load! Check the server log messages")
            compare(menuEntry(gpuPlugins.subMenu, plugin().name).ToolTip.text, plugin().name)
            mouseMove(broken)
            waitForRendering(sceneRoot)
            grabImage(sceneRoot).save(testOutputDir + "/pipeline-add-task-menu.png")

            // An unavailable plug-in adds nothing; the example plug-in adds a task on that GPU.
            mouseClick(broken)
            compare(tasks.length, 0)
            menuEntry(gpuPlugins.subMenu, plugin().name).triggered()
            compare(tasks.length, 1)
            compare(lastTask().type, ProcessingTask.Plugin)
            compare(lastTask().gpuDevice, gpu(1))
            menuEntry(cpu, "Compression").triggered()
            compare(lastTask().type, ProcessingTask.Compression)
            compare(lastTask().gpuDevice, null)
            compare(lastTask().server, server)
            menuEntry(cpu, "Image Display").triggered()
            compare(tasks.length, 2)

            // A new plug-in list makes the menu go; the next press builds it from the current lists.
            menu.close()
            testServer.userUploadPlugin(testControl.examplePluginUrl())
            tryVerify(function () { return sceneRoot.addTaskMenu === null }, 20000)
            sceneRoot.toggleAddTaskMenu()
            verify(sceneRoot.addTaskMenu !== null)
            tryCompare(sceneRoot.addTaskMenu, "opened", true)
            compare(entryTexts(menuEntry(sceneRoot.addTaskMenu, serverTitle).subMenu).length, 3)
        }

        function test_taskPanels() {
            var encoder = addTask(ProcessingTask.Compression, null, gpu(1))
            var sender = addTask(ProcessingTask.Rtmp, null)
            // Clear of the server's block, for the picture.
            encoder.x = 60; encoder.y = 560
            sender.x = 320; sender.y = 560
            sceneRoot.graph.selectNode(encoder)
            var panel = findChild(sceneRoot.selectedNodes, "targetSettings")
            tryVerify(function () { panel = findChild(sceneRoot.selectedNodes, "targetSettings"); return panel !== null })
            var serverBox = findChild(panel, "serverCombo")
            var gpuBox = findChild(panel, "gpuCombo")
            compare(serverBox.displayText, "127.0.0.1:" + server.info.port)
            compare(serverBox.currentIndex, 0)
            compare(gpuBox.displayText, "Emulated GPU [1]")
            compare(gpuBox.currentIndex, 1)
            verify(findChild(panel, "gpuRow").visible)
            compare(findChild(sceneRoot.selectedNodes, "taskTitle").text, "NVENC Compression")
            // One row per parameter, in the task's order.
            var rows = findChild(sceneRoot.selectedNodes, "parameterRows")
            compare(rows.count, encoder.taskModel.parameters.length)
            tryVerify(function () { return rows.itemAt(0).item !== null })
            compare(rows.itemAt(0).item.parameter, encoder.taskModel.parameters.at(0))
            shot("pipeline-encoder-panel.png")

            // Choosing the other GPU moves the task; its node and panel title follow its alias.
            gpuBox.activated(0)
            compare(encoder.taskModel.gpuDevice, gpu(0))
            compare(gpuBox.displayText, "Emulated GPU [0]")
            // "Task alias": Enter in its field names the task.
            var taskPanel = findChild(sceneRoot.selectedNodes, "taskPanel")
            mouseClick(findChild(taskPanel, "aliasButton"))
            tryCompare(taskPanel.aliasPopup, "opened", true)
            var field = findChild(taskPanel.aliasPopup.contentItem, "aliasField")
            tryCompare(field, "activeFocus", true)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            "Studio".split("").forEach(function (c) { keyClick(c) })
            keyClick(Qt.Key_Return)
            tryCompare(taskPanel.aliasPopup, "opened", false)
            compare(encoder.taskModel.alias, "Studio")
            compare(findChild(sceneRoot.selectedNodes, "taskTitle").text, "NVENC Compression [Studio]")
            compare(encoder.content, "NVENC Compression [Studio]")
            // Another server (none here) leaves the task without a GPU.
            encoder.taskModel.server = null
            compare(encoder.taskModel.gpuDevice, null)
            compare(serverBox.currentIndex, -1)

            // The stream sender runs on no GPU: no GPU row.
            sceneRoot.graph.clearSelection()
            sceneRoot.graph.selectNode(sender)
            tryVerify(function () { panel = findChild(sceneRoot.selectedNodes, "targetSettings"); return panel !== null })
            verify(!findChild(panel, "gpuRow").visible)

            // "Remove Processing Task" asks first, then removes.
            var dialog = findChild(sceneRoot.selectedNodes, "taskPanel").removeDialog
            mouseClick(findChild(sceneRoot.selectedNodes, "removeTaskButton"))
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Are you sure you want to remove processing task 'RTMP Endpoint' from the system?")
            dialog.accept()
            tryCompare(tasks, "length", 1)
        }
    }
}

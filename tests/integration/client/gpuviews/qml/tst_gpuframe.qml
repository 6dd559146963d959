import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0

// The server's emulated GPU as an expandable node of a small graph, with its task nodes, and the GPU and
// task panels the selected-node list shows for them.
FrameScene {
    id: scene

    TestCase {
        id: test
        name: "GpuFrame"
        when: windowShown

        readonly property var gpu: testServer.cudaDevices.at(0)
        readonly property var cameras: testCameras
        property var frame: null
        // A real server answers one request at a time, and a busy machine makes each answer slow.
        readonly property int serverTimeout: 30000

        function shot(name) {
            mouseMove(scene, scene.width - 5, scene.height - 5)
            tryCompare(ToolTip.toolTip, "visible", false)
            grabImage(scene).save(testOutputDir + "/" + name)
        }
        function removeAllTasks() {
            for (var i = gpu.tasks.length - 1; i >= 0; --i)
                gpu.removeTask(gpu.tasks.at(i))
        }
        function addNvencTasks(count) {
            for (var i = 0; i < count; ++i)
                gpu.addTask(CudaProcessingTask.Nvenc)
            tryVerify(function () { return frame.taskNodes.length === gpu.tasks.length })
            return frame.taskNodes
        }
        // The panel the selected-node list shows for `node`, once it is there.
        function panelOf(node) {
            scene.graph.clearSelection()
            scene.graph.setNodeSelected(node, true)
            var panels = findChild(scene.nodeList, "panels")
            tryVerify(function () { return panels.count === 1 && panels.itemAt(0) !== null })
            var loader = findChild(panels.itemAt(0), "panelLoader")
            tryVerify(function () { return loader.item !== null })
            return loader.item
        }
        function infoLines(panel) {
            var lines = []
            var column = findChild(panel, "infoLines")
            for (var i = 0; i < column.children.length; ++i) {
                if (column.children[i].objectName === "infoLine")
                    lines.push(column.children[i].text)
            }
            return lines
        }
        function pluginItem(menu, name) {
            for (var i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i) && menu.itemAt(i).objectName === "plugin:" + name)
                    return menu.itemAt(i)
            }
            return null
        }
        function hasPlugin(name) {
            var plugins = testServer.plugins
            for (var i = 0; i < plugins.length; ++i) {
                if (plugins.at(i).name === name)
                    return true
            }
            return false
        }
        function taskPlace(i) {
            var nodes = frame.taskNodes
            return i === 0 ? frame.y + frame.contentFontHeight * frame.contentLineCount + 20
                           : nodes[i - 1].y + nodes[i - 1].height + 20
        }
        // Every task node at its place inside the frame, and the frame around the last one.
        function verifyStacked() {
            var nodes = frame.taskNodes
            for (var i = 0; i < nodes.length; ++i) {
                compare(nodes[i].x, frame.x + 20, "task " + i + " x")
                compare(nodes[i].y, taskPlace(i), "task " + i + " y")
                verify(nodes[i].z > frame.z, "task " + i + " above its frame")
            }
            var last = nodes[nodes.length - 1]
            compare(frame.height, nodes.length === 0 ? 50 : last.y - frame.y + last.height + 20)
        }
        // Pressed at (x, y) of the node and moved in window steps: the node moves under the mouse, so the
        // steps are not taken relative to it.
        function dragNode(node, x, y, dx, dy) {
            var p = node.mapToItem(scene, x, y)
            mousePress(scene, p.x, p.y)
            mouseMove(scene, p.x + dx / 3, p.y + dy / 3)
            mouseMove(scene, p.x + 2 * dx / 3, p.y + 2 * dy / 3)
            mouseMove(scene, p.x + dx, p.y + dy)
            mouseRelease(scene, p.x + dx, p.y + dy)
        }
        function clickOk(dialog) {
            tryCompare(dialog, "opened", true)
            mouseClick(dialog.standardButton(Dialog.Ok))
            // Gone with its panel when the task goes.
            tryVerify(function () { return dialog.visible !== true })
        }

        function initTestCase() {
            verify(testRigFailure === "", testRigFailure)
        }
        function init() {
            removeAllTasks()
            scene.requestedLinks = []
            frame = scene.makeGpuNode()
        }
        function cleanup() {
            scene.graph.clearSelection()
            removeAllTasks()
            if (scene.graph.hasNode(frame)) {
                tryVerify(function () { return frame.taskNodes.length === 0 })
                scene.graph.removeNode(frame)
            }
            gpu.alias = ""
            gpu.gpuDirectEnabled = true
        }

        function test_frameHoldsItsTasksBelowTheServerAddress() {
            compare(frame.content, "127.0.0.1\nEmulated GPU (0)")
            compare(frame.contentLineCount, 2)
            compare(frame.width, 160)
            compare(frame.height, 50)
            var nodes = addNvencTasks(2)
            compare(nodes[0].content, "NVENC Compression")
            compare(nodes[0].taskModel, gpu.tasks.at(0))
            compare(frame.getCudaTaskNodeItem(gpu.tasks.at(1)), nodes[1])
            verify(nodes[0].findPort("IN") !== null)
            verify(nodes[0].findPort("OUT") !== null)
            verifyStacked()
            // Each task asked for its link once, without a recording device yet.
            compare(scene.requestedLinks.length, 2)
            compare(scene.requestedLinks[1][0], nodes[1])
            compare(scene.requestedLinks[1][1], null)

            // A longer GPU text takes another line: the tasks move down below it.
            var firstY = nodes[0].y
            gpu.alias = "the encoder card of the left rig"
            compare(frame.contentLineCount, 3)
            verify(nodes[0].y > firstY)
            verifyStacked()

            // The first task goes: its node leaves the graph and the second takes its place.
            var gone = nodes[0]
            gpu.removeTask(gpu.tasks.at(0))
            tryVerify(function () { return frame.taskNodes.length === 1 })
            verify(!scene.graph.hasNode(gone))
            verifyStacked()
        }

        // A GPU node leaving the graph (its GPU removed) takes its task nodes with it.
        function test_removedFrameTakesItsTaskNodes() {
            var nodes = addNvencTasks(2)
            var count = scene.graph.nodes.length
            scene.graph.removeNode(frame)
            tryVerify(function () { return scene.graph.nodes.length === count - 3 })
            verify(!scene.graph.hasNode(nodes[0]))
            verify(!scene.graph.hasNode(nodes[1]))
        }

        function test_draggingMovesTheWholeFrame() {
            var nodes = addNvencTasks(2)
            // One task dragged: the frame and both tasks move by the drag's distance.
            var start = Qt.point(frame.x, frame.y)
            dragNode(nodes[1], 30, 10, 50, 30)
            tryCompare(frame, "x", start.x + 50)
            compare(frame.y, start.y + 30)
            verifyStacked()

            // Both tasks selected: the frame still moves once.
            scene.graph.clearSelection()
            scene.graph.setNodeSelected(nodes[0], true)
            scene.graph.setNodeSelected(nodes[1], true)
            start = Qt.point(frame.x, frame.y)
            dragNode(nodes[1], 30, 10, 40, 0)
            tryCompare(frame, "x", start.x + 40)
            compare(frame.y, start.y)
            verifyStacked()

            // The frame dragged by its edge: its tasks follow.
            scene.graph.clearSelection()
            start = Qt.point(frame.x, frame.y)
            dragNode(frame, 4, 4, -30, 60)
            tryCompare(frame, "y", start.y + 60)
            compare(frame.x, start.x - 30)
            verifyStacked()

            // Raised above everything, the frame still has its tasks drawn above it.
            scene.graph.sendToFront(frame)
            verifyStacked()
        }

        // Runs first (the tests run by name): the example plug-in is not on the server yet.
        function test_alertOfAPluginTaskLastsUntilThePluginIsListed() {
            addNvencTasks(1)
            var task = testControl.addStoredPluginTask(gpu)
            tryVerify(function () { return frame.taskNodes.length === 2 })
            var node = frame.getCudaTaskNodeItem(task)
            verify(node.showAlert)
            verify(findChild(node, "nodeAlert").visible)
            verify(testControl.installExamplePlugin())
            testControl.requestPlugins()
            tryCompare(node, "showAlert", false, serverTimeout)
            verify(!findChild(node, "nodeAlert").visible)
            verifyStacked()
            shot("gpu-frame-two-tasks.png")

        }

        function test_menuAddsTasksOfAvailablePluginsOnly() {
            verify(testControl.installExamplePlugin())
            testControl.requestPlugins()
            tryVerify(function () { return hasPlugin("Broken") && hasPlugin("ExampleBoxMarker") }, serverTimeout)
            var panel = panelOf(frame)
            mouseClick(panel.addTaskButton)
            tryCompare(panel.addTaskMenu, "opened", true)
            // The submenu's entry in the menu opens it.
            mouseClick(panel.addTaskMenu.itemAt(1))
            tryCompare(panel.pluginMenu, "opened", true)

            var broken = pluginItem(panel.pluginMenu, "Broken")
            verify(broken !== null)
            compare(String(broken.icon.source), "qrc:/resources/images/error_outline_red_36dp.svg")
            compare(broken.ToolTip.text, "Broken: plugin failed to load! Check the server log messages")
            var example = pluginItem(panel.pluginMenu, "ExampleBoxMarker")
            compare(String(example.icon.source), "")
            compare(example.ToolTip.text, "ExampleBoxMarker")
            compare(panel.pluginTooltip({ "name": "Old", "isAvailable": false, "isLoaded": true,
                                          "isCompatible": false, "apiVersion": "0.9" }),
                    "Old: Incompatible plugin API version (0.9)")
            shot("gpu-plugins-menu.png")

            // An unavailable plug-in adds nothing; an available one adds its task.
            mouseClick(broken)
            tryCompare(panel.addTaskMenu, "visible", false)
            compare(gpu.tasks.length, 0)
            mouseClick(panel.addTaskButton)
            tryCompare(panel.addTaskMenu, "opened", true)
            mouseClick(panel.addTaskMenu.itemAt(1))
            tryCompare(panel.pluginMenu, "opened", true)
            mouseClick(pluginItem(panel.pluginMenu, "ExampleBoxMarker"))
            tryCompare(gpu.tasks, "length", 1)
            compare(gpu.tasks.at(0).name, "ExampleBoxMarker")
            tryCompare(panel.addTaskMenu, "visible", false)
            // The plug-in's task node, and its panel with one row per parameter the plug-in declares.
            tryVerify(function () { return frame.taskNodes.length === 1 })
            var taskPanel = panelOf(frame.taskNodes[0])
            verify(gpu.tasks.at(0).parameters.length > 0)
            compare(taskPanel.parameterRows.children.length, gpu.tasks.at(0).parameters.length + 1)
            shot("task-panel.png")
            panel = panelOf(frame)

            mouseClick(panel.addTaskButton)
            tryCompare(panel.addTaskMenu, "opened", true)
            mouseClick(panel.addTaskMenu.itemAt(0))
            tryCompare(gpu.tasks, "length", 2)
            compare(gpu.tasks.at(1).type, CudaProcessingTask.Nvenc)
            tryVerify(function () { return frame.taskNodes.length === 2 })
            // Still closing, the menu would take the next test's first click.
            tryCompare(panel.addTaskMenu, "visible", false)
        }

        function test_infoLines_data() {
            return [
                { tag: "no NUMA node", numaNode: -1, line: "<b>NUMA Node:</b> N/A" },
                { tag: "NUMA node 1", numaNode: 1, line: "<b>NUMA Node:</b> 1" },
            ]
        }
        function test_infoLines(data) {
            var synthetic = testControl.syntheticGpu(data.numaNode)
            scene.loosePanel.cudaDeviceModel = synthetic
            var lines = infoLines(scene.loosePanel)
            compare(lines[0], "<b>Device Id:</b> 3")
            compare(lines[2], "<b>Memory usage (MB):</b> 2048/8192")
            compare(lines[3], data.line)
            compare(lines[4], "<b>Connected cameras:</b> 0")
            scene.loosePanel.cudaDeviceModel = null
            synthetic.destroy()
        }

        // The task's "Recording Device" row draws the link to the chosen disk; its empty entry removes it.
        function test_recordingDeviceRowAsksForTheLinkAndItsRemoval() {
            var nodes = addNvencTasks(1)
            var task = gpu.tasks.at(0)
            var panel = panelOf(nodes[0])
            var row = null
            for (var i = 0; i < panel.parameterRows.children.length; ++i) {
                var child = panel.parameterRows.children[i]
                if (child.parameter && child.parameter.name === "Recording Device")
                    row = child
            }
            verify(row !== null)
            var box = row.editor
            var diskIndex = box.model.indexOf(testDisk)
            verify(diskIndex > 0, "the disk is offered after the empty entry")
            // The rows are laid out once the panel is drawn.
            waitForRendering(scene)

            mouseClick(box)
            tryCompare(box.popup, "opened", true)
            mouseClick(box.popup.contentItem.itemAtIndex(diskIndex))
            compare(task.recordingDevice, testDisk)
            compare(box.currentIndex, diskIndex)
            compare(box.displayText, testDisk.deviceName)
            var link = scene.requestedLinks[scene.requestedLinks.length - 1]
            compare(link[0], nodes[0])
            compare(link[1], testDisk)
            shot("task-panel-nvenc.png")

            tryCompare(box.popup, "visible", false)
            mouseClick(box)
            tryCompare(box.popup, "opened", true)
            mouseClick(box.popup.contentItem.itemAtIndex(0))
            compare(task.recordingDevice, null)
            compare(box.currentIndex, 0)
            link = scene.requestedLinks[scene.requestedLinks.length - 1]
            compare(link[0], nodes[0])
            compare(link[1], null)
        }

        function test_renamingATaskGrowsItsNodeAndMovesTheNextDown() {
            var nodes = addNvencTasks(2)
            var before = { height: nodes[0].height, nextY: nodes[1].y }
            var panel = panelOf(nodes[0])
            mouseClick(panel.aliasButton)
            tryCompare(panel.aliasPopup, "opened", true)
            panel.aliasPopup.field.text = ""
            for (var k = 0; k < "front left encoder".length; ++k)
                keyClick("front left encoder"[k])
            keyClick(Qt.Key_Return)
            tryCompare(panel.aliasPopup, "visible", false)

            compare(gpu.tasks.at(0).alias, "front left encoder")
            compare(nodes[0].content, "NVENC Compression [front left encoder]")
            compare(findChild(panel, "taskTitle").text, "NVENC Compression [front left encoder]")
            verify(nodes[0].height > before.height)
            compare(nodes[1].y, before.nextY + nodes[0].height - before.height)
            verifyStacked()
        }

        function test_gpuDirectSwitchMarksItsCamerasForReopen() {
            addNvencTasks(1)
            var task = gpu.tasks.at(0)
            cameras[0].userAddCudaProcessingTask(task)
            tryCompare(cameras[0].cudaProcessingTasks, "length", 1)
            testControl.clearReopenRequired(cameras[0])
            testControl.clearReopenRequired(cameras[1])
            var panel = panelOf(frame)
            compare(infoLines(panel)[4], "<b>Connected cameras:</b> 1")

            mouseClick(panel.gpuDirectSwitch)
            compare(gpu.gpuDirectEnabled, false)
            verify(cameras[0].status.reopenRequired)
            verify(!cameras[1].status.reopenRequired)
            shot("gpu-panel-frame.png")
            mouseClick(panel.gpuDirectSwitch)
            compare(gpu.gpuDirectEnabled, true)
            cameras[0].userRemoveCudaProcessingTask(task)
            tryCompare(panel, "connectedCameras", 0)
        }

        function test_taskPanelAssignsToAllCamerasAndRemovesAfterConfirmation() {
            var nodes = addNvencTasks(2)
            var task = gpu.tasks.at(0)
            var panel = panelOf(nodes[0])
            compare(panel.parameterRows.children.length, task.parameters.length + 1)

            mouseClick(panel.assignButton)
            compare(panel.assignDialog.title, "Are you sure you want to assign NVENC Compression to all cameras?")
            clickOk(panel.assignDialog)
            for (var i = 0; i < cameras.length; ++i)
                tryVerify(function () { return cameras[i].cudaProcessingTasks.indexOf(task) >= 0 }, serverTimeout)

            mouseClick(panel.removeButton)
            compare(panel.removeDialog.title,
                    "Are you sure you want to remove processing task 'NVENC Compression' from the system?")
            tryCompare(panel.removeDialog, "opened", true)
            mouseClick(panel.removeDialog.standardButton(Dialog.Cancel))
            tryCompare(panel.removeDialog, "visible", false)
            compare(gpu.tasks.length, 2)

            mouseClick(panel.removeButton)
            clickOk(panel.removeDialog)
            tryCompare(gpu.tasks, "length", 1)
            tryVerify(function () { return frame.taskNodes.length === 1 })
            verify(!scene.graph.hasNode(nodes[0]))
            verifyStacked()
            for (var c = 0; c < cameras.length; ++c)
                tryCompare(cameras[c].cudaProcessingTasks, "length", 0)
        }
    }
}

import QtQuick 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/graph"

// The server's GPU in the system graph: a plain node named by name, index and alias, and its panel in the
// side bar once selected.
SystemScene {
    id: scene

    TestCase {
        name: "SystemGraphGpu"
        when: windowShown

        readonly property var gpu: testServer.cudaDevices.at(0)

        function countOfKind(kind) {
            var count = 0
            var nodes = scene.graph.nodes
            for (var i = 0; i < nodes.length; ++i) {
                if (nodes.at(i).kind === kind)
                    ++count
            }
            return count
        }
        function gpuNode() {
            var nodes = scene.graph.nodes
            for (var i = 0; i < nodes.length; ++i) {
                if (nodes.at(i).kind === GraphCommon.CudaDevice)
                    return nodes.at(i)
            }
            return null
        }

        function initTestCase() {
            verify(testRigFailure === "", testRigFailure)
        }
        function cleanup() {
            gpu.alias = ""
            scene.graph.clearSelection()
        }

        function test_plainNodeNamesGpuIndexAndAlias() {
            tryVerify(function () { return gpuNode() !== null }, 20000)
            var node = gpuNode()
            compare(node.expandable, false)
            compare(node.content, gpu.name + " (" + gpu.id + ")")
            gpu.alias = "A"
            compare(node.content, "Emulated GPU (0) [A]")
            // A plain node grows with its text, wherever it is moved, and holds no tasks of its GPU.
            verify(node.contentLineCount > 1)
            tryVerify(function () { return node.height > 50 })
            var height = node.height
            node.x += 30
            compare(node.height, height)
            gpu.addTask(CudaProcessingTask.Nvenc)
            wait(0) // one event-loop turn, for a task node the graph would add on a queued call
            compare(node.taskNodes.length, 0)
            compare(countOfKind(GraphCommon.CudaProcessingTask), 0)
            gpu.removeTask(gpu.tasks.at(0))
        }

        function test_selectedGpuShowsItsPanel() {
            tryVerify(function () { return gpuNode() !== null }, 20000)
            gpu.alias = "A"
            var node = gpuNode()
            mouseClick(node, 10, 10)
            tryVerify(function () { return scene.graph.selectedNodes.length === 1 })
            var panels = findChild(scene.sidebar, "panels")
            tryVerify(function () { return panels.count === 1 && panels.itemAt(0) !== null })
            var loader = findChild(panels.itemAt(0), "panelLoader")
            tryVerify(function () { return loader.item !== null })
            compare(loader.item.cudaDeviceModel, gpu)
            compare(findChild(loader.item, "gpuTitle").text, "Emulated GPU")
            waitForRendering(scene)
            grabImage(scene).save(testOutputDir + "/gpu-panel-system-graph.png")
        }
    }
}

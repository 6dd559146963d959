import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "qrc:/qml/graph"

// The firmware toggle of the Graph page's side bar, with cameras selected in the real system graph.
GraphView {
    id: page

    width: 1280
    height: 720

    TestCase {
        name: "FirmwareSidebar"
        when: windowShown

        function cameraNodes(graph) {
            var found = []
            for (var i = 0; i < graph.nodes.length; ++i) {
                var node = graph.nodes.at(i)
                if (node.kind === GraphCommon.Camera && node.cameraModel)
                    found.push(node)
            }
            return found
        }

        function test_toggle_follows_the_graph_selection() {
            verify(testRigFailure === "", testRigFailure)
            var graph = findChild(page, "systemGraph")
            var sidebar = findChild(page, "systemGraphSidebar")
            tryVerify(function () { return cameraNodes(graph).length === 2 }, 10000)
            verify(!sidebar.firmwareButton.enabled)
            compare(findChild(sidebar, "firmwareArea").shownTooltip, "Select cameras in the graph first")

            var nodes = cameraNodes(graph)
            nodes.forEach(function (node) { graph.setNodeSelected(node, true) })
            tryVerify(function () { return sidebar.firmwareButton.enabled })
            mouseClick(sidebar.firmwareButton)
            tryVerify(function () { return sidebar.firmwarePanel.item !== null })
            var view = sidebar.firmwarePanel.item
            compare(view.camerasToUpdate.length, 2)
            view.firmwareRow.fileUrl = testFiles.firmware
            view.xmlLoadRow.fileUrl = testFiles.xmlLoad
            waitForRendering(view)
            mouseClick(view.xmlLoadRow.startButton)
            tryCompare(view.confirmDialog, "opened", true)
            compare(view.confirmDialog.title, "Are you sure you want to load xml for 2 camera(s)?")
            waitForRendering(page)
            grabImage(page).save(testOutputDir + "/graph-sidebar-firmware.png")
            view.confirmDialog.reject()
            tryCompare(view.confirmDialog, "visible", false)

            // The last camera leaving the selection closes the view.
            graph.setNodeSelected(nodes[0], false)
            compare(view.camerasToUpdate.length, 1)
            graph.clearSelection()
            tryVerify(function () { return !sidebar.firmwareButton.enabled })
            verify(!sidebar.firmwareButton.checked)
            compare(sidebar.firmwarePanel.item, null)
        }
    }
}

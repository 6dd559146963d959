import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraGraph 1.0 as Qan
import "../components"

// The "System" page: the side bar with the system actions and the selected nodes' panels, and the graph
// of the whole system. The handle folds the side bar away and brings it back at the width it had.
VerticalSplitView {
    id: root

    property alias graph: generator
    property alias graphView: graphView
    property alias sidebar: sidebar
    property alias graphMenu: graphMenu
    property real rememberedSidebarWidth: 400
    readonly property var sidebarHandle: getHandleAt(0)

    function collapseSidebar() {
        if (sidebar.width > 0)
            rememberedSidebarWidth = sidebar.width
        sidebar.SplitView.preferredWidth = 0
    }
    function openSidebar() {
        sidebar.SplitView.preferredWidth = rememberedSidebarWidth > 0 ? rememberedSidebarWidth : 400
    }
    // Opens the menu at `pos` (view coordinates), moved back inside the view where it would cross its
    // right or bottom edge.
    function openGraphMenu(pos) {
        graphMenu.graphPosition = graphView.mapToGraph(pos)
        graphMenu.x = Math.max(0, Math.min(pos.x, graphView.width - graphMenu.width))
        graphMenu.y = Math.max(0, Math.min(pos.y, graphView.height - graphMenu.implicitHeight))
        graphMenu.open()
    }

    onSidebarHandleChanged: {
        if (!sidebarHandle)
            return
        sidebarHandle.collapsable = true
        sidebarHandle.collapsingDirection = "left"
        // Dragged to nothing counts as folded.
        sidebarHandle.collapsed = Qt.binding(function () { return sidebar.width === 0 })
        sidebarHandle.closeRequested.connect(collapseSidebar)
        sidebarHandle.openRequested.connect(openSidebar)
    }

    SystemGraphSidebar {
        id: sidebar
        objectName: "systemGraphSidebar"
        SplitView.preferredWidth: 400
        SplitView.maximumWidth: 600
        SplitView.minimumWidth: 0
        graph: generator
        clip: true
    }

    Qan.GraphView {
        id: graphView
        objectName: "systemGraphView"
        SplitView.fillWidth: true
        clip: true
        navigable: true
        resizeHandlerColor: "#03a9f4"
        graph: SystemGraphGenerator {
            id: generator
            objectName: "systemGraph"
            currentZoom: graphView.zoom
        }

        onClicked: graphMenu.close()
        onRightClicked: root.openGraphMenu(pos)

        GraphMenu {
            id: graphMenu
            objectName: "graphMenu"
            graph: generator
            graphView: graphView
        }
        // Kept for the data-flow graph's layout; the system graph is small enough to go without it.
        Qan.GraphPreview {
            objectName: "graphPreview"
            visible: false
            view: graphView
            width: 200
            height: 120
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraGraph 1.0 as Qan
import LumoraPro 1.0
import "../../components"
import ".."

// The "Data flow" page: the side bar with the selected nodes' panels, and the graph of where each
// camera's frames go. The handle folds the side bar away and brings it back at the width it had.
VerticalSplitView {
    id: root

    property alias graph: generator
    property alias graphView: graphView
    property alias sidebar: sidebar
    property alias graphMenu: graphMenu
    property alias groupMenu: groupMenu
    // The pipeline's edge menu, made on the first right click on an edge (pipeline feature only).
    property var edgeMenu: null
    property real rememberedSidebarWidth: 400
    readonly property var sidebarHandle: getHandleAt(0)
    // The groupable nodes that stopped being drop targets while the selection moves.
    property var movingNodes: []

    function collapseSidebar() {
        if (sidebar.width > 0)
            rememberedSidebarWidth = sidebar.width
        sidebar.SplitView.preferredWidth = 0
    }
    function openSidebar() {
        sidebar.SplitView.preferredWidth = rememberedSidebarWidth > 0 ? rememberedSidebarWidth : 400
    }
    function closeMenus() {
        graphMenu.close()
        groupMenu.close()
        if (edgeMenu)
            edgeMenu.close()
    }
    // Opens `menu` at `pos` (view coordinates), moved back inside the view where it would cross its right
    // or bottom edge.
    function openMenuAt(menu, pos) {
        menu.x = Math.max(0, Math.min(pos.x, graphView.width - menu.width))
        menu.y = Math.max(0, Math.min(pos.y, graphView.height - menu.implicitHeight))
        menu.open()
    }
    function openGraphMenu(pos) {
        graphMenu.graphPosition = graphView.mapToGraph(pos)
        openMenuAt(graphMenu, pos)
    }
    function openGroupMenu(group, pos) {
        generator.clearSelection()
        generator.setNodeSelected(group, true)
        groupMenu.group = group
        openMenuAt(groupMenu, pos)
    }
    // The group goes with its cameras, once the operator has seen them selected and said OK.
    function removeGroupWithCameras(group, nodes) {
        generator.clearSelection()
        nodes.forEach(function (node) { generator.setNodeSelected(node, true) })
        sidebar.selectedNodeList.askRemoveCameras(nodes, function () { generator.removeGroup(group, false) })
    }
    function openEdgeMenu(edge, pos) {
        if (!lumoraBackEnd.isPipelineAvailable())
            return
        if (!edgeMenu) {
            var component = Qt.createComponent("../../pipeline/EdgeMenu.qml")
            if (component.status !== Component.Ready) {
                console.warn("DataGraphView: no edge menu: " + component.errorString())
                return
            }
            edgeMenu = component.createObject(graphView, { "edge": edge })
        }
        edgeMenu.edge = edge
        edgeMenu.x = pos.x
        edgeMenu.y = pos.y
        edgeMenu.open()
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

    DataGraphSidebar {
        id: sidebar
        objectName: "dataGraphSidebar"
        SplitView.preferredWidth: 400
        SplitView.maximumWidth: 600
        SplitView.minimumWidth: 0
        graph: generator
        clip: true
    }

    Qan.GraphView {
        id: graphView
        objectName: "dataGraphView"
        SplitView.fillWidth: true
        clip: true
        navigable: true
        resizeHandlerColor: "#03a9f4"
        gridColor: Style.lowOpacity
        graph: DataGraphGenerator {
            id: generator
            objectName: "dataGraph"
            currentZoom: graphView.zoom

            // While the selection moves, only the node under the mouse can be dropped into a group; the
            // others follow it into that group when it lands in one.
            onNodeDragStarted: {
                root.closeMenus()
                var moving = selectedItems().filter(function (item) {
                    return item !== node && item.groupable && item.dropTarget
                })
                moving.forEach(function (item) { item.dropTarget = false })
                root.movingNodes = moving
            }
            onNodeDragEnded: {
                var moved = root.movingNodes
                root.movingNodes = []
                moved.forEach(function (item) {
                    if (!hasNode(item))
                        return
                    item.dropTarget = true
                    if (node && node.group && !item.group)
                        groupNode(node.group, item)
                })
            }
        }

        onClicked: root.closeMenus()
        onDragStarted: root.closeMenus()
        onNodeClicked: root.closeMenus()
        onNodeRightClicked: root.closeMenus()
        onGroupClicked: root.closeMenus()
        onGroupRightClicked: {
            root.closeMenus()
            root.openGroupMenu(group, pos)
        }
        onRightClicked: root.openGraphMenu(pos)
        onEdgeRightClicked: root.openEdgeMenu(edge, pos)

        GraphMenu {
            id: graphMenu
            objectName: "dataGraphMenu"
            graph: generator
            graphView: graphView
            dataFlowGraph: true
            cameraGroupComponent: Component { CameraGroup {} }
        }
        GroupMenu {
            id: groupMenu
            objectName: "dataGroupMenu"
            graph: generator
            onRemoveWithContentRequested: root.removeGroupWithCameras(group, nodes)
        }
        Qan.GraphPreview {
            objectName: "dataGraphPreview"
            visible: false
            view: graphView
            width: 200
            height: 120
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }
}

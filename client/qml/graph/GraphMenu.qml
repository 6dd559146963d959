import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraPro 1.0
import "../components"

// The context menu of a graph view: alignment of the selection, fitting the view, node coordinates and,
// in the data-flow graph while the pipeline is available, camera groups.
PopupMenu {
    id: menu

    property var graph: null
    property var graphView: null
    // Where the menu was asked for, in graph coordinates: new groups go there.
    property point graphPosition: Qt.point(0, 0)
    property bool dataFlowGraph: false
    property Component cameraGroupComponent: null
    property int selectionCount: 0
    // Counted when the menu opens: the selection is read by a call, which no binding would follow.
    property int selectedCameraCount: 0
    readonly property string alignReason: selectionCount > 1 ? "" : qsTr("Select two or more nodes first")

    function selectedCameraNodes() {
        var items = graph ? graph.selectedItems() : []
        return items.filter(function (item) { return item.kind === GraphCommon.Camera })
    }
    function addCameraGroup() {
        var group = graph.insertGroup(cameraGroupComponent, { "label": "Camera Group #" + graph.groups.length })
        if (group) {
            group.x = graphPosition.x
            group.y = graphPosition.y
        }
        return group
    }

    y: 0
    width: 280
    onAboutToShow: {
        selectionCount = graph ? graph.selectedItems().length : 0
        selectedCameraCount = selectedCameraNodes().length
    }

    Component.onCompleted: {
        if (!dataFlowGraph || !lumoraBackEnd.isPipelineAvailable())
            removeMenu(groupMenu)
    }

    Menu {
        objectName: "alignMenu"
        title: qsTr("Align")

        ReasonMenuItem {
            text: qsTr("Align Horizontal Center")
            reason: menu.alignReason
            onTriggered: menu.graph.alignSelectionHorizontalCenter()
        }
        ReasonMenuItem {
            text: qsTr("Align Left")
            reason: menu.alignReason
            onTriggered: menu.graph.alignSelectionLeft()
        }
        ReasonMenuItem {
            text: qsTr("Align Right")
            reason: menu.alignReason
            onTriggered: menu.graph.alignSelectionRight()
        }
        ReasonMenuItem {
            text: qsTr("Align Top")
            reason: menu.alignReason
            onTriggered: menu.graph.alignSelectionTop()
        }
        ReasonMenuItem {
            text: qsTr("Align Bottom")
            reason: menu.alignReason
            onTriggered: menu.graph.alignSelectionBottom()
        }
    }
    Menu {
        id: groupMenu
        objectName: "groupMenu"
        title: qsTr("Group")

        MenuItem {
            text: qsTr("Add Empty Camera Group")
            onTriggered: menu.addCameraGroup()
        }
        ReasonMenuItem {
            objectName: "groupSelectedItem"
            text: qsTr("Group Selected Cameras")
            reason: menu.selectedCameraCount > 0 ? "" : qsTr("Select cameras first")
            onTriggered: {
                var cameras = menu.selectedCameraNodes()
                var group = menu.addCameraGroup()
                for (var i = 0; group && i < cameras.length; ++i)
                    menu.graph.groupNode(group, cameras[i])
            }
        }
    }
    MenuItem {
        objectName: "fitItem"
        text: qsTr("Fit Graph Content In View")
        onTriggered: menu.graphView.fitContentInView()
    }
    MenuItem {
        objectName: "coordinatesItem"
        text: qsTr("%1 all nodes coordinates").arg(menu.graph && menu.graph.showNodeLocations ? "Hide" : "Show")
        onTriggered: menu.graph.showNodeLocations = !menu.graph.showNodeLocations
    }
}

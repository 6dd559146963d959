import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The context menu of one group of the data-flow graph: removing it (alone or with what it holds),
// taking its nodes out, its stacking order, and its own coordinates.
PopupMenu {
    id: menu

    property var graph: null
    // The group the menu was opened on; null once that group has left the graph.
    property var group: null
    readonly property int nodeCount: group && group.nodes ? group.nodes.length : 0

    // The group's nodes stand for cameras of the system: removing them is removing those cameras, which the
    // view asks the operator about first. `nodes` are the group's nodes as they were when asked.
    signal removeWithContentRequested(var group, var nodes)

    function groupNodes() {
        var nodes = []
        for (var i = 0; i < nodeCount; ++i)
            nodes.push(group.nodes.at(i))
        return nodes
    }
    // Last node first, so the nodes still in the group keep their places while the others leave.
    function ungroupAll() {
        var nodes = groupNodes()
        for (var i = nodes.length - 1; i >= 0; --i) {
            nodes[i].x -= 160
            graph.ungroupNode(nodes[i])
        }
        group.layoutNodes()
    }

    y: 0
    width: 260

    Connections {
        target: menu.graph
        function onGroupRemoved(removed) {
            if (removed === menu.group) {
                menu.close()
                menu.group = null
            }
        }
    }

    MenuItem {
        objectName: "removeGroupItem"
        text: qsTr("Remove Group")
        onTriggered: menu.graph.removeGroup(menu.group, false)
    }
    MenuItem {
        objectName: "removeGroupWithContentItem"
        text: qsTr("Remove Group With Content")
        onTriggered: {
            var nodes = menu.groupNodes()
            if (nodes.length === 0)
                menu.graph.removeGroup(menu.group, false)
            else
                menu.removeWithContentRequested(menu.group, nodes)
        }
    }
    ReasonMenuItem {
        objectName: "ungroupAllItem"
        text: qsTr("Ungroup All")
        reason: menu.nodeCount > 0 ? "" : qsTr("The group holds no nodes")
        onTriggered: menu.ungroupAll()
    }
    MenuItem {
        objectName: "sendToFrontItem"
        text: qsTr("Send to front")
        onTriggered: menu.graph.sendToFront(menu.group)
    }
    MenuItem {
        objectName: "sendToBackItem"
        text: qsTr("Send to back")
        onTriggered: menu.graph.sendToBack(menu.group)
    }
    MenuItem {
        objectName: "groupCoordinatesItem"
        text: qsTr("%1 node coordinates").arg(menu.group && menu.group.showLocation ? "Hide" : "Show")
        onTriggered: menu.group.showLocation = !menu.group.showLocation
    }
}

import QtQuick 2.15
import LumoraGraph 1.0 as Qan
import "../components"

// A group of the data-flow graph: its nodes in one column, 30 pixels in from its left and top edges and
// 30 pixels apart; 110 high while empty. Its coordinates show under it on request, as a node's do.
Qan.DefaultGroup {
    id: group

    property int nodeType: -1
    // Written by the graph into every group, and by the group menu into its own group.
    property bool showLocation: false

    kind: nodeType
    width: 180
    height: 110
    minimumWidth: 160
    minimumHeight: 110
    margin: 30
    spacing: 30
    emptyHeight: 110
    warningColor: Style.warningColor
    borderColor: selected ? Style.mainaccent : "#90a4ae"

    Text {
        objectName: "groupLocation"
        visible: group.showLocation
        text: "(x:" + Math.floor(group.x) + ",y:" + Math.floor(group.y) + ")"
        color: Style.textcolor
        font.pixelSize: 10
        anchors.top: parent.bottom
        anchors.right: parent.right
        anchors.topMargin: 2
    }
}

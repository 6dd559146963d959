import QtQuick 2.15
import LumoraGraph 1.0

// A plain node: a rounded box with a centred label.
Node {
    id: node
    property string label: ""
    property color color: "#37474f"
    property color borderColor: selected ? "#03a9f4" : "#90a4ae"

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: node.color
        border.color: node.borderColor
        border.width: node.selected ? 2 : 1
    }
    Text {
        anchors.fill: parent
        anchors.margins: 6
        text: node.label
        color: "white"
        wrapMode: Text.WordWrap
        elide: Text.ElideRight
        maximumLineCount: 3
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}

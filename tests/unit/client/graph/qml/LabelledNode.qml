import QtQuick 2.15
import LumoraGraph 1.0

// A node delegate with content of its own and the properties the graph pushes to nodes.
Node {
    id: node
    property string text: ""
    property bool showLocation: false
    property real currentZoom: 1
    width: 140
    height: 60
    Rectangle {
        anchors.fill: parent
        color: "#455a64"
        border.color: node.selected ? "#03a9f4" : "#90a4ae"
    }
    Text {
        objectName: "content"
        anchors.centerIn: parent
        text: node.text
        color: "white"
    }
}

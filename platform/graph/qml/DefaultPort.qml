import QtQuick 2.15
import LumoraGraph 1.0

// A 16 x 16 circle with its label outside the node, on the port's side.
Port {
    id: port
    property color color: "#263238"
    property color borderColor: "#81d4fa"
    width: 16
    height: 16

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: port.color
        border.color: port.borderColor
        border.width: 3
    }
    Text {
        visible: port.label !== ""
        text: port.label
        color: "white"
        font.pixelSize: 10
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: port.side === Port.Left ? parent.left : undefined
        anchors.left: port.side === Port.Right ? parent.right : undefined
        anchors.rightMargin: 2
        anchors.leftMargin: 2
    }
}

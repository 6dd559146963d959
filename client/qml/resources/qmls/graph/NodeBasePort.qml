import QtQuick 2.15
import LumoraGraph 1.0 as Qan
import "../building_blocks"

// The ports of both graphs: a circle on the node's border with its label outside the node. The data-flow
// graph also records what the port stands for and whether it is connected.
Qan.Port {
    id: port

    property bool connected: false
    property var taskIoParameterModel: null

    width: 16
    height: 16

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "#263238"
        border.color: "#81d4fa"
        border.width: 3
    }
    Text {
        visible: port.label !== ""
        text: port.label
        color: Style.textcolor
        font.pixelSize: 10
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: port.side === Qan.Port.Left ? parent.left : undefined
        anchors.left: port.side === Qan.Port.Right ? parent.right : undefined
        anchors.rightMargin: 2
        anchors.leftMargin: 2
    }
}

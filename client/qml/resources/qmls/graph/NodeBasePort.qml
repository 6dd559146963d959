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
        // Placed rather than anchored: the side is set after the port is made, and a port going with its
        // node loses its parent before its bindings stop.
        x: port && port.side === Qan.Port.Left ? -width - 2 : 16 + 2
        y: (16 - height) / 2
    }
}

import QtQuick 2.15
import LumoraGraph 1.0 as Qan
import "../components"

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
    // Outside the node, on the port's side, over a backdrop that keeps it readable where an edge leaves the
    // port. Placed rather than anchored: the side is set after the port is made, and the bindings run once
    // more while a removed port is torn down.
    Rectangle {
        visible: port.label !== ""
        width: labelText.implicitWidth + 4
        height: labelText.implicitHeight
        x: port && port.side === Qan.Port.Left ? -width - 1 : (port ? port.width + 1 : 0)
        y: port ? (port.height - height) / 2 : 0
        radius: 2
        color: Style.mainbg

        Text {
            id: labelText
            x: 2
            text: port ? port.label : ""
            color: Style.textcolor
            font.pixelSize: 10
        }
    }
}

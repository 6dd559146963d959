import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// One indicator of the status bar: a square in the colour of a severity level, an optional icon and an
// optional bold text. The tool tip shows while the mouse is over it.
Rectangle {
    id: item

    property string statusText: ""
    property string iconSource: ""
    property string statusToolTip: ""
    property int severityLevel: 3 // vela::StatusSeverityLevel::StatusNotAvailable
    property bool highlighted: false
    property int textWidth: statusText !== "" ? 50 : 0
    readonly property alias hovered: hover.containsMouse
    readonly property color squareColor: square.color

    implicitHeight: 26
    implicitWidth: row.implicitWidth + 8
    height: implicitHeight
    width: implicitWidth
    radius: 3
    color: "transparent"
    border.width: highlighted ? 2 : 0
    border.color: Style.mainaccent

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4

        // Not available: the neutral panel colour, so the square is still seen as a place holder.
        StatusIndicatorSquare {
            id: square
            objectName: "severitySquare"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.round(item.height * 0.6)
            height: width
            severityLevel: item.severityLevel
            color: severityLevel === statusError ? Style.errorColor
                 : severityLevel === statusWarning ? Style.warningColor
                 : severityLevel === statusAcceptable ? Style.acceptColor : Style.highOpacity
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: item.iconSource !== ""
            source: item.iconSource
            width: visible ? Math.round(item.height * 0.75) : 0
            height: width
            sourceSize: Qt.size(width, height)
        }
        Text {
            objectName: "statusText"
            anchors.verticalCenter: parent.verticalCenter
            visible: item.textWidth > 0
            width: item.textWidth
            text: item.statusText
            font.bold: true
            font.pixelSize: 13
            color: Style.textcolor
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
    }

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    ToolTip.visible: hover.containsMouse && statusToolTip !== ""
    ToolTip.text: statusToolTip
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// A table cell's text that shows the whole of itself as a tooltip when it does not fit.
StatusTableText {
    id: root

    leftPadding: 4
    rightPadding: 4

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    ToolTip.visible: hover.containsMouse && root.truncated
    ToolTip.text: root.text
}

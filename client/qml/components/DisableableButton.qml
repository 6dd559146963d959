import QtQuick 2.15
import QtQuick.Controls 2.15

// A button whose tooltip shows also while it is disabled: the hover area over it carries the tooltip.
Item {
    id: root

    property string tooltip
    property bool buttonEnabled: true
    property alias text: button.text
    property alias icon: button.icon
    property alias flat: button.flat

    signal clicked()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    Button {
        id: button
        anchors.fill: parent
        enabled: root.buttonEnabled
        onClicked: root.clicked()
    }

    MouseArea {
        id: hoverArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    ToolTip.visible: hoverArea.containsMouse && tooltip !== ""
    ToolTip.text: tooltip
}

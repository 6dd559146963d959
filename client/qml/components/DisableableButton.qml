import QtQuick 2.15
import QtQuick.Controls 2.15

// A button that says why it is off. Give it `reason`, the operator's words for what is missing, computed from
// the same condition that forbids the action: the button is enabled exactly while the reason is empty, and
// the reason is its tooltip while it is off. A disabled control gets no hover events, so the hover area over
// it carries the tooltip.
Item {
    id: root

    property string tooltip
    property string reason: ""
    property bool buttonEnabled: reason === ""
    // What the tooltip shows now: the reason while the button is off, else its ordinary tooltip.
    readonly property string shownTooltip: !buttonEnabled && reason !== "" ? reason : tooltip
    property alias text: button.text
    property alias icon: button.icon
    property alias flat: button.flat
    property alias highlighted: button.highlighted
    property alias checkable: button.checkable
    property alias checked: button.checked
    property alias display: button.display
    property alias font: button.font
    readonly property alias pressed: button.pressed
    // Spaced as a tool button (icon buttons in a tight row): set once, when the button is made.
    property bool compact: false

    signal clicked()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    Button {
        id: button
        anchors.fill: parent
        enabled: root.buttonEnabled
        onClicked: root.clicked()
        Component.onCompleted: {
            if (root.compact) {
                button.leftPadding = 6
                button.rightPadding = 6
                button.topPadding = 6
                button.bottomPadding = 6
                button.topInset = 0
                button.bottomInset = 0
            }
        }
    }

    MouseArea {
        id: hoverArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    ToolTip.visible: hoverArea.containsMouse && shownTooltip !== ""
    ToolTip.text: shownTooltip
}

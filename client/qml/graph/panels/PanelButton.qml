import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components"

// One icon button of a panel's button row; its pop-up, menu or dialog is declared inside it.
ToolButton {
    id: button

    property string tooltip
    property string iconName
    // Hidden once pressed: the pop-up that opens covers the button, which then never sees the mouse leave.
    property bool tipShown: false

    implicitWidth: Style.iconButtonWidth
    implicitHeight: Style.iconButtonWidth
    padding: 6
    icon.source: "qrc:/resources/images/" + iconName
    icon.width: 22
    icon.height: 22
    onHoveredChanged: tipShown = hovered
    onPressed: tipShown = false
    ToolTip.visible: tipShown && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: 400
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../building_blocks"

// One icon button of a panel's button row; its pop-up, menu or dialog is declared inside it.
ToolButton {
    id: button

    property string tooltip
    property string iconName

    implicitWidth: Style.iconButtonWidth
    implicitHeight: Style.iconButtonWidth
    padding: 6
    icon.source: "qrc:/resources/images/" + iconName
    icon.width: 22
    icon.height: 22
    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: 400
}

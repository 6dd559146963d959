import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components"

// One icon button of a panel's button row; its pop-up, menu or dialog is declared inside it. `reason` is the
// operator's words for why the button is off, empty while it may be used: it alone greys the button, and the
// row's PanelReasonLines writes it out (a disabled button gets no hover, so no tool tip could carry it).
ToolButton {
    id: button

    property string tooltip
    property string reason: ""
    property string iconName
    // Hidden once pressed: the pop-up that opens covers the button, which then never sees the mouse leave.
    property bool tipShown: false

    enabled: reason === ""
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

import QtQuick 2.15
import QtQuick.Controls 2.15

// Holds one control that may be off and says why. `reason` is the operator's words for what is missing,
// empty while the action may be used; bind the control's `enabled` to the area's `allowed`, so the reason and
// the greying come from one expression. The control fills the area. A disabled control gets no hover events,
// so the area's hover layer above it carries the reason as a tooltip.
Item {
    id: root

    property string reason: ""
    readonly property bool allowed: reason === ""
    // Shown while hovered when the control is usable; empty for none.
    property string tooltip: ""
    readonly property string shownTooltip: !allowed ? reason : tooltip
    default property alias content: holder.data

    implicitWidth: holder.children.length > 0 ? holder.children[0].implicitWidth : 0
    implicitHeight: holder.children.length > 0 ? holder.children[0].implicitHeight : 0

    Item {
        id: holder
        anchors.fill: parent
        // The control fills the area whatever it is.
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].anchors.fill = holder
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

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"

// One line of the server settings menu: a label with a switch or a number field after it, and the setting's
// explanation as a tooltip wrapped to the menu's width.
Item {
    id: row

    property string label
    property string tooltip
    default property alias control: holder.data

    implicitWidth: 304
    implicitHeight: Math.max(Style.standardRowHeight + 10, layout.implicitHeight)

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 4

        Label {
            Layout.fillWidth: true
            text: row.label
            color: row.enabled ? Style.textcolor : "grey"
            wrapMode: Text.WordWrap
        }
        Item {
            id: holder
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
    // For the tooltip only: clicks pass to the control. A handler rather than a mouse area, which keeps its
    // hover when the menu opens under a resting cursor and never hears it leave.
    HoverHandler {
        id: hover
    }
    ToolTip {
        id: tip
        visible: hover.hovered && row.tooltip !== ""
        delay: 400
        width: Math.min(implicitWidth, 320)
        text: row.tooltip
        contentItem: Text {
            text: tip.text
            font: tip.font
            wrapMode: Text.WordWrap
            color: Style.textcolor
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15

// A menu entry that says why it is off: `reason` is empty while the entry may be chosen; otherwise the entry
// is greyed and the reason is written under its text, so it reads without hovering.
MenuItem {
    id: item

    property string reason: ""

    enabled: reason === ""

    contentItem: Column {
        // A tickable entry's box sits in the padding: the text starts after it.
        leftPadding: item.checkable && item.indicator ? item.indicator.width + item.spacing : 0
        spacing: 0
        Text {
            text: item.text
            font: item.font
            color: item.enabled ? item.Material.foreground : item.Material.hintTextColor
            elide: Text.ElideRight
            width: parent.width - parent.leftPadding
        }
        Text {
            objectName: "reasonText"
            visible: !item.enabled && item.reason !== ""
            text: item.reason
            font.pixelSize: item.font.pixelSize - 3
            color: Style.warningColor
            wrapMode: Text.WordWrap
            width: parent.width - parent.leftPadding
        }
    }
}

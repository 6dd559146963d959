import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../../components"

// Under a panel's button row: one line for each shown button of the row that is off, naming the button and
// saying why, so the operator reads it without hovering a control that cannot be hovered.
Column {
    id: lines

    property Item row: null
    readonly property var entries: {
        var out = []
        var buttons = row ? row.children : []
        for (var i = 0; i < buttons.length; ++i) {
            var button = buttons[i]
            if (button.visible && button.reason !== undefined && button.reason !== "")
                out.push(button.tooltip + ": " + button.reason)
        }
        return out
    }

    // As wide as the layout gives it, never widening it: the lines wrap.
    Layout.preferredWidth: 0
    visible: entries.length > 0
    spacing: 0

    Repeater {
        model: lines.entries
        Text {
            objectName: "reasonLine"
            width: lines.width
            text: modelData
            font.pixelSize: 12
            color: Style.warningColor
            wrapMode: Text.WordWrap
        }
    }
}

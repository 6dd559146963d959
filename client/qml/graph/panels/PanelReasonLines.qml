import QtQuick 2.15
import QtQuick.Controls 2.15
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

    // A button that is off gets no hover, but its row does: the row's hover handler finds the button under
    // the pointer, and the button's reason is its tool tip as well.
    property var rowHover: null
    readonly property Item offButtonHovered: {
        if (!rowHover || !rowHover.hovered || !row)
            return null
        var button = row.childAt(rowHover.point.position.x, rowHover.point.position.y)
        return button && !button.enabled && button.reason !== undefined && button.reason !== "" ? button : null
    }
    function watchRow() {
        if (rowHover)
            rowHover.destroy()
        rowHover = row ? rowHoverComponent.createObject(row) : null
    }
    onRowChanged: watchRow()
    Component.onCompleted: {
        if (!rowHover)
            watchRow()
    }
    Component { id: rowHoverComponent; HoverHandler {} }

    property alias reasonTip: reasonTip
    ToolTip {
        id: reasonTip
        objectName: "reasonTip"
        parent: lines.offButtonHovered ? lines.offButtonHovered : lines
        visible: lines.offButtonHovered !== null
        text: lines.offButtonHovered ? lines.offButtonHovered.tooltip + ": " + lines.offButtonHovered.reason : ""
        delay: 400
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

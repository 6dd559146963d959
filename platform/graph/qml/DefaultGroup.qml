import QtQuick 2.15
import LumoraGraph 1.0

// A group with a header: a collapse button ("+" when collapsed, "-" otherwise) and its label, which a
// double click turns into an editor. While a node is dragged over it, it says "Drop node to group".
Group {
    id: group
    property color color: "#2037474f"
    property color borderColor: selected ? "#03a9f4" : "#90a4ae"
    property color warningColor: "#ffb300"
    property color labelColor: graph ? graph.groupLabelColor : "white"
    readonly property alias editingLabel: labelEditor.visible

    onDoubleClicked: if (pos.y < group.collapsedHeight) editLabel()

    function editLabel() {
        labelEditor.text = group.label
        labelEditor.visible = true
        labelEditor.forceActiveFocus()
        labelEditor.selectAll()
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: group.color
        border.color: group.dropHighlight ? group.warningColor : group.borderColor
        border.width: group.selected || group.dropHighlight ? 2 : 1
    }
    Item {
        id: header
        width: parent.width
        height: group.collapsedHeight

        Text {
            id: collapseButton
            objectName: "collapseButton"
            x: 6
            anchors.verticalCenter: parent.verticalCenter
            text: group.collapsed ? "+" : "-"
            color: group.labelColor
            font.bold: true
            font.pixelSize: 16
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                onClicked: group.collapsed = !group.collapsed
            }
        }
        Text {
            id: labelText
            objectName: "labelText"
            visible: !labelEditor.visible && !group.dropHighlight
            anchors.left: collapseButton.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: group.label
            color: group.labelColor
            elide: Text.ElideRight
        }
        // In the header, where the dragged node never hides it.
        Text {
            objectName: "dropText"
            visible: group.dropHighlight
            anchors.fill: labelText
            verticalAlignment: Text.AlignVCenter
            text: "Drop node to group"
            color: group.warningColor
            elide: Text.ElideRight
        }
        TextInput {
            id: labelEditor
            objectName: "labelEditor"
            visible: false
            anchors.fill: labelText
            color: group.labelColor
            selectByMouse: true
            onAccepted: {
                group.label = text
                visible = false
            }
            onActiveFocusChanged: if (!activeFocus) visible = false
            Keys.onEscapePressed: visible = false
        }
    }

}

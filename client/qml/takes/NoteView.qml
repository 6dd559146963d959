import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"

// A take's note: read-only until the edit button is pressed; saving writes the text, which stamps the edit
// time.
ColumnLayout {
    id: root

    property var notes: null
    readonly property bool editing: !area.readOnly
    readonly property bool edited: notes !== null && !isNaN(notes.lastEditTime.getTime())

    spacing: 2

    RowLayout {
        Layout.fillWidth: true

        TextArea {
            id: area
            objectName: "noteArea"
            Layout.fillWidth: true
            readOnly: true
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            placeholderText: "notes..."
            text: root.notes ? root.notes.noteText : ""
        }
        ToolButton {
            objectName: "editNoteButton"
            visible: area.readOnly
            icon.source: "qrc:/resources/images/edit_white_36dp.svg"
            onClicked: {
                area.readOnly = false
                area.forceActiveFocus()
            }
            ToolTip.visible: hovered
            ToolTip.text: "Edit Note"
        }
        ToolButton {
            objectName: "saveNoteButton"
            visible: !area.readOnly
            icon.source: "qrc:/resources/images/save_white_36dp.svg"
            onClicked: {
                if (root.notes)
                    root.notes.noteText = area.text
                area.readOnly = true
            }
            ToolTip.visible: hovered
            ToolTip.text: "Save Note"
        }
    }
    InfoText {
        objectName: "lastEditedText"
        visible: root.edited
        font.bold: true
        font.pixelSize: 12
        text: root.edited ? "(Last edited: " + root.notes.lastEditTime.toLocaleString(Qt.locale(),
                                                                                     Locale.ShortFormat) + ")"
                          : ""
    }
}

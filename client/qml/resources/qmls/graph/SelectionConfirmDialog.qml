import QtQuick 2.15
import QtQuick.Controls 2.15
import "../building_blocks"

// The question asked before an action on several selected nodes: a bold question and one line per node.
// `ask` fixes the nodes' models and the action at the moment the dialog opens, since the action may change
// the selection.
Dialog {
    id: dialog

    property string question
    property color questionColor: Style.textcolor
    // Each line: { "text": ..., "color": ... }.
    property var lines: []
    property var action: null

    function ask(newQuestion, newLines, newAction) {
        question = newQuestion
        lines = newLines
        action = newAction
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    standardButtons: Dialog.Ok | Dialog.Cancel
    width: Math.min(520, parent ? parent.width - 40 : 520)

    onAccepted: {
        var run = action
        action = null
        if (run)
            run()
    }
    onRejected: action = null

    Column {
        width: dialog.availableWidth
        spacing: 4

        Label {
            objectName: "question"
            width: parent.width
            text: dialog.question
            textFormat: Text.RichText
            color: dialog.questionColor
            wrapMode: Text.WordWrap
        }
        Repeater {
            model: dialog.lines
            Label {
                width: parent.width
                text: modelData.text
                color: modelData.color ? modelData.color : Style.textcolor
                wrapMode: Text.WordWrap
            }
        }
    }
}

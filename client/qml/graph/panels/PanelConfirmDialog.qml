import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components"

// The graph's modal question with OK and Cancel; only OK acts. Under the title an optional question (rich
// text) and one line per device concerned. `ask` fixes the action when the dialog opens, since the action
// may change what the asker shows, or remove the asker and with it this dialog: nothing of the dialog is
// touched after the action has run.
Dialog {
    id: dialog

    property alias question: body.question
    property alias questionColor: body.questionColor
    // Each line: { "text": ..., "color": ... }.
    property alias lines: body.lines
    property var action: null
    // Most questions are their title alone: no empty body then.
    readonly property bool hasBody: question !== "" || lines.length > 0

    function ask(newAction) {
        action = newAction
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(480, parent ? parent.width - 40 : 480)
    modal: true
    standardButtons: Dialog.Ok | Dialog.Cancel
    topPadding: hasBody ? 12 : 0
    bottomPadding: hasBody ? 12 : 0
    header: DialogTitle {
        text: dialog.title
    }

    onAccepted: {
        var run = action
        action = null
        if (run)
            run()
    }
    onRejected: action = null

    ConfirmBody {
        id: body
        width: dialog.availableWidth
    }
}

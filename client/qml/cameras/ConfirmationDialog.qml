import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// One question with OK and Cancel for the actions that close or restart cameras; `ask` sets the question and
// what OK does, so a view needs a single dialog for all its questions.
Dialog {
    id: dialog

    property string question
    property var onOk: null

    function ask(text, action) {
        question = text
        onOk = action
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: "Please confirm"
    standardButtons: Dialog.Ok | Dialog.Cancel

    // The action may end the view that holds this dialog, so nothing of the dialog is touched after it.
    onAccepted: {
        var action = onOk
        onOk = null
        if (action)
            action()
    }
    onRejected: onOk = null

    width: Math.min(460, parent ? parent.width - 40 : 460)

    Label {
        width: dialog.availableWidth
        text: dialog.question
        color: Style.textcolor
        wrapMode: Text.WordWrap
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraPro 1.0
import "../components"

// One question with OK and Cancel for the actions that close or restart cameras; `ask` sets the question and
// what OK does, so a view needs a single dialog for all its questions.
Dialog {
    id: dialog

    property string question
    property var onOk: null
    // While a take records, closing cameras ends their recordings there; the question says so.
    property bool takeRecording: typeof lumoraBackEnd !== "undefined" && lumoraBackEnd.recording !== null
                                 && lumoraBackEnd.recording.recordingState !== RecordingManager.StoppedRecording
    readonly property string takeNote: "A take is recording. The recordings of these cameras end now and are "
                                       + "kept in the take, with the frames saved until then."

    function ask(text, action) {
        question = text
        onOk = action
        open()
    }
    // The question of an action that closes cameras.
    function askClosing(text, action) {
        ask(takeRecording ? text + "\n\n" + takeNote : text, action)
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

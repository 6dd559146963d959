import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../building_blocks"

// The server panel's one confirmation: each question brings its title, its text and what OK does, so the
// panel needs a single dialog for all of them.
Dialog {
    id: dialog

    property string question
    property color questionColor: Style.textcolor
    property var onOk: null

    function ask(titleText, text, color, action) {
        title = titleText
        question = text
        questionColor = color
        onOk = action
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(480, parent ? parent.width - 40 : 480)
    modal: true
    standardButtons: Dialog.Ok | Dialog.Cancel

    // The action may remove the server and with it this dialog, so nothing of the dialog is touched after it.
    onAccepted: {
        var action = onOk
        onOk = null
        if (action)
            action()
    }
    onRejected: onOk = null

    Label {
        objectName: "questionText"
        width: dialog.availableWidth
        text: dialog.question
        textFormat: Text.StyledText
        wrapMode: Text.WordWrap
        color: dialog.questionColor
    }
}

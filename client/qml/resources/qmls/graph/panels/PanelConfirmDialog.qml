import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../building_blocks"

// A panel's modal question with OK and Cancel; only OK acts. The title is often the whole question, too
// long for one line of the dialog, so it wraps.
Dialog {
    id: dialog

    property alias question: body.question
    property alias questionColor: body.questionColor
    property alias lines: body.lines

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(480, parent ? parent.width - 40 : 480)
    modal: true
    standardButtons: Dialog.Ok | Dialog.Cancel
    header: Label {
        text: dialog.title
        wrapMode: Text.WordWrap
        padding: 24
        bottomPadding: 8
        font.pixelSize: 18
        font.bold: true
        color: Style.textcolor
    }

    ConfirmBody {
        id: body
        width: dialog.availableWidth
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// A modal question with OK and Cancel whose title is the question itself; long titles wrap instead of
// being cut, since they name projects and captures.
Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    standardButtons: Dialog.Ok | Dialog.Cancel
    width: Math.min(520, parent ? parent.width - 40 : 520)
    // The question is the whole message: no room is kept for a body under it.
    contentHeight: 0
    topPadding: 12
    bottomPadding: 0

    header: Label {
        objectName: "dialogTitle"
        text: dialog.title
        wrapMode: Text.WordWrap
        font.bold: true
        font.pixelSize: 16
        color: Style.textcolor
        padding: 24
        bottomPadding: 0
    }
}

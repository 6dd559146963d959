import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../building_blocks"

// A modal OK / Cancel dialog whose question is its title, wrapped to the dialog's width.
Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(460, parent ? parent.width - 40 : 460)
    modal: true
    standardButtons: Dialog.Ok | Dialog.Cancel
    contentHeight: 0
    topPadding: 0
    bottomPadding: 0
    header: Label {
        text: dialog.title
        wrapMode: Text.WordWrap
        padding: 24
        bottomPadding: 8
        font.pixelSize: 18
        font.bold: true
        color: Style.textcolor
    }
}

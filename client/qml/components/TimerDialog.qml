import QtQuick 2.15
import QtQuick.Controls 2.15

// A confirmation whose OK can be used only after a five-second count, shown on the button. Every opening
// starts the count afresh.
Dialog {
    id: dialog

    readonly property int countSeconds: 5
    property int secondsLeft: countSeconds
    property alias okButton: okButton
    property double shownAtMs: 0

    modal: true
    anchors.centerIn: Overlay.overlay

    onAboutToShow: {
        shownAtMs = Date.now()
        secondsLeft = countSeconds
        countdown.restart()
    }
    onClosed: {
        countdown.stop()
        secondsLeft = countSeconds
    }

    // The count is read from the wall clock: a QML Timer runs on the animation clock, which goes a frame's
    // worth per frame drawn, several times too fast on a display that does not wait for the vertical blank
    // (seen: a 1000 ms timer every 320 ms), and this count guards formatting a disk.
    Timer {
        id: countdown
        interval: 100
        repeat: true
        onTriggered: {
            const elapsedSeconds = Math.floor((Date.now() - dialog.shownAtMs) / 1000)
            dialog.secondsLeft = Math.max(0, dialog.countSeconds - elapsedSeconds)
            if (dialog.secondsLeft <= 0)
                stop()
        }
    }

    footer: DialogButtonBox {
        Button {
            id: okButton
            text: dialog.secondsLeft > 0 ? qsTr("(%1) Ok").arg(dialog.secondsLeft) : qsTr("Ok")
            enabled: dialog.secondsLeft <= 0
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15

// A confirmation whose OK can be used only after a five-second count, shown on the button. Every opening
// starts the count afresh.
Dialog {
    id: dialog

    readonly property int countSeconds: 5
    property int secondsLeft: countSeconds
    property alias okButton: okButton

    modal: true
    anchors.centerIn: Overlay.overlay

    onAboutToShow: {
        secondsLeft = countSeconds
        countdown.restart()
    }
    onClosed: {
        countdown.stop()
        secondsLeft = countSeconds
    }

    Timer {
        id: countdown
        interval: 1000
        repeat: true
        onTriggered: {
            dialog.secondsLeft -= 1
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

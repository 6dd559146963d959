import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"

// Asks whether to trust the SSH host key a remote server presented when its start was refused for it. The
// refusal already stands: closing or refusing changes nothing, trusting records the key and starts again.
// A key that differs from the recorded one is only reported; there is nothing to trust then.
Popup {
    id: dialog

    // The server whose start was refused (its answer goes there), its host and the key it presents now.
    property var server: null
    property string host: ""
    property string fingerprint: ""
    property bool changed: false

    modal: true
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.NoAutoClose
    padding: 2 * Style.standardMargin

    ColumnLayout {
        spacing: Style.standardMargin

        InfoText {
            objectName: "hostKeyTitle"
            font.bold: true
            color: dialog.changed ? Style.warningColor : Style.textcolor
            text: dialog.changed ? qsTr("The SSH host key of %1 has changed").arg(dialog.host)
                                 : qsTr("Unknown SSH host key of %1").arg(dialog.host)
        }
        InfoText {
            objectName: "hostKeyMessage"
            wrapMode: Text.WordWrap
            Layout.maximumWidth: 560
            Layout.fillWidth: true
            text: dialog.changed
                  ? qsTr("%1 presents a key with the fingerprint below, but a different key is recorded for it. "
                         + "It may have been reinstalled, or another machine answers in its place. The server "
                         + "is not started; check the host before you remove its old key from known_hosts.")
                    .arg(dialog.host)
                  : qsTr("%1 presents an SSH host key this client has not seen. Compare its fingerprint with "
                         + "the one the host shows (ssh-keygen -lf on its host key) before you trust it.")
                    .arg(dialog.host)
        }
        InfoText {
            objectName: "hostKeyFingerprint"
            font.family: "monospace"
            text: dialog.fingerprint
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight

            Button {
                objectName: "trustButton"
                visible: !dialog.changed
                text: qsTr("Trust and connect")
                implicitHeight: 45
                icon.source: "qrc:/resources/images/lock-white-36dp.svg"
                icon.color: Style.acceptColor
                onClicked: {
                    // A server removed from the list meanwhile is gone (null) and gets no answer.
                    if (dialog.server)
                        dialog.server.trustSshHostKey(dialog.fingerprint)
                    dialog.close()
                }
            }
            Button {
                objectName: "refuseButton"
                text: qsTr("Refuse")
                implicitHeight: 45
                icon.source: "qrc:/resources/images/clear_white_36dp.svg"
                icon.color: Style.errorColor
                onClicked: {
                    if (dialog.server)
                        dialog.server.refuseSshHostKey()
                    dialog.close()
                }
            }
        }
    }
}

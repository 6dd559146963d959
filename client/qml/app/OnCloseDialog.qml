import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"

// Asks, before the application closes, whether to save the system configuration; while a take records it
// also says that closing stops the take first (the window closes once the take's cameras are written), and
// Cancel goes back to it.
Popup {
    id: dialog

    // Whether a take is being recorded (or started or finished) now.
    property bool recording: lumoraBackEnd.recording.recordingState !== RecordingManager.StoppedRecording

    modal: true
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.NoAutoClose
    padding: 2 * Style.standardMargin

    ColumnLayout {
        spacing: Style.standardMargin

        InfoText {
            objectName: "recordingNotice"
            visible: dialog.recording
            color: Style.warningColor
            text: qsTr("A take is being recorded. Yes or No stops it, and the window closes once every camera's "
                       + "take is written to its project; Cancel goes back and lets it record.")
            wrapMode: Text.WordWrap
            Layout.maximumWidth: question.implicitWidth
            Layout.fillWidth: true
        }
        InfoText {
            id: question
            text: qsTr("Would you like to save changes made to the system configuration before exiting?")
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight

            Button {
                text: qsTr("Yes")
                implicitHeight: 45
                icon.source: "qrc:/resources/images/save_white_36dp.svg"
                icon.color: Style.acceptColor
                onClicked: {
                    // The application closes whatever the save answers; a failure is in the log view.
                    lumoraBackEnd.saveSystemInfo()
                    closeHandler.closeAuthorized()
                }
            }
            Button {
                text: qsTr("No")
                implicitHeight: 45
                icon.source: "qrc:/resources/images/clear_white_36dp.svg"
                icon.color: Style.errorColor
                onClicked: closeHandler.closeAuthorized()
            }
            Button {
                text: qsTr("Cancel")
                implicitHeight: 45
                onClicked: dialog.close()
            }
        }
    }
}

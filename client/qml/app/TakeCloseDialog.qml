import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"

// The first of two questions when the window is closed while a take records: what becomes of the take.
// Stopping it is the operator's answer here, on its own; the question about the system configuration comes
// after it (`takeAnswered`), and the window then closes once every camera's take is written to its project.
// "Keep Recording" goes back to the take and closes nothing.
Popup {
    id: dialog

    property var manager: lumoraBackEnd.recording
    // A take starting or recording; one already finishing needs no answer (the close waits for its end).
    readonly property bool recording: manager.recordingState === RecordingManager.StartedRecording
                                      || manager.recordingState === RecordingManager.StartingRecording

    // The take is stopped (or ended by itself meanwhile): the close goes on to the next question.
    signal takeAnswered()

    // Set while the question is open: the take's own end after "Stop Take" is no second answer.
    property bool asking: false

    function answer() {
        if (!dialog.asking)
            return
        dialog.asking = false
        dialog.close()
        dialog.takeAnswered()
    }

    modal: true
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.NoAutoClose
    padding: 2 * Style.standardMargin
    onAboutToShow: asking = true
    onAboutToHide: asking = false

    Connections {
        target: dialog.manager
        function onRecordingStateChanged() {
            if (dialog.asking && !dialog.recording)
                dialog.answer()
        }
    }

    ColumnLayout {
        spacing: Style.standardMargin

        InfoText {
            objectName: "takeQuestionTitle"
            text: qsTr("A take is being recorded.")
            font.bold: true
            color: Style.warningColor
        }
        InfoText {
            id: explanation
            objectName: "takeQuestion"
            text: qsTr("The window cannot close while it records. Stop the take to close: the window closes once "
                       + "every camera's take is written to its project.")
            wrapMode: Text.WordWrap
            Layout.maximumWidth: 520
            Layout.fillWidth: true
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight

            Button {
                objectName: "stopTakeButton"
                text: qsTr("Stop Take")
                implicitHeight: 45
                icon.source: "qrc:/resources/images/stop_circle_white_36dp.svg"
                icon.color: Style.errorColor
                onClicked: {
                    const stop = dialog.recording
                    dialog.answer()
                    if (stop)
                        dialog.manager.stopRecording()
                }
            }
            Button {
                objectName: "keepRecordingButton"
                text: qsTr("Keep Recording")
                implicitHeight: 45
                onClicked: dialog.close()
            }
        }
    }
}

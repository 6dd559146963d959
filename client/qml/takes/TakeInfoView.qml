import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// A take's notes and its capture; deleting the capture asks first and warns when it was never exported.
Column {
    id: root

    property var take: null
    readonly property var capture: take ? take.capture : null
    property alias deleteDialog: deleteDialog

    spacing: 4

    InfoText {
        text: "Notes"
        font.bold: true
    }
    NoteView {
        objectName: "noteView"
        width: root.width
        notes: root.take ? root.take.notes : null
    }
    InfoText {
        objectName: "captureLabel"
        text: "Capture" + (root.capture && root.capture.deleted ? " (Deleted)" : "")
        font.bold: true
    }
    CaptureView {
        objectName: "captureView"
        width: root.width
        capture: root.capture
        onDeleteRequested: deleteDialog.open()
    }

    ProjectConfirmDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        title: root.capture ? "Delete capture " + root.capture.displayName + " from source storage devices?"
                              + (root.capture.exportLocations.length === 0
                                 ? " This take has not been exported yet." : "") : ""
        onAccepted: lumoraBackEnd.exporter.deleteCapture(root.capture)
    }
}

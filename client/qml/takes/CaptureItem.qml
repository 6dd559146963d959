import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// One background or calibration capture: its header and, while open, its details. Deleting asks first and
// warns when the capture's frames exist nowhere else.
Column {
    id: root

    property var capture: null
    property string captureType
    property int rowHeight: 35
    property alias header: header
    property alias deleteDialog: deleteDialog

    CaptureHeader {
        id: header
        objectName: "captureHeader"
        width: root.width
        height: root.rowHeight
        capture: root.capture
    }

    Loader {
        objectName: "captureViewLoader"
        active: header.open
        x: Style.standardMargin // the details sit under their header, a little in
        width: root.width - 2 * Style.standardMargin
        sourceComponent: CaptureView {
            objectName: "captureView"
            width: root.width - 2 * Style.standardMargin
            topPadding: 4
            bottomPadding: 8
            capture: root.capture
            onDeleteRequested: deleteDialog.open()
        }
    }

    ProjectConfirmDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        title: root.capture ? "Delete " + root.capture.displayName + " from source storage devices?"
                              + (root.capture.exportLocations.length === 0
                                 ? " This take has not been exported yet." : "") : ""
        onAccepted: lumoraBackEnd.exporter.deleteCapture(root.capture)
    }
}

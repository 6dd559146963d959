import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"
import "ProjectChecks.js" as ProjectChecks

// One take's row: its capture's status and marks, the background and calibration links with their editors,
// and the export and expand buttons.
Rectangle {
    id: root

    property var take: null
    property var project: null
    property bool open: false
    readonly property var capture: take ? take.capture : null
    readonly property bool captureDeleted: capture !== null && capture.deleted

    readonly property bool exportSupported: {
        var exporter = lumoraBackEnd.exporter
        exporter.exportFormatInt // dependency only
        return ProjectChecks.exportSupported(exporter, capture ? capture.cameraData : [])
    }

    color: Style.lowOpacity

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Style.standardMargin
        spacing: Style.standardMargin

        CaptureMarks {
            capture: root.capture
            name: root.take ? root.take.displayName : ""
            Layout.preferredWidth: root.width / 4
            Layout.fillHeight: true
        }
        LinkedCaptureChooser {
            objectName: "backgroundChooser"
            label: "Background: "
            editTooltip: "Edit Background"
            linked: root.take ? root.take.background : null
            candidates: root.project ? root.project.backgrounds : []
            editable: !root.captureDeleted
            onChosen: root.take.background = capture
        }
        LinkedCaptureChooser {
            objectName: "calibrationChooser"
            label: "Calibration: "
            editTooltip: "Edit Calibration"
            linked: root.take ? root.take.calibration : null
            candidates: root.project ? root.project.calibrations : []
            editable: !root.captureDeleted
            onChosen: root.take.calibration = capture
        }
        Item { Layout.fillWidth: true }
        ExportQueueButton {
            objectName: "exportButton"
            // A flat button: its insets may reach past the row without showing.
            Layout.alignment: Qt.AlignVCenter
            supported: root.exportSupported
            onClicked: lumoraBackEnd.exporter.enqueueExport(root.take)
        }
        ExpandButton {
            objectName: "expandButton"
            open: root.open
            onClicked: root.open = !root.open
            Layout.fillHeight: true
        }
    }
}

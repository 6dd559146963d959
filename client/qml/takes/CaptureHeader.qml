import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"
import "ProjectChecks.js" as ProjectChecks

// One capture's row: status, name, deleted and exported marks on the left; the export and expand buttons on
// the right.
Rectangle {
    id: root

    property var capture: null
    property bool open: false

    // Every camera's recording must be convertible into the chosen export format; the check is repeated
    // whenever the format changes.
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
            name: root.capture ? root.capture.displayName : ""
            Layout.preferredWidth: root.width / 4
            Layout.fillHeight: true
        }
        Item { Layout.fillWidth: true }
        ExportQueueButton {
            objectName: "exportButton"
            // A flat button: its insets may reach past the row without showing.
            Layout.alignment: Qt.AlignVCenter
            supported: root.exportSupported
            onClicked: lumoraBackEnd.exporter.enqueueExport(root.capture)
        }
        ExpandButton {
            objectName: "expandButton"
            open: root.open
            onClicked: root.open = !root.open
            Layout.fillHeight: true
        }
    }
}

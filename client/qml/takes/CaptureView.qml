import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"

// The details of one capture: its camera table, the Delete button while its recordings still exist, and where
// it has been exported to.
Column {
    id: root

    property var capture: null

    signal deleteRequested()

    spacing: 4

    RecordingCaptureTable {
        objectName: "captureTable"
        width: root.width
        capture: root.capture
    }

    Button {
        objectName: "deleteButton"
        text: "Delete"
        visible: root.capture !== null && !root.capture.deleted
        icon.source: "qrc:/resources/images/delete_red_36dp.svg"
        onClicked: root.deleteRequested()
        ToolTip.visible: hovered
        ToolTip.text: "Delete from storage device"
    }

    InfoText {
        visible: locations.count > 0
        text: "Export Locations:"
        font.bold: true
    }
    Repeater {
        id: locations
        objectName: "exportLocations"
        model: root.capture ? root.capture.exportLocations : []
        InfoText {
            width: root.width
            text: modelData
            elide: Text.ElideMiddle
            font.pixelSize: 13
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// A capture's summary line and one row per camera: where its frames lie and how many it wrote.
Column {
    id: root

    property var capture: null
    readonly property int rowHeight: 25
    readonly property var columnShares: [0.06, 0.10, 0.10, 0.20, 0.30, 0.08, 0.08, 0.08]

    function cellWidth(column) {
        return Math.floor(root.width * columnShares[column])
    }

    InfoText {
        objectName: "captureSummary"
        width: root.width
        height: root.rowHeight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: 13
        text: root.capture ? "Capture Time: " + root.capture.timestampRecord
                             + " Frames per camera: " + root.capture.minFrameCount
                             + " Total bad frames: " + root.capture.badFrameCount
                             + " Frame Rate: " + root.capture.minFrameRate + "fps"
                             + (root.capture.deleted ? " (DELETED)" : "") : ""
        // The line's figures are the capture's lowest: said where the pointer rests, the rows below give each
        // camera's own.
        readonly property string figuresNote: qsTr("Frames per camera and Frame Rate are the lowest of the "
                                                   + "capture's cameras; a camera recording at a higher rate "
                                                   + "has more frames. Each camera's own figures are in its row.")
        MouseArea {
            id: summaryArea
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
            ToolTip.visible: containsMouse && root.capture !== null
            ToolTip.text: parent.figuresNote
            ToolTip.delay: 300
        }
    }

    StatusTableHeaderRow {
        width: root.width
        cellHeight: root.rowHeight
        titles: ["", "Camera", "Server Address", "Storage Device", "Directory", "Total Frames", "Bad Frames",
            "Frame Rate"]
        cellWidths: root.columnShares.map(function (share, column) { return root.cellWidth(column) })
    }

    Repeater {
        objectName: "cameraRows"
        model: root.capture ? root.capture.cameraData : []

        Row {
            readonly property var entry: modelData

            StatusTableBaseCell {
                cellWidth: root.cellWidth(0)
                cellHeight: root.rowHeight
                StatusIndicatorSquare {
                    anchors.centerIn: parent
                    severityLevel: entry.status
                }
            }
            StatusTableBaseCell {
                cellWidth: root.cellWidth(1)
                cellHeight: root.rowHeight
                ElidedCellText {
                    text: entry.cameraSerialNumber
                          + (entry.cameraDisplayName !== "" ? " (" + entry.cameraDisplayName + ")" : "")
                }
            }
            StatusTableBaseCell {
                cellWidth: root.cellWidth(2)
                cellHeight: root.rowHeight
                ElidedCellText { text: entry.serverAddress }
            }
            StatusTableBaseCell {
                cellWidth: root.cellWidth(3)
                cellHeight: root.rowHeight
                ElidedCellText { text: entry.storageDeviceName }
            }
            StatusTableBaseCell {
                cellWidth: root.cellWidth(4)
                cellHeight: root.rowHeight
                ElidedCellText {
                    objectName: "directoryText"
                    text: entry.recordPath
                    font.strikeout: root.capture.deleted
                }
            }
            StatusTableBaseCell {
                cellWidth: root.cellWidth(5)
                cellHeight: root.rowHeight
                StatusTableText { text: entry.totalFrames }
            }
            StatusTableBaseCell {
                cellWidth: root.cellWidth(6)
                cellHeight: root.rowHeight
                StatusTableText { text: entry.badFrames }
            }
            StatusTableBaseCell {
                cellWidth: root.cellWidth(7)
                cellHeight: root.rowHeight
                StatusTableText { text: entry.frameRate }
            }
        }
    }
}

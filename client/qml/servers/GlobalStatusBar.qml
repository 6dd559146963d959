import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"
import "StatusTexts.js" as StatusTexts

// The strip at the foot of the main window: one indicator per concern of the whole system, the selected
// camera at the right end, and a bar over the top edge while a request takes long. Reads only.
Item {
    id: bar

    // The server list's aggregates, the log list's counts and the selected camera (null: none).
    property var serverList: lumoraBackEnd.serverlist
    property var logList: lumoraBackEnd.config ? lumoraBackEnd.config.logList : null
    property var selectedCamera: lumoraBackEnd.selectedCamera ? lumoraBackEnd.selectedCamera.camera : null

    readonly property int statusError: 0
    readonly property int statusWarning: 1
    readonly property int statusAcceptable: 2
    readonly property int statusNotAvailable: 3

    readonly property int serverCount: {
        var model = serverList ? serverList.servers : null
        if (!model)
            return 0
        return model.length !== undefined ? model.length : (model.count !== undefined ? model.count : 0)
    }
    readonly property int warningCount: logList ? logList.warningCount : 0
    readonly property int errorCount: logList ? logList.errorCount : 0

    function level(value) {
        return value === undefined || value === null ? statusNotAvailable : value
    }
    function number(value) {
        return value === undefined || value === null ? 0 : value
    }

    // What the selected camera's indicator says: its name, and its image size and rate while open.
    function cameraText(camera) {
        if (!camera)
            return ""
        var text = camera.info.screenName
        if (camera.status.isOpen) {
            var roi = camera.info.imageRoi
            text += "(" + roi.width + "x" + roi.height + " @" + Math.round(camera.status.captureFrameRate)
                    + "fps)"
        }
        return text
    }

    implicitHeight: 34
    implicitWidth: row.implicitWidth

    Row {
        id: row
        objectName: "statusRow"
        // Centred in the bar, but never under the selected camera's box at its right end.
        x: Math.max(0, Math.min((bar.width - width) / 2,
                                (cameraBox.visible ? cameraBox.x - 2 * spacing : bar.width) - width))
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        GlobalStatusItem {
            objectName: "camerasStreaming"
            statusToolTip: "Cameras Streaming"
            iconSource: "qrc:/resources/images/videocam_white_36dp.svg"
            statusText: bar.number(bar.serverList ? bar.serverList.numStreamingCameras : 0) + "/"
                        + bar.number(bar.serverList ? bar.serverList.numCameras : 0)
            severityLevel: bar.level(bar.serverList ? bar.serverList.globalLowestCameraStatus : undefined)
        }
        GlobalStatusItem {
            readonly property int count: bar.number(bar.serverList ? bar.serverList.totalDroppedFrames : 0)
            objectName: "droppedFrames"
            statusToolTip: "Dropped Frames"
            iconSource: "qrc:/resources/images/hide_image_white_36dp.svg"
            statusText: count
            severityLevel: count === 0 ? bar.statusAcceptable : bar.statusWarning
        }
        GlobalStatusItem {
            readonly property int count: bar.number(bar.serverList ? bar.serverList.totalMissedSaves : 0)
            objectName: "missedSaves"
            statusToolTip: "Missed Saves"
            iconSource: "qrc:/resources/images/file_download_off_white_36dp.svg"
            statusText: count
            severityLevel: count === 0 ? bar.statusAcceptable : bar.statusWarning
        }
        GlobalStatusItem {
            objectName: "ptpOffset"
            statusToolTip: "PTP Offset"
            iconSource: "qrc:/resources/images/timer_white_36dp.svg"
            severityLevel: bar.level(bar.serverList ? bar.serverList.globalPtpOffsetStatus : undefined)
            statusText: severityLevel === bar.statusNotAvailable
                        ? "N/A" : StatusTexts.ptpOffsetText(bar.number(bar.serverList.largestPtpOffsetNs))
        }
        GlobalStatusItem {
            readonly property int running: bar.number(bar.serverList ? bar.serverList.numServersRunning : 0)
            objectName: "serversUp"
            statusToolTip: "Servers Up"
            iconSource: "qrc:/resources/images/desktop_windows_white_36dp.svg"
            statusText: running + "/" + bar.serverCount
            severityLevel: running === bar.serverCount ? bar.statusAcceptable : bar.statusError
        }
        GlobalStatusItem {
            objectName: "diskStatus"
            statusToolTip: "Disk Status"
            iconSource: "qrc:/resources/images/storage_white_36dp.svg"
            severityLevel: bar.level(bar.serverList ? bar.serverList.globalDiskSpaceStatus : undefined)
        }
        GlobalStatusItem {
            objectName: "memoryUsage"
            statusToolTip: "Memory Usage"
            iconSource: "qrc:/resources/images/memory_white_24px.svg"
            severityLevel: bar.level(bar.serverList ? bar.serverList.globalMemoryUsageStatus : undefined)
        }
        GlobalStatusItem {
            objectName: "cpuUsage"
            statusToolTip: "CPU Usage"
            iconSource: "qrc:/resources/images/cpu_white_36dp.svg"
            severityLevel: bar.level(bar.serverList ? bar.serverList.globalCpuUsageStatus : undefined)
        }
        GlobalStatusItem {
            objectName: "temperature"
            statusToolTip: "Temperature"
            iconSource: "qrc:/resources/images/thermostat_white_36dp.svg"
            severityLevel: bar.level(bar.serverList ? bar.serverList.globalTemperatureStatus : undefined)
        }
        GlobalStatusItem {
            objectName: "warningCount"
            statusToolTip: "Warning Count"
            iconSource: bar.warningCount !== 0 ? "qrc:/resources/images/warning_amber_yellow_36dg.svg"
                                               : "qrc:/resources/images/warning_amber_white_36dp.svg"
            statusText: bar.warningCount
            severityLevel: bar.warningCount !== 0 ? bar.statusWarning : bar.statusAcceptable
        }
        GlobalStatusItem {
            objectName: "errorCount"
            statusToolTip: "Error Count"
            iconSource: bar.errorCount !== 0 ? "qrc:/resources/images/error_outline_red_36dp.svg"
                                             : "qrc:/resources/images/error_outline_white_36dp.svg"
            statusText: bar.errorCount
            severityLevel: bar.errorCount !== 0 ? bar.statusError : bar.statusAcceptable
        }
    }

    GlobalStatusItem {
        id: cameraBox
        objectName: "selectedCamera"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        visible: !!bar.selectedCamera
        highlighted: true
        // The whole text where it fits beside the indicators; elided, with the whole text as its tool tip,
        // where it does not.
        textWidth: Math.max(60, Math.min(cameraTextMetrics.advanceWidth + 4,
                                         bar.width - row.implicitWidth - 5 * row.spacing - 60))
        iconSource: "qrc:/resources/images/videocam_accent_36dp.svg"
        statusText: bar.cameraText(bar.selectedCamera)
        statusToolTip: statusText
        severityLevel: bar.selectedCamera ? bar.selectedCamera.status.streamingStatus : bar.statusNotAvailable
    }

    TextMetrics {
        id: cameraTextMetrics
        font.bold: true
        font.pixelSize: 13
        text: cameraBox.statusText
    }

    // Over the top edge, outside the row, so that nothing moves while it shows.
    ProgressBar {
        id: longRequest
        objectName: "longRequestBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 4
        indeterminate: true
        visible: !!(bar.serverList && bar.serverList.hasLongRequest)
        z: 1

        MouseArea {
            id: longRequestHover
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
        }
        ToolTip.visible: longRequestHover.containsMouse
        ToolTip.text: "Pending operation in progress..."
    }
}

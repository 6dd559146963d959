import QtQuick 2.15
import "../components"
import "StatusTexts.js" as StatusTexts

// The status tree's branch of one server: its own figures, its cameras, its network adapters and its disks.
StatusTreeItem {
    id: serverItem

    // The server; its lists are item models (rows' items under "itemData") or plain arrays.
    property var server: null
    readonly property var info: server ? server.info : null
    readonly property var status: server ? server.status : null
    readonly property var storage: server ? server.storageDeviceList : null
    readonly property bool dataValid: !!status && status.dataValid
    readonly property int notAvailable: 3
    readonly property int acceptable: 2

    title: info ? "Server %1:%2".arg(info.ip).arg(info.port) : ""

    Column {
        objectName: "serverTable"
        StatusTableRow {
            widths: [25, 160, 120]
            severityLevel: status ? status.runStateStatus : notAvailable
            texts: ["Server Status", status ? status.description : "N/A"]
        }
        StatusTableRow {
            widths: [25, 160, 120]
            severityLevel: status ? status.memoryUsageStatus : notAvailable
            texts: ["Memory Usage", dataValid ? StatusTexts.usedOfTotalText(
                                                    status.totalMemoryMB - status.freeMemoryMB,
                                                    status.totalMemoryMB) : "N/A"]
        }
        StatusTableRow {
            widths: [25, 160, 120]
            severityLevel: status ? status.cpuUsageStatus : notAvailable
            texts: ["CPU Usage", dataValid ? status.cpuUsage + "%" : "N/A"]
        }
        // No level of its own exists for the thumbnail bandwidth: the thumbnails cost the server's CPU.
        StatusTableRow {
            widths: [25, 160, 120]
            severityLevel: status ? status.cpuUsageStatus : notAvailable
            texts: ["Thumbnail Bandwidth", dataValid ? StatusTexts.bandwidthText(status.thumbnailBandwidthKbps)
                                                     : "N/A"]
        }
    }

    StatusTreeItem {
        objectName: "camerasItem"
        title: "Cameras"
        bandWidth: serverItem.bandWidth

        StatusTableRow {
            readonly property int cameraCount: server ? server.allCameras.length : 0
            objectName: "camerasHeader"
            widths: [25, 120, 80, 80, 80, 80]
            bold: true
            severityLevel: status ? status.lowestCameraStatus : notAvailable
            texts: status ? [status.openCameraCount + "/" + cameraCount + " up",
                             "Drop: " + status.droppedFramesTotal,
                             "Miss: " + status.missedFramesTotal,
                             "Ptp: " + (status.ptpOffsetStatus === notAvailable
                                        ? "N/A" : StatusTexts.ptpOffsetText(status.largestPtpOffsetNs)),
                             "Temp "] : []
        }
        Repeater {
            model: server ? server.allCameras : null
            StatusTableRow {
                readonly property var camera: typeof itemData !== "undefined" ? itemData : modelData
                readonly property var cameraStatus: camera ? camera.status : null
                readonly property bool open: !!cameraStatus && cameraStatus.isOpen
                objectName: "cameraRow"
                widths: [25, 120, 80, 80, 80, 80]
                severityLevel: cameraStatus ? cameraStatus.streamingStatus : notAvailable
                texts: camera ? [camera.info.screenName,
                                 String(cameraStatus.dropFramesCount),
                                 String(cameraStatus.missedSaveCount),
                                 open && cameraStatus.ptpNsOffset !== cameraStatus.ptpNsOffsetNoPtp
                                     ? StatusTexts.ptpOffsetText(cameraStatus.ptpNsOffset) : "N/A",
                                 open ? cameraStatus.temperature + "\u00b0C" : "N/A"] : []
            }
        }
    }

    StatusTreeItem {
        objectName: "interfacesItem"
        title: "Interfaces"
        bandWidth: serverItem.bandWidth

        StatusTableRow {
            widths: [25, 120, 120, 80, 80]
            bold: true
            texts: ["Name", "IP", "Temp", "Bandwidth"]
        }
        Repeater {
            model: server ? server.interfaces : null
            StatusTableRow {
                readonly property var nic: typeof itemData !== "undefined" ? itemData : modelData
                objectName: "interfaceRow"
                widths: [25, 120, 120, 80, 80]
                severityLevel: nic && nic.isDiscovered ? acceptable : notAvailable
                texts: nic ? [nic.name, nic.ip, StatusTexts.temperatureText(nic.temp),
                              nic.isDiscovered ? StatusTexts.bandwidthText(nic.bandwidthKbps) : "N/A"] : []
            }
        }
    }

    StatusTreeItem {
        objectName: "disksItem"
        title: "Disks (%1)".arg(storage && storage.totalSpaceMB > 0
                                ? StatusTexts.usedOfTotalText(storage.totalSpaceMB - storage.freeSpaceMB,
                                                              storage.totalSpaceMB) : "N/A")
        bandWidth: serverItem.bandWidth

        StatusTableRow {
            widths: [25, 120, 150, 80]
            bold: true
            severityLevel: storage ? storage.lowestStorageStatus : notAvailable
            texts: ["Name", "Usage", "Temp"]
        }
        Repeater {
            model: storage ? storage.storageDevices : null
            StatusTableRow {
                readonly property var disk: typeof itemData !== "undefined" ? itemData : modelData
                objectName: "diskRow"
                widths: [25, 120, 150, 80]
                severityLevel: disk ? disk.storageStatus : notAvailable
                texts: disk ? [disk.deviceName,
                               disk.totalSpaceMB > 0
                                   ? " (" + StatusTexts.usedOfTotalText(disk.totalSpaceMB - disk.freeSpaceMB,
                                                                         disk.totalSpaceMB) + ")" : "N/A",
                               StatusTexts.temperatureText(disk.temp)] : []
            }
        }
    }
}

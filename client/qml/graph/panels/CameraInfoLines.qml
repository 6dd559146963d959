import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"

// What the camera panel tells about one camera: names, addresses, recording target, CPUs, model and
// firmware, and the firmware update's progress while one runs.
ColumnLayout {
    id: lines

    property var cameraModel: null
    readonly property var info: cameraModel ? cameraModel.info : null
    readonly property var status: cameraModel ? cameraModel.status : null
    readonly property bool updating: status !== null && status.isUpdating

    spacing: 2

    component Line: Text {
        Layout.fillWidth: true
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: Style.textcolor
    }

    Line {
        objectName: "aliasLine"
        text: "<b>Alias: </b>%1".arg(lines.info ? lines.info.displayName : "")
    }
    Line {
        objectName: "currentIpLine"
        text: "<b>Current IP: </b>%1".arg(lines.info && lines.info.isDiscovered
                                           ? lines.info.ip + "/" + lines.info.subnetMask : "Not Discovered")
    }
    Line {
        objectName: "savedIpLine"
        visible: lines.info !== null && lines.info.hasSavedIp
        text: lines.info ? "<b>Saved IP: </b>%1/%2".arg(lines.info.savedIp).arg(lines.info.savedSubnetMask) : ""
    }
    Line {
        objectName: "macLine"
        text: "<b>MAC address:</b> %1".arg(lines.info ? lines.info.macAddress : "")
    }
    Line {
        objectName: "storageLine"
        text: "<b>Storage device: </b>%1".arg(lines.cameraModel && lines.cameraModel.storageDevice
                                               ? lines.cameraModel.storageDevice.deviceName : "N/A")
    }
    Line {
        objectName: "homeDirLine"
        text: "<b>Home directory: </b>%1".arg(lines.cameraModel ? lines.cameraModel.homeDir : "")
    }
    Line {
        objectName: "cpuLine"
        text: lines.info ? "<b>Stream CPU: </b>%1 <b>Image Preview CPU: </b>%2 <b>Recording CPU: </b>%3"
                           .arg(lines.info.streamCpu).arg(lines.info.thumbnailCpu).arg(lines.info.saveCpu) : ""
    }
    Line {
        objectName: "modelLine"
        text: "<b>Camera model: </b>%1".arg(lines.info ? lines.info.modelName : "")
    }
    Line {
        objectName: "firmwareLine"
        text: "<b>Firmware version: </b>%1".arg(lines.info ? lines.info.currentFirmwareVersion : "")
    }
    Line {
        objectName: "updateProgressLine"
        visible: lines.updating
        text: "<b>Update progress: </b>%1\%".arg(lines.status ? lines.status.updateProgressPercent : 0)
    }
    ProgressBar {
        objectName: "updateProgressBar"
        Layout.fillWidth: true
        visible: lines.updating
        from: 0
        to: 100
        value: lines.status ? lines.status.updateProgressPercent : 0
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components"

// The server's settings. The three number fields take the stored value again each time the menu opens, so a
// refused entry is not left standing as if it were in force.
PopupMenu {
    id: menu

    property var serverModel: null
    readonly property var info: serverModel ? serverModel.info : null
    readonly property bool ringBufferSupported: info !== null && (info.isUnix || info.isLocal)

    property alias autoCpuSwitch: autoCpuSwitch
    property alias scalingSwitch: scalingSwitch
    property alias directIoSwitch: directIoSwitch
    property alias autoMountSwitch: autoMountSwitch
    property alias ringBufferField: ringBufferField
    property alias frameOffsetField: frameOffsetField
    property alias ptpField: ptpField

    signal confirm(string title, string question, var action)

    // Wide enough for the first entry's text in full.
    width: 320
    onAboutToShow: {
        ringBufferField.text = info.mellanoxRingbuffFactor
        frameOffsetField.text = info.frameOffset
        ptpField.text = info.ptpSyncThreshUs
    }

    component NumberField: TextField {
        width: 56
        selectByMouse: true
        horizontalAlignment: Text.AlignRight
    }

    MenuItem {
        objectName: "configureNicsItem"
        text: "Auto re-configure interface + cameras IPs"
        onTriggered: {
            var server = menu.serverModel
            menu.confirm("Configure all NICs",
                         "Are you sure you want to auto configure all NICs on server %1:%2? This will restart all cameras."
                         .arg(menu.info.ip).arg(menu.info.port),
                         function () { server.userAutoConfigureNics() })
        }
    }
    ServerSettingRow {
        label: "Enable Auto Configure CPU Affinity: "
        tooltip: "Enable the threads in LumoraPro, such as streaming and recording, to be automatically set based "
                 + "on the number of cores and numa nodes available in the server."
        Switch {
            id: autoCpuSwitch
            objectName: "autoCpuSwitch"
            checked: menu.info !== null && menu.info.autoConfigureCpus
            // A down server keeps its setting: the switch then shows the stored value again.
            onToggled: {
                menu.serverModel.userSetAutoConfigureCpus(checked)
                checked = Qt.binding(function () { return menu.info !== null && menu.info.autoConfigureCpus })
            }
        }
    }
    ServerSettingRow {
        label: "Enable CPU Performance Scaling: "
        tooltip: "Configures the CPU to use the highest frequency. Disabling may require restarting the system for "
                 + "changes to take effect.! Not supported on remote Windows servers"
        Switch {
            id: scalingSwitch
            objectName: "scalingSwitch"
            checked: menu.info !== null && menu.info.cpuPerformanceScaling
            // Sent to the server with the next connection.
            onToggled: menu.info.cpuPerformanceScaling = checked
        }
    }
    ServerSettingRow {
        label: "Enable Direct I/O: "
        tooltip: "Enables Direct I/O when recording raw images. Provides the best performance but requires images "
                 + "to be 512 byte aligned."
        Switch {
            id: directIoSwitch
            objectName: "directIoSwitch"
            checked: menu.info !== null && menu.info.isDirectIO
            onToggled: menu.serverModel.userSetDirectIO(checked)
        }
    }
    ServerSettingRow {
        label: "Enable Storage Auto Mount: "
        tooltip: "Automatically mounts drives to the previously mounted location when starting LumoraPro."
        Switch {
            id: autoMountSwitch
            objectName: "autoMountSwitch"
            checked: menu.info !== null && menu.info.autoMount
            onToggled: menu.info.autoMount = checked
        }
    }
    ServerSettingRow {
        label: "Mellanox Ringbuffer Factor: "
        enabled: menu.ringBufferSupported
        tooltip: "Adjusts the ringbuffer size used during streaming. Default 18. "
                 + (menu.ringBufferSupported ? "" : "Not supported on remote Windows servers")
        NumberField {
            id: ringBufferField
            objectName: "ringBufferField"
            validator: IntValidator { bottom: 10; top: 20 }
            onAccepted: menu.info.mellanoxRingbuffFactor = parseInt(text)
        }
    }
    ServerSettingRow {
        label: "Frame Offset: "
        tooltip: "The number of frames to skip during start streaming. Used for network adapters that may drop the "
                 + "first few frames on high bandwidth. Offset range: 0 - 100"
        NumberField {
            id: frameOffsetField
            objectName: "frameOffsetField"
            validator: IntValidator { bottom: 0; top: 100 }
            onAccepted: menu.info.frameOffset = parseInt(text)
        }
    }
    ServerSettingRow {
        label: "PTP Sync Threshold: "
        tooltip: "The threshold (in microseconds) for detecting frames which are not correctly synchronized through "
                 + "PTP. -1 to disable"
        NumberField {
            id: ptpField
            objectName: "ptpField"
            validator: IntValidator { bottom: -1; top: 100 }
            onAccepted: menu.info.ptpSyncThreshUs = parseInt(text)
        }
    }
}

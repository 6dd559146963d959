import QtQuick 2.15
import QtQml 2.15
import QtQuick.Controls 2.15
import "../components"

// The warning and error thresholds of the health figures, one sub-menu per pair of settings. Percent
// figures are stored as fractions and shown times 100.
PopupMenu {
    id: menu

    property var config: lumoraBackEnd.config

    title: "Warning/Error thresholds"
    width: 250

    Instantiator {
        model: [
            { title: "Disk usage (%)", to: 100, step: 0.5, scale: 100, name: "DiskUsage" },
            { title: "Memory usage (%)", to: 100, step: 0.5, scale: 100, name: "MemoryUsage" },
            { title: "CPU usage (%)", to: 100, step: 0.5, scale: 100, name: "CpuUsage" },
            { title: "PTP Offset Absolute Value (us)", to: 50, step: 0.25, scale: 1, name: "PtpUsOffset" },
            { title: "Camera Temperature (°C)", to: 100, step: 1, scale: 1, name: "CamTemperature" },
            { title: "Interface Temperature (°C)", to: 100, step: 1, scale: 1, name: "NicTemperature" }
        ]

        delegate: Menu {
            id: subMenu
            objectName: "threshold" + modelData.name
            title: modelData.title
            width: 250

            ThresholdSetting {
                objectName: "setting" + modelData.name
                width: subMenu.availableWidth
                from: 0
                to: modelData.to
                stepSize: modelData.step
                initialWarning: menu.config["get" + modelData.name + "WarningThreshold"]() * modelData.scale
                initialError: menu.config["get" + modelData.name + "ErrorThreshold"]() * modelData.scale
                onThresholdsChanged: menu.config["set" + modelData.name + "Threshold"](warning / modelData.scale,
                                                                                      error / modelData.scale)
            }
        }
        onObjectAdded: menu.insertMenu(index, object)
        onObjectRemoved: menu.removeMenu(object)
    }
}

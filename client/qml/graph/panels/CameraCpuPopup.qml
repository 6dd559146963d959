import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"

// The CPU cores the capture server runs one camera's threads on. Each value is written as the operator
// enters it; the camera picks it up when it opens again.
PanelPopup {
    id: popup

    property var cameraModel: null
    property var serverModel: null
    property alias streamBox: streamBox
    property alias thumbnailBox: thumbnailBox
    property alias saveBox: saveBox
    readonly property int highestCpu: serverModel ? Math.max(0, serverModel.info.cpuCoreCount - 1) : 0

    // Shown afresh: the values may have changed since the pop-up was last open.
    onAboutToShow: {
        var info = cameraModel.info
        streamBox.value = info.streamCpu
        thumbnailBox.value = info.thumbnailCpu
        saveBox.value = info.saveCpu
    }

    ColumnLayout {
        spacing: 4

        Label {
            Layout.maximumWidth: 300
            text: "Sets the CPU affinity of each processing type to a specific CPU core."
            wrapMode: Text.WordWrap
            color: Style.textcolor
        }
        GridLayout {
            columns: 2
            columnSpacing: 8

            Label { text: "Stream CPU:"; color: Style.textcolor }
            SpinBox {
                id: streamBox
                objectName: "streamCpuBox"
                editable: true
                from: 0
                to: popup.highestCpu
                onValueModified: popup.cameraModel.info.streamCpu = value
            }
            Label { text: "Image Preview CPU:"; color: Style.textcolor }
            SpinBox {
                id: thumbnailBox
                objectName: "thumbnailCpuBox"
                editable: true
                from: 0
                to: popup.highestCpu
                onValueModified: popup.cameraModel.info.thumbnailCpu = value
            }
            Label { text: "Recording CPU:"; color: Style.textcolor }
            SpinBox {
                id: saveBox
                objectName: "saveCpuBox"
                editable: true
                from: 0
                to: popup.highestCpu
                onValueModified: popup.cameraModel.info.saveCpu = value
            }
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"

// What the server reports that is not in the system yet, a section per kind (shown only when it has entries),
// each entry adopted by its button. Unformatted disks are formatted instead, each after a 5 s countdown.
ColumnLayout {
    id: sections

    property var serverModel: null
    // Settable, so a view can be shown a list the server has not reported.
    property var discovered: serverModel ? serverModel.discoveredDevices : null
    property var formattedStorage: []
    property var unformattedStorage: []
    property alias formatDialog: formatDialog
    property alias formatAllDialog: formatAllDialog

    function splitStorage() {
        var formatted = []
        var unformatted = []
        var all = discovered ? discovered.storage : []
        for (var i = 0; i < all.length; ++i) {
            if (all[i].isFormatted)
                formatted.push(all[i])
            else
                unformatted.push(all[i])
        }
        formattedStorage = formatted
        unformattedStorage = unformatted
    }
    // The entry held now for the path: the one shown when the dialog opened may be stale by OK.
    function unformattedByPath(path) {
        for (var i = 0; i < unformattedStorage.length; ++i) {
            if (unformattedStorage[i].device === path)
                return unformattedStorage[i]
        }
        return null
    }

    spacing: 2
    Component.onCompleted: splitStorage()
    onDiscoveredChanged: splitStorage()

    Connections {
        target: sections.discovered
        function onStorageChanged() { sections.splitStorage() }
    }

    InfoText {
        objectName: "nicSection"
        visible: nicRepeater.count > 0
        text: qsTr("Add network interface:")
        font.bold: true
        Layout.topMargin: Style.standardMargin
    }
    Repeater {
        id: nicRepeater
        model: sections.discovered ? sections.discovered.nics : []
        DiscoveredDeviceRow {
            objectName: "nicEntry"
            Layout.fillWidth: true
            text: modelData.name + (modelData.ip !== "" ? " (" + modelData.ip + ")" : "")
            tooltip: qsTr("Add interface")
            onTriggered: sections.serverModel.userAddNicToSystem(modelData)
        }
    }

    InfoText {
        objectName: "cameraSection"
        visible: cameraRepeater.count > 0
        text: qsTr("Add cameras:")
        font.bold: true
        Layout.topMargin: Style.standardMargin
    }
    DiscoveredDeviceRow {
        objectName: "addAllCameras"
        visible: cameraRepeater.count > 0
        Layout.fillWidth: true
        text: qsTr("Add all cameras")
        tooltip: qsTr("Add all cameras")
        onTriggered: sections.serverModel.userAddAllCameras()
    }
    Repeater {
        id: cameraRepeater
        model: sections.discovered ? sections.discovered.cameras : []
        DiscoveredDeviceRow {
            objectName: "cameraEntry"
            Layout.fillWidth: true
            text: modelData.serialNumber + " (" + modelData.modelName + " - " + modelData.ip + ")"
            tooltip: qsTr("%1 %2 (%3)").arg(qsTr("Add camera")).arg(modelData.serialNumber).arg(modelData.modelName)
            onTriggered: sections.serverModel.userAddCameraToSystem(modelData)
        }
    }

    InfoText {
        objectName: "storageSection"
        visible: sections.formattedStorage.length > 0
        text: qsTr("Add storage:")
        font.bold: true
        Layout.topMargin: Style.standardMargin
    }
    Repeater {
        model: sections.formattedStorage
        DiscoveredDeviceRow {
            objectName: "storageEntry"
            Layout.fillWidth: true
            text: modelData.device + " (" + modelData.fsType + ")"
            tooltip: qsTr("Add storage")
            onTriggered: sections.serverModel.userAddStorageToSystem(modelData)
        }
    }

    InfoText {
        objectName: "unformattedSection"
        visible: sections.unformattedStorage.length > 0
        text: qsTr("Unformatted storages:")
        font.bold: true
        Layout.topMargin: Style.standardMargin
    }
    DiscoveredDeviceRow {
        objectName: "formatAll"
        visible: sections.unformattedStorage.length > 0
        Layout.fillWidth: true
        text: qsTr("Format all unformatted storages")
        tooltip: qsTr("Format all unformatted storages")
        iconSource: "qrc:/resources/images/storage_white_36dp.svg"
        onTriggered: formatAllDialog.open()
    }
    Repeater {
        model: sections.unformattedStorage
        DiscoveredDeviceRow {
            objectName: "unformattedEntry"
            Layout.fillWidth: true
            text: modelData.device
            busy: modelData.isFormatting
            tooltip: qsTr("Format storage")
            buttonEnabled: !modelData.isFormatted && !modelData.isFormatting
            iconSource: "qrc:/resources/images/storage_white_36dp.svg"
            onTriggered: formatDialog.ask(modelData.device)
        }
    }

    InfoText {
        objectName: "cudaSection"
        visible: cudaRepeater.count > 0
        text: qsTr("Add CUDA Devices:")
        font.bold: true
        Layout.topMargin: Style.standardMargin
    }
    Repeater {
        id: cudaRepeater
        model: sections.discovered ? sections.discovered.cudaDevices : []
        DiscoveredDeviceRow {
            objectName: "cudaEntry"
            Layout.fillWidth: true
            text: modelData.name + " (id = " + modelData.id + ")"
            tooltip: qsTr("Add CUDA Device")
            onTriggered: sections.serverModel.userAddCudaDeviceToSystem(modelData)
        }
    }

    TimerDialog {
        id: formatDialog
        objectName: "formatDialog"

        property string devicePath

        function ask(path) {
            devicePath = path
            open()
        }

        parent: Overlay.overlay
        width: Math.min(620, parent ? parent.width - 20 : 620)
        title: qsTr("FORMAT STORAGE DEVICE %1 TO ext4").arg(devicePath)
        onAccepted: {
            var storage = sections.unformattedByPath(devicePath)
            if (storage)
                sections.serverModel.userFormatStorageDevice(storage)
        }

        Label {
            width: formatDialog.availableWidth
            wrapMode: Text.WordWrap
            textFormat: Text.StyledText
            color: Style.textcolor
            text: qsTr("<b>Are you sure you want to permanently format the drive %1?</b>").arg(formatDialog.devicePath)
        }
    }

    TimerDialog {
        id: formatAllDialog
        objectName: "formatAllDialog"
        parent: Overlay.overlay
        width: Math.min(620, parent ? parent.width - 20 : 620)
        title: qsTr("FORMAT ALL UNFORMATTED STORAGE DEVICES TO ext4")
        onAccepted: {
            // A copy: each request may change the list as replies come in.
            var devices = sections.unformattedStorage.slice()
            for (var i = 0; i < devices.length; ++i)
                sections.serverModel.userFormatStorageDevice(devices[i])
        }

        Column {
            width: formatAllDialog.availableWidth
            spacing: 4
            Label {
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.StyledText
                color: Style.textcolor
                text: qsTr("<b>Are you sure you want to permanently format all %1 unformatted storage devices?</b>")
                      .arg(sections.unformattedStorage.length)
            }
            Repeater {
                model: sections.unformattedStorage
                Label {
                    color: Style.textcolor
                    text: qsTr("Storage: %1").arg(modelData.device)
                }
            }
        }
    }
}

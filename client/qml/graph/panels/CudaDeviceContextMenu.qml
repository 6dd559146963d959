import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQml 2.15
import LumoraPro 1.0
import "../../components"

// The panel of a GPU selected in a graph: its alias, new tasks (the encoder or one of the server's
// plug-ins), its removal, what it is and how many cameras use it, and its GPUDirect switch.
ColumnLayout {
    id: panel

    // The GPU and its server; owned by the server list.
    property var cudaDeviceModel: null
    property var serverModel: null
    readonly property bool hasDevice: !!cudaDeviceModel && !!serverModel

    property alias aliasButton: aliasButton
    property alias aliasPopup: aliasPopup
    property alias addTaskButton: addTaskButton
    property alias addTaskMenu: addTaskMenu
    property alias pluginMenu: pluginMenu
    property alias removeButton: removeButton
    property alias removeDialog: removeDialog
    property alias gpuDirectSwitch: gpuDirectSwitch
    property alias gpuDirectTip: gpuDirectTip
    property int connectedCameras: 0

    // Why a plug-in cannot be used, or its name when it can.
    function pluginTooltip(plugin) {
        if (plugin.isAvailable)
            return plugin.name
        if (!plugin.isLoaded)
            return "%1: plugin failed to load! Check the server log messages".arg(plugin.name)
        return "%1: Incompatible plugin API version (%2)".arg(plugin.name).arg(plugin.apiVersion)
    }

    // Cameras with at least one task on a GPU of this one's index.
    function countConnectedCameras() {
        if (!hasDevice)
            return 0
        var cameras = serverModel.allCameras
        var count = 0
        for (var row = 0; row < cameras.rowCount(); ++row) {
            var camera = cameras.at(row)
            if (!camera)
                continue
            var tasks = camera.cudaProcessingTasks
            for (var i = 0; i < tasks.length; ++i) {
                var task = tasks.at(i)
                if (task.cudaDevice && task.cudaDevice.id === cudaDeviceModel.id) {
                    ++count
                    break
                }
            }
        }
        return count
    }
    function recount() { connectedCameras = countConnectedCameras() }

    spacing: 4
    Component.onCompleted: recount()
    onCudaDeviceModelChanged: recount()

    // Any camera gaining or losing a task, or joining or leaving the server, changes the count.
    Instantiator {
        model: panel.serverModel ? panel.serverModel.allCameras : null
        delegate: Connections {
            target: itemData
            function onCudaProcessingTasksChanged() { panel.recount() }
        }
        onObjectAdded: panel.recount()
        onObjectRemoved: panel.recount()
    }
    Connections {
        target: panel.cudaDeviceModel
        function onIdChanged() { panel.recount() }
    }

    Rectangle {
        objectName: "gpuHeader"
        Layout.fillWidth: true
        implicitHeight: 40
        color: Style.highOpacity

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Style.standardMargin
            anchors.rightMargin: Style.standardMargin
            spacing: Style.standardMargin

            Image {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                sourceSize: Qt.size(24, 24)
                source: "qrc:/resources/images/gpu_white_36dp.svg"
            }
            HeaderText {
                objectName: "gpuTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideMiddle
                text: panel.hasDevice ? panel.cudaDeviceModel.name : ""
            }
        }
    }

    Row {
        objectName: "buttonRow"
        enabled: panel.hasDevice
        spacing: 0

        PanelButton {
            id: aliasButton
            objectName: "aliasButton"
            iconName: "edit_white_36dp.svg"
            tooltip: "GPU alias"
            onClicked: aliasPopup.visible ? aliasPopup.close() : aliasPopup.open()

            AliasPopup {
                id: aliasPopup
                target: panel.cudaDeviceModel
                placeholder: "GPU alias"
            }
        }
        PanelButton {
            id: addTaskButton
            objectName: "addTaskButton"
            iconName: "add_white_36dp.svg"
            tooltip: "Add Processing Task"
            onClicked: addTaskMenu.visible ? addTaskMenu.close() : addTaskMenu.open()

            PopupMenu {
                id: addTaskMenu
                objectName: "addTaskMenu"
                width: 260

                MenuItem {
                    objectName: "nvencItem"
                    text: "NVENC Compression"
                    onTriggered: panel.cudaDeviceModel.addTask(CudaProcessingTask.Nvenc)
                }
                PopupMenu {
                    id: pluginMenu
                    objectName: "pluginMenu"
                    title: "GPU Plugins"
                    width: 300

                    Instantiator {
                        model: panel.serverModel ? panel.serverModel.plugins : null
                        delegate: MenuItem {
                            property var plugin: itemData

                            objectName: "plugin:" + plugin.name
                            text: plugin.name
                            icon.source: plugin.isAvailable ? "" : "qrc:/resources/images/error_outline_red_36dp.svg"
                            // The icon's own red, not the text colour.
                            icon.color: "transparent"
                            ToolTip.visible: hovered
                            ToolTip.text: panel.pluginTooltip(plugin)
                            ToolTip.delay: 300
                            onTriggered: {
                                if (plugin.isAvailable)
                                    panel.cudaDeviceModel.addPluginTask(plugin)
                            }
                        }
                        onObjectAdded: pluginMenu.insertItem(index, object)
                        onObjectRemoved: pluginMenu.removeItem(object)
                    }
                }
            }
        }
        PanelButton {
            id: removeButton
            objectName: "removeButton"
            iconName: "clear_white_36dp.svg"
            tooltip: "Remove GPU device"
            onClicked: removeDialog.open()
        }
    }

    Column {
        objectName: "infoLines"
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        spacing: 2

        Repeater {
            model: panel.hasDevice ? [
                "<b>Device Id:</b> %1".arg(panel.cudaDeviceModel.id),
                "<b>Alias:</b> %1".arg(panel.cudaDeviceModel.alias),
                "<b>Memory usage (MB):</b> %1/%2".arg(panel.cudaDeviceModel.totalMemMB - panel.cudaDeviceModel.freeMemMB)
                                                  .arg(panel.cudaDeviceModel.totalMemMB),
                "<b>NUMA Node:</b> %1".arg(panel.cudaDeviceModel.numaNode === -1 ? "N/A" : panel.cudaDeviceModel.numaNode),
                "<b>Connected cameras:</b> %1".arg(panel.connectedCameras)
            ] : []
            InfoText {
                objectName: "infoLine"
                text: modelData
                textFormat: Text.RichText
                font.pixelSize: 13
            }
        }
    }

    Item {
        objectName: "gpuDirectRow"
        Layout.leftMargin: Style.standardMargin
        implicitWidth: gpuDirectRow.implicitWidth
        implicitHeight: gpuDirectRow.implicitHeight
        visible: panel.hasDevice

        RowLayout {
            id: gpuDirectRow
            spacing: 4

            InfoText {
                text: "<b>GPUDirect:</b>"
                textFormat: Text.RichText
                font.pixelSize: 13
            }
            Switch {
                id: gpuDirectSwitch
                objectName: "gpuDirectSwitch"
                checked: panel.hasDevice && panel.cudaDeviceModel.gpuDirectEnabled
                onToggled: panel.cudaDeviceModel.gpuDirectEnabled = checked
            }
        }
        // Over the row for its tooltip only: clicks pass to the switch.
        MouseArea {
            id: gpuDirectHover
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
        }
        ToolTip {
            id: gpuDirectTip
            visible: gpuDirectHover.containsMouse
            width: Math.min(implicitWidth, 360)
            text: "When using NVIDIA GPUDirect, network adapters will directly read and write to/from GPU memory, "
                  + "avoiding CPU overhead with unnecessary memory copies."
            contentItem: Text {
                text: gpuDirectTip.text
                font: gpuDirectTip.font
                wrapMode: Text.WordWrap
                color: Style.textcolor
            }
        }
    }

    PanelConfirmDialog {
        id: removeDialog
        objectName: "removeDialog"
        title: panel.hasDevice ? "Are you sure you want to remove the GPU device " + panel.cudaDeviceModel.name
                                 + " from the system?" : ""
        // The GPU, and with it this panel, is gone once the server has removed it.
        onAccepted: {
            var server = panel.serverModel
            var device = panel.cudaDeviceModel
            if (server && device)
                server.userRemoveCudaDeviceFromSystem(device)
        }
    }
}

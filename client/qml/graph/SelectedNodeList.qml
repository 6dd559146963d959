import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"
import "panels"
import "../components/js/common.js" as CommonUtil

// The selected nodes of a graph: actions on several cameras or several disks at once, and one panel per
// selected node, chosen by its kind.
ColumnLayout {
    id: root

    property var graph: null
    property var selectedItems: []
    readonly property int selectionCount: selectedItems.length
    readonly property bool cameraOnly: selectionCount > 1 && allOfKind(GraphCommon.Camera)
    readonly property bool storageOnly: selectionCount > 1 && allOfKind(GraphCommon.Storage)

    function allOfKind(kind) {
        for (var i = 0; i < selectedItems.length; ++i) {
            if (selectedItems[i].kind !== kind)
                return false
        }
        return true
    }
    function selectedModels(property) {
        var models = []
        for (var i = 0; i < selectedItems.length; ++i) {
            if (selectedItems[i][property])
                models.push(selectedItems[i][property])
        }
        return models
    }
    function cameraLines(cameras) {
        return cameras.map(function (camera) {
            return { "text": qsTr("Camera: %1 (%2)").arg(camera.info.screenName).arg(camera.info.modelName) }
        })
    }
    function storageLines(devices, withMountPoint) {
        var lines = []
        devices.forEach(function (device) {
            lines.push({ "text": qsTr("Storage: %1").arg(device.deviceName) })
            if (withMountPoint)
                lines.push({ "text": qsTr("Mount Point: %1").arg(device.mountPoint) })
            lines.push({ "text": CommonUtil.getMountStateStr(device), "color": CommonUtil.getMountStateColor(device) })
        })
        return lines
    }
    // The panel of each kind of node, by file name in panels/, with the properties it takes from the node.
    function panelFor(node) {
        switch (node.kind) {
        case GraphCommon.Camera:
            return ["CameraContextMenu.qml", { "cameraModel": node.cameraModel, "serverModel": node.serverModel }]
        case GraphCommon.Server:
            return ["ServerContextMenu.qml", { "serverModel": node.serverModel }]
        case GraphCommon.ProcessingTask:
            return ["../../pipeline/" + node.panelFile, { "taskModel": node.taskModel }]
        case GraphCommon.CudaDevice:
            return ["CudaDeviceContextMenu.qml", { "cudaDeviceModel": node.cudaDeviceModel, "serverModel": node.serverModel }]
        case GraphCommon.CudaProcessingTask:
            return ["CudaProcessingTaskContextMenu.qml", { "taskModel": node.taskModel,
                                                          "cudaDeviceModel": node.cudaDeviceModel,
                                                          "serverModel": node.serverModel }]
        case GraphCommon.Nic:
            return ["NicContextMenu.qml", { "interfaceModel": node.interfaceModel, "serverModel": node.serverModel }]
        case GraphCommon.Storage:
            return ["StorageDeviceContextMenu.qml", { "storageModel": node.storageModel, "serverModel": node.serverModel }]
        case GraphCommon.StorageGroup:
            return ["StorageDeviceGroupContextMenu.qml",
                    { "storageGroupModel": node.storageGroupModel, "serverModel": node.serverModel }]
        case GraphCommon.RtmpEndpoint:
            return ["RtmpEndpointContextMenu.qml", { "rtmpModel": node.rtmpModel, "serverModel": node.serverModel }]
        default:
            return null
        }
    }
    function hasModel(properties) {
        for (var key in properties) {
            if (!properties[key])
                return false
        }
        return true
    }

    spacing: 0

    Connections {
        target: root.graph
        function onSelectionChanged() { root.selectedItems = root.graph.selectedItems() }
    }

    SideBarHeader {
        text: qsTr("Selected Nodes")
        Layout.fillWidth: true
    }

    RowLayout {
        objectName: "multiSelectionActions"
        visible: root.selectionCount > 1
        Layout.margins: Style.standardMargin
        spacing: 4

        ToolButton {
            objectName: "reopenCamerasButton"
            visible: root.cameraOnly
            icon.source: "qrc:/resources/images/restart_alt_white_36dp.svg"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Reopen selected cameras.")
            onClicked: {
                var cameras = root.selectedModels("cameraModel")
                confirmDialog.title = qsTr("Reopen selected cameras")
                confirmDialog.questionColor = Style.textcolor
                confirmDialog.question = qsTr("<b>Are you sure you want to reopen all %1 selected cameras?</b>").arg(cameras.length)
                confirmDialog.lines = root.cameraLines(cameras)
                confirmDialog.ask(function () { lumoraBackEnd.serverlist.userRestartCameras(cameras) })
            }
        }
        ToolButton {
            objectName: "cpuAffinityButton"
            visible: root.cameraOnly
            icon.source: "qrc:/resources/images/cpu_white_36dp.svg"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Set CPU affinity for selected cameras.")
            onClicked: {
                affinityDialog.cameras = root.selectedModels("cameraModel")
                affinityDialog.active = true
                if (affinityDialog.item)
                    affinityDialog.item.open()
            }
        }
        ToolButton {
            objectName: "removeCamerasButton"
            visible: root.cameraOnly
            icon.source: "qrc:/resources/images/clear_white_36dp.svg"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Remove selected cameras.")
            // Removing changes the selection, so the nodes are taken as they are now.
            onClicked: root.askRemoveCameras(root.selectedItems.slice())
        }
        ToolButton {
            objectName: "mountStorageButton"
            visible: root.storageOnly
            icon.source: "qrc:/resources/images/storage_white_36dp.svg"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Mount selected storage devices to their previous mount point.")
            onClicked: {
                var devices = root.selectedModels("storageModel")
                confirmDialog.title = qsTr("Mount all selected storage devices to their previous mount point.")
                confirmDialog.questionColor = Style.textcolor
                confirmDialog.question = qsTr("<b>Are you sure you want to mount all %1 selected storage devices to their previous mount point?</b>").arg(devices.length)
                confirmDialog.lines = root.storageLines(devices, true)
                confirmDialog.ask(function () {
                    devices.forEach(function (device) { device.userMount(device.mountPoint) })
                })
            }
        }
        ToolButton {
            objectName: "unmountStorageButton"
            visible: root.storageOnly
            icon.source: "qrc:/resources/images/file_download_off_white_36dp.svg"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Unmount all selected storage devices.")
            onClicked: {
                var devices = root.selectedModels("storageModel")
                confirmDialog.title = qsTr("Unmount all selected storage devices")
                confirmDialog.questionColor = Style.warningColor
                confirmDialog.question = qsTr("<b>Are you sure you want to unmount all %1 selected storage devices?</b>").arg(devices.length)
                confirmDialog.lines = root.storageLines(devices, false)
                confirmDialog.ask(function () {
                    devices.forEach(function (device) { device.userUnmount() })
                })
            }
        }
        ToolButton {
            objectName: "formatStorageButton"
            visible: root.storageOnly
            icon.source: "qrc:/resources/images/warning_amber_white_36dp.svg"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Format all selected storage devices.")
            onClicked: {
                formatDialog.devices = root.selectedModels("storageModel")
                formatDialog.open()
            }
        }
    }

    ScrollView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        contentWidth: availableWidth

        Column {
            width: parent.width
            spacing: 2 * Style.standardMargin

            Repeater {
                objectName: "panels"
                model: root.graph ? root.graph.selectedNodes : null

                delegate: Column {
                    id: entry

                    property var node: itemData
                    readonly property var panel: node ? root.panelFor(node) : null
                    readonly property bool hasModel: panel !== null && root.hasModel(panel[1])

                    objectName: "selectedNodeEntry"
                    width: parent ? parent.width : 0

                    // The panel goes before its entry, so a node leaving with its model never has the
                    // panel read the model again.
                    Connections {
                        target: root.graph ? root.graph.selectedNodes : null
                        function onRowsAboutToBeRemoved(parent, first, last) {
                            if (index >= first && index <= last)
                                panelLoader.active = false
                        }
                    }

                    Loader {
                        id: panelLoader
                        objectName: "panelLoader"
                        width: parent.width
                        active: entry.hasModel
                        Component.onCompleted: {
                            if (entry.hasModel && entry.panel[0] !== "")
                                setSource("panels/" + entry.panel[0], entry.panel[1])
                        }
                    }
                    // A panel that could not be loaded leaves its node's name in its place.
                    SelectableExpandableHeader {
                        objectName: "panelHeader"
                        visible: entry.hasModel && panelLoader.status !== Loader.Ready
                        width: parent.width
                        // A group has a label, no content.
                        title: entry.node && entry.node.content ? entry.node.content : ""
                        selected: true
                    }
                }
            }
        }
    }

    // Asks whether to remove the cameras of the camera nodes `nodes` (selected by the caller) from the system;
    // on OK runs `beforeRemoval` (when given), removes the cameras' tasks from the pipeline, then each
    // camera through its own server. Their nodes leave the graph with the cameras.
    function askRemoveCameras(nodes, beforeRemoval) {
        var cameraNodes = nodes.filter(function (node) { return node.kind === GraphCommon.Camera && node.cameraModel })
        var cameras = cameraNodes.map(function (node) { return node.cameraModel })
        confirmDialog.title = qsTr("Remove selected cameras from the system")
        confirmDialog.questionColor = Style.warningColor
        confirmDialog.question = qsTr("<b>Are you sure you want to remove all %1 selected cameras?</b>").arg(cameras.length)
        confirmDialog.lines = root.cameraLines(cameras)
        confirmDialog.ask(function () {
            var removals = cameraNodes.map(function (node) { return [node.serverModel, node.cameraModel] })
            if (beforeRemoval)
                beforeRemoval()
            if (lumoraBackEnd.isPipelineAvailable())
                root.removeCameraTasks(cameras)
            removals.forEach(function (pair) {
                if (pair[0] && pair[1])
                    pair[0].userRemoveCameraFromSystem(pair[1])
            })
        })
    }
    // Removes from the pipeline every camera task whose camera is one of `cameras`, last task first.
    function removeCameraTasks(cameras) {
        var pipeline = lumoraBackEnd.pipeline
        if (!pipeline)
            return
        var serials = cameras.map(function (camera) { return camera.info.serialNumber })
        var tasks = pipeline.processingTasks
        for (var row = tasks.rowCount() - 1; row >= 0; --row) {
            var task = tasks.at(row)
            if (task && task.type === ProcessingTask.Camera && task.camera
                    && serials.indexOf(task.camera.info.serialNumber) >= 0)
                pipeline.userRemoveProcessingTask(task)
        }
    }

    PanelConfirmDialog {
        id: confirmDialog
        objectName: "selectionConfirmDialog"
    }

    TimerDialog {
        id: formatDialog
        objectName: "formatDialog"

        property var devices: []

        parent: Overlay.overlay
        title: qsTr("FORMAT ALL SELECTED STORAGE DEVICES TO ext4")
        width: Math.min(520, parent ? parent.width - 40 : 520)
        onAccepted: devices.forEach(function (device) { device.userFormatStorageDevice() })

        Column {
            width: formatDialog.availableWidth
            spacing: 4
            Label {
                width: parent.width
                text: qsTr("<b>Are you sure you want to permanently format all %1 selected storage devices? ALL DATA WILL BE LOST!</b>").arg(formatDialog.devices.length)
                textFormat: Text.RichText
                color: Style.errorColor
                wrapMode: Text.WordWrap
            }
            Repeater {
                model: root.storageLines(formatDialog.devices, false)
                Label {
                    width: parent.width
                    text: modelData.text
                    color: modelData.color ? modelData.color : Style.textcolor
                }
            }
        }
    }

    // The dialog comes with the camera panels; it opens once it is there.
    Loader {
        id: affinityDialog
        property var cameras: []
        active: false
        source: "panels/MultiCameraCPUAffinityDialog.qml"
        onLoaded: {
            item.parent = Overlay.overlay
            item.accepted.connect(function () { item.applyAffinity(affinityDialog.cameras) })
            item.open()
        }
    }
}

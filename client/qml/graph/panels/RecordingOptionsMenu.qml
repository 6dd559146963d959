import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraPro 1.0
import "../../components"

// Where one camera records: a disk or a disk group of its server, or up to two GPU tasks of one GPU. The
// server's devices change while the menu is closed, so the menu is built when it opens and emptied when
// it closes.
PopupMenu {
    id: optionsMenu

    property var cameraModel: null
    property var serverModel: null
    width: 300
    cascade: true

    function hasTask(task) {
        return cameraModel.cudaProcessingTasks.indexOf(task) >= 0
    }

    // Items and submenus go into the menu's list, which destroys them when they are removed.
    function build() {
        clear()
        if (!cameraModel || !serverModel)
            return
        var content = optionsMenu.contentItem
        var devices = serverModel.allRecordingDevices
        for (var i = 0; i < devices.length; ++i) {
            var device = devices.at(i)
            if (device.type !== IRecordingDevice.StorageDevice && device.type !== IRecordingDevice.StorageDeviceGroup)
                continue
            optionsMenu.addItem(deviceItem.createObject(content, { device: device }))
        }
        var gpus = serverModel.cudaDevices
        if (gpus.length > 0)
            optionsMenu.addItem(separator.createObject(content))
        for (var g = 0; g < gpus.length; ++g) {
            var gpu = gpus.at(g)
            var submenu = gpuMenu.createObject(optionsMenu, { title: gpu.name })
            var tasks = gpu.tasks
            for (var t = 0; t < tasks.length; ++t)
                submenu.addItem(taskItem.createObject(submenu.contentItem, { task: tasks.at(t) }))
            optionsMenu.addMenu(submenu)
        }
        optionsMenu.addItem(separator.createObject(content))
        optionsMenu.addItem(noRecordingItem.createObject(content))
    }

    function clear() {
        while (optionsMenu.count > 0) {
            var item = optionsMenu.itemAt(0)
            if (item.subMenu) {
                var submenu = item.subMenu
                while (submenu.count > 0)
                    submenu.removeItem(submenu.itemAt(0))
                optionsMenu.removeMenu(submenu)
            } else {
                optionsMenu.removeItem(item)
            }
        }
    }

    onAboutToShow: build()
    onClosed: clear()

    Component {
        id: deviceItem
        ReasonMenuItem {
            property var device
            // Looked up again whenever a group of the server gains or loses a disk.
            property var group: null

            function lookUpGroup() {
                group = device.type === IRecordingDevice.StorageDevice
                        ? optionsMenu.serverModel.getGroupContainingStorageDevice(device) : null
            }

            objectName: "device:" + device.deviceName
            checkable: true
            text: device.deviceName + (group ? " (" + group.deviceName + ")" : "")
            reason: group === null ? "" : "The disk records as part of its group"
            checked: optionsMenu.cameraModel.storageDevice === device
            onTriggered: {
                if (checked)
                    optionsMenu.cameraModel.userAssignStorageDevice(device)
                else
                    optionsMenu.cameraModel.userUnAssignStorageDevice()
            }
            Component.onCompleted: lookUpGroup()

            Connections {
                target: optionsMenu.serverModel.storageDeviceGroupList
                function onGroupMembersChanged() { lookUpGroup() }
            }
        }
    }
    Component {
        id: separator
        MenuSeparator {}
    }
    Component {
        id: gpuMenu
        PopupMenu {
            objectName: "gpu:" + title
            width: 300
        }
    }
    Component {
        id: taskItem
        ReasonMenuItem {
            property var task

            readonly property bool held: optionsMenu.hasTask(task)

            objectName: "task:" + task.name
            checkable: true
            text: task.name
            checked: held
            // Not by `checked`: unticking flips it before the click is delivered, and a disabled item
            // drops the click.
            reason: held || optionsMenu.cameraModel.canAddCudaTask ? ""
                                                                   : "The camera has as many GPU tasks as it can run"
            onTriggered: {
                if (checked)
                    optionsMenu.cameraModel.userAddCudaProcessingTask(task)
                else
                    optionsMenu.cameraModel.userRemoveCudaProcessingTask(task)
            }
        }
    }
    Component {
        id: noRecordingItem
        MenuItem {
            objectName: "noRecordingItem"
            text: "No Recording"
            onTriggered: {
                if (optionsMenu.cameraModel.storageDevice)
                    optionsMenu.cameraModel.userUnAssignStorageDevice()
                else if (optionsMenu.cameraModel.cudaProcessingTasks.length > 0)
                    optionsMenu.cameraModel.userUnAssignCudaProcessingTasks()
            }
        }
    }
}

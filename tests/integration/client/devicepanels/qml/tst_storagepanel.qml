import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/components"
import "qrc:/qml/graph/panels"

// The disk panel on the real server's system disk and folder disks, and on a disk of a server that is
// never reached.
DeviceScene {
    id: sceneRoot

    property var device: null
    property var deviceServer: testServer

    StorageDeviceContextMenu {
        id: panel
        x: 8
        y: 8
        width: 384
        storageModel: sceneRoot.device
        serverModel: sceneRoot.deviceServer
    }

    DeviceTestCase {
        name: "StoragePanel"
        scene: sceneRoot
        popups: [panel.assignDialog, panel.mountMenu, panel.unmountDialog, panel.deleteTakesDialog,
                 panel.formatDialog, panel.removeDialog]

        function line(name) { return findChild(panel.infoLines, name) }
        function show(device, server) {
            sceneRoot.deviceServer = server
            sceneRoot.device = device
        }

        function init() { show(systemDisk(), server) }

        function test_system_disk_lines() {
            var disk = systemDisk()
            verify(disk !== null)
            compare(panel.header.title, disk.deviceName)
            compare(panel.header.stateText, "(Mounted)")
            compare(line("mountPointLine").text, "<b>Mount point:</b> " + disk.mountPoint)
            compare(line("imageDirLine").text, "<b>Image base directory:</b> " + disk.imageAbsoluteDir)
            compare(line("fileSystemLine").text, "<b>File system type:</b> " + disk.fileSystemType)
            tryVerify(function () { return disk.totalSpaceMB > 0 })
            verify(line("usageLine").visible)
            var used = ((disk.totalSpaceMB - disk.freeSpaceMB) / 1024).toFixed(1)
            compare(line("usageLine").text, "<b>Usage:</b>  (" + used + "/" + (disk.totalSpaceMB / 1024).toFixed(1) + "GB)")
            shot("disk-panel-system.png")
        }

        // The server runs from its root drive: neither remounted nor formatted from here. A disk of a
        // Linux server elsewhere may be both.
        function test_root_drive_data() {
            return [
                { tag: "system disk", root: true },
                { tag: "another disk", root: false }
            ]
        }
        function test_root_drive(data) {
            if (data.root)
                show(systemDisk(), server)
            else
                show(testOfflineServer.storageDeviceList.storageDevices.at(0), testOfflineServer)
            compare(panel.header.stateText, "(Mounted)")
            verify(panel.formatButton.visible)
            compare(panel.formatButton.enabled, !data.root)
            compare(panel.mountButton.enabled, !data.root)
        }

        function test_windows_server() {
            control.setUnix(false)
            verify(!panel.formatButton.visible)
            verify(!panel.mountButton.enabled)
            verify(!line("usageLine").visible)
            verify(!line("partitionTypeLine").visible)
            verify(!line("partitionLabelLine").visible)
            verify(line("mountPointLine").visible)
            shot("disk-panel-windows.png")
            control.setUnix(true)
            verify(panel.formatButton.visible)
            verify(line("usageLine").visible)
        }

        function test_mount_menu() {
            show(testOfflineServer.storageDeviceList.storageDevices.at(0), testOfflineServer)
            clickOpens(panel.mountButton, panel.mountMenu)
            var menu = panel.mountMenu
            verify(menu.unmountItem.enabled)
            compare(menu.mountPointField.text, sceneRoot.device.mountPoint)
            // Mounting is for an unmounted disk only.
            verify(!menu.mountRow.enabled)
            menu.unmountItem.triggered()
            tryCompare(panel.unmountDialog, "opened", true)
            compare(panel.unmountDialog.title, "Unmount drive /dev/lumoraoffline")
            compare(panel.unmountDialog.question, "Are you sure you want to unmound drive /dev/lumoraoffline from "
                    + sceneRoot.device.mountPoint + "? Device used by 0 camera(s).")
        }

        // Captures are marked deleted only once the request went to a connected server: a server that is
        // down gets nothing and nothing is marked.
        function test_delete_takes() {
            var offlineDisk = testOfflineServer.storageDeviceList.storageDevices.at(0)
            show(offlineDisk, testOfflineServer)
            var requests = control.deleteRequests()
            verify(!control.takesMarkedDeleted())
            clickOpens(panel.deleteTakesButton, panel.deleteTakesDialog)
            compare(panel.deleteTakesDialog.title, "Delete directories on drive /dev/lumoraoffline")
            compare(panel.deleteTakesDialog.question, "<b>Are you sure you want to delete all the cameras takes "
                    + "directories on drive /dev/lumoraoffline? Device used by 0 camera(s). All captures will be "
                    + "marked deleted!</b>")
            answer(panel.deleteTakesDialog, true)
            compare(control.deleteRequests(), requests)
            verify(!control.takesMarkedDeleted())

            show(systemDisk(), server)
            clickOpens(panel.deleteTakesButton, panel.deleteTakesDialog)
            answer(panel.deleteTakesDialog, false)
            compare(control.deleteRequests(), requests)
            clickOpens(panel.deleteTakesButton, panel.deleteTakesDialog)
            answer(panel.deleteTakesDialog, true)
            compare(control.deleteRequests(), requests + 1)
            verify(control.takesMarkedDeleted())
        }

        function test_format_dialog() {
            show(testOfflineServer.storageDeviceList.storageDevices.at(0), testOfflineServer)
            clickOpens(panel.formatButton, panel.formatDialog)
            compare(panel.formatDialog.title, "FORMAT STORAGE DEVICE /dev/lumoraoffline TO ext4")
            compare(panel.formatDialog.question, "<b>Are you sure you want to permanently format the drive "
                    + "/dev/lumoraoffline? Device used by 0 camera(s). ALL DATA WILL BE LOST!</b>")
            verify(!panel.formatDialog.okButton.enabled)
            shot("disk-panel-format.png")
        }

        function test_assign_to_all() {
            var disk = systemDisk()
            var cameras = server.allCameras
            for (var i = 0; i < cameras.length; ++i)
                cameras.at(i).userUnAssignStorageDevice()
            clickOpens(panel.assignButton, panel.assignDialog)
            compare(panel.assignDialog.question, "Are you sure you want to assign %1 to all cameras?".arg(disk.deviceName))
            answer(panel.assignDialog, false)
            for (i = 0; i < cameras.length; ++i)
                verify(cameras.at(i).storageDevice === null)
            clickOpens(panel.assignButton, panel.assignDialog)
            answer(panel.assignDialog, true)
            verify(cameras.length > 0)
            for (i = 0; i < cameras.length; ++i)
                tryVerify(function () { return cameras.at(i).storageDevice === disk }, 5000, "camera " + i)
            compare(server.getNumCamerasUsingStorageDevice(disk), cameras.length)
        }

        function test_remove() {
            var disk = storageDevice("/dev/lumoratest7")
            verify(disk !== null)
            show(disk, server)
            clickOpens(panel.removeButton, panel.removeDialog)
            compare(panel.removeDialog.title, "Remove drive /dev/lumoratest7")
            answer(panel.removeDialog, false)
            verify(storageDevice("/dev/lumoratest7") !== null)
            clickOpens(panel.removeButton, panel.removeDialog)
            answer(panel.removeDialog, true)
            tryVerify(function () { return storageDevice("/dev/lumoratest7") === null })
            verify(recordingDevice("/dev/lumoratest7") === null)
        }
    }
}

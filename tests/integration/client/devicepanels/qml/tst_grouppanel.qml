import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/components"
import "qrc:/qml/graph/panels"

// The disk-group panel on the real server's groups: "Four" holds four folder disks, "Other" one more; a
// sixth folder disk and the system disk belong to no group.
DeviceScene {
    id: sceneRoot

    property var group: null

    StorageDeviceGroupContextMenu {
        id: panel
        x: 8
        y: 8
        width: 384
        storageGroupModel: sceneRoot.group
        serverModel: testServer
    }

    DeviceTestCase {
        id: test
        name: "GroupPanel"
        scene: sceneRoot
        popups: [panel.namePopup, panel.assignDialog, panel.mountDialog, panel.unmountDialog, panel.formatDialog,
                 panel.drivesMenu, panel.removeDialog]

        function group(name) { return server.storageDeviceGroupList.getByGroupName(name) }
        function drive(name) { return menuItem(panel.drivesMenu, name) }
        function init() { sceneRoot.group = group("Four") }

        // A full group offers only its own disks; a disk of another group shows that group and cannot be
        // taken by either.
        function test_drives_of_a_full_group() {
            compare(panel.header.title, "Four")
            clickOpens(panel.drivesButton, panel.drivesMenu)
            compare(panel.drivesMenu.itemAt(0).text, "Group Capacity: 4/4")
            for (var i = 1; i <= 4; ++i) {
                var own = drive("/dev/lumoratest%1 (Four)".arg(i))
                verify(own !== null, "disk " + i)
                verify(own.checked && own.enabled, "disk " + i)
            }
            var other = drive("/dev/lumoratest5 (Other)")
            verify(other !== null)
            verify(!other.checked && !other.enabled)
            var free = drive("/dev/lumoratest6")
            verify(free !== null)
            verify(!free.checked && !free.enabled)
            var system = drive(systemDisk().deviceName)
            verify(system !== null && !system.enabled)
            shot("group-panel-drives.png")
        }

        function test_drives_add_and_remove() {
            sceneRoot.group = group("Other")
            clickOpens(panel.drivesButton, panel.drivesMenu)
            compare(panel.drivesMenu.itemAt(0).text, "Group Capacity: 1/4")
            var taken = drive("/dev/lumoratest1 (Four)")
            verify(taken !== null && !taken.enabled)
            var free = drive("/dev/lumoratest6")
            verify(free.enabled && !free.checked)
            mouseClick(free)
            tryCompare(panel.drivesMenu, "visible", false)
            compare(panel.members.length, 2)
            verify(server.getGroupContainingStorageDevice(storageDevice("/dev/lumoratest6")) === sceneRoot.group)

            clickOpens(panel.drivesButton, panel.drivesMenu)
            compare(panel.drivesMenu.itemAt(0).text, "Group Capacity: 2/4")
            var member = drive("/dev/lumoratest6 (Other)")
            verify(member.enabled && member.checked)
            mouseClick(member)
            tryCompare(panel.drivesMenu, "visible", false)
            compare(panel.members.length, 1)
            verify(server.getGroupContainingStorageDevice(storageDevice("/dev/lumoratest6")) === null)
        }

        function test_rename_data() {
            return [
                { tag: "another group's name", text: "Other", applied: false },
                { tag: "its own name", text: "Four", applied: true },
                { tag: "a new name", text: "Fresh", applied: true },
                { tag: "no name", text: "", applied: false }
            ]
        }
        function test_rename(data) {
            var renamed = group("Four")
            sceneRoot.group = renamed
            clickOpens(panel.nameButton, panel.namePopup)
            var field = panel.namePopup.field
            compare(field.text, "Four")
            field.text = data.text
            verify(isColor(field.color, data.applied ? Style.acceptColor : Style.errorColor), "colour " + field.color)
            keyClick(Qt.Key_Return)
            compare(renamed.groupName, data.applied ? data.text : "Four")
            compare(panel.namePopup.opened, !data.applied)
            renamed.setGroupName("Four")
        }

        // Formatting every member would take the server's system disk with them.
        function test_format_with_the_system_disk() {
            sceneRoot.group = group("Other")
            verify(panel.formatButton.visible && panel.formatButton.enabled)
            sceneRoot.group.addStorageDevice(systemDisk())
            verify(!panel.formatButton.enabled)
            verify(panel.mountButton.enabled && panel.unmountButton.enabled)
            sceneRoot.group.removeStorageDevice(systemDisk())
            verify(panel.formatButton.enabled)
            control.setUnix(false)
            verify(!panel.formatButton.visible)
        }

        function test_member_dialogs() {
            sceneRoot.group = group("Other")
            var disk = storageDevice("/dev/lumoratest5")
            clickOpens(panel.mountButton, panel.mountDialog)
            compare(panel.mountDialog.title,
                    "Mount all storage devices within the group Other to their previous mount point.")
            compare(panel.mountDialog.question, "<b>Are you sure you want to mount all 1 storage devices within the "
                    + "group Other to their previous mount point?</b>")
            compare(panel.mountDialog.lines.map(function (line) { return line.text }),
                    ["Storage: /dev/lumoratest5", "Mount Point: " + disk.mountPoint, panel.header.stateText])
            answer(panel.mountDialog, false)
            clickOpens(panel.unmountButton, panel.unmountDialog)
            compare(panel.unmountDialog.title, "Unmount all storage devices within the group Other")
            verify(isColor(panel.unmountDialog.questionColor, Style.warningColor))
            compare(panel.unmountDialog.lines.length, 2)
            answer(panel.unmountDialog, false)
            clickOpens(panel.formatButton, panel.formatDialog)
            compare(panel.formatDialog.title, "FORMAT STORAGE GROUP TO ext4")
            verify(!panel.formatDialog.okButton.enabled)
        }

        function test_empty_group() {
            server.userAddStorageGroupToSystem()
            var empty = recordingDevice("StorageGroup")
            verify(empty !== null)
            sceneRoot.group = empty
            verify(!panel.mountButton.enabled && !panel.unmountButton.enabled && !panel.formatButton.enabled)
            verify(!findChild(panel.infoLines, "memberFrame").visible)
            clickOpens(panel.removeButton, panel.removeDialog)
            compare(panel.removeDialog.title, "Are you sure you want to remove storage group StorageGroup from the system?")
            answer(panel.removeDialog, false)
            verify(recordingDevice("StorageGroup") !== null)
            clickOpens(panel.removeButton, panel.removeDialog)
            answer(panel.removeDialog, true)
            tryVerify(function () { return recordingDevice("StorageGroup") === null })
            verify(server.storageDeviceGroupList.getByGroupName("StorageGroup") === null)
        }

        function test_assign_to_all() {
            var cameras = server.allCameras
            verify(cameras.length > 0)
            clickOpens(panel.assignButton, panel.assignDialog)
            compare(panel.assignDialog.title, "Are you sure you want to assign Four to all cameras?")
            answer(panel.assignDialog, true)
            for (var i = 0; i < cameras.length; ++i)
                tryVerify(function () { return cameras.at(i).storageDevice === sceneRoot.group }, 5000, "camera " + i)
            for (i = 0; i < cameras.length; ++i)
                cameras.at(i).userUnAssignStorageDevice()
        }
    }
}

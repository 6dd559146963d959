import QtQuick 2.15
import QtQuick.Controls 2.15
import "../../components"

// Which disks of the server make up the group: one box per disk, named with the group it already belongs
// to. A disk of another group cannot be taken, and a full group takes no more. The server's disks change
// while the menu is closed, so it is built when it opens and emptied when it closes.
PopupMenu {
    id: drivesMenu

    property var storageGroupModel: null
    property var serverModel: null
    readonly property int memberCount: storageGroupModel ? storageGroupModel.storageDevices.length : 0

    width: 340

    function build() {
        clear()
        if (!storageGroupModel || !serverModel)
            return
        var content = drivesMenu.contentItem
        drivesMenu.addItem(capacityItem.createObject(content))
        var devices = serverModel.storageDeviceList.storageDevices
        for (var i = 0; i < devices.length; ++i)
            drivesMenu.addItem(driveItem.createObject(content, { device: devices.at(i) }))
    }
    function clear() {
        while (drivesMenu.count > 0)
            drivesMenu.removeItem(drivesMenu.itemAt(0))
    }

    onAboutToShow: build()
    onClosed: clear()

    Component {
        id: capacityItem
        Label {
            objectName: "capacityItem"
            leftPadding: 16
            topPadding: 8
            bottomPadding: 8
            text: "Group Capacity: " + drivesMenu.memberCount + "/" + drivesMenu.storageGroupModel.maxSize
            font.bold: true
            color: Style.textcolor
        }
    }
    Component {
        id: driveItem
        ReasonMenuItem {
            property var device
            // Looked up again whenever a group of the server gains or loses a disk.
            property var group: null
            readonly property bool member: group !== null && group === drivesMenu.storageGroupModel

            function lookUpGroup() { group = drivesMenu.serverModel.getGroupContainingStorageDevice(device) }

            objectName: "drive:" + device.deviceName
            checkable: true
            text: device.deviceName + (group ? " (" + group.groupName + ")" : "")
            checked: member
            // Not by `checked`: unticking flips it before the click is delivered, and a disabled item
            // drops the click.
            reason: member ? "" : group !== null ? "The disk is in another group"
                    : drivesMenu.storageGroupModel.groupFull ? "The group is full" : ""
            onTriggered: {
                if (checked)
                    drivesMenu.storageGroupModel.addStorageDevice(device)
                else
                    drivesMenu.storageGroupModel.removeStorageDevice(device)
            }
            Component.onCompleted: lookUpGroup()

            Connections {
                target: drivesMenu.serverModel.storageDeviceGroupList
                function onGroupMembersChanged() { lookUpGroup() }
            }
        }
    }
}

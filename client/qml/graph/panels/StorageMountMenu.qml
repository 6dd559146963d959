import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"
import "../../components/js/common.js" as CommonUtil

// Unmounting a disk (asked first, with the number of cameras that record to it) or mounting it again at a
// mount point the operator may change.
PopupMenu {
    id: menu

    property var storageModel: null
    property var serverModel: null
    readonly property bool mounted: storageModel !== null && storageModel.mountState === CommonUtil.MOUNTED
    readonly property bool unmounted: storageModel !== null && storageModel.mountState === CommonUtil.UNMOUNTED
    property alias unmountItem: unmountItem
    property alias mountPointField: mountPointField
    property alias mountButton: mountButton
    property alias mountRow: mountRow
    property alias mountHint: mountHint
    // Why the mount row is off, empty while the disk may be mounted again.
    readonly property string mountRowReason: unmounted ? ""
                                             : mounted ? "Unmount the disk first" : "The disk is not found"
    // The panel's question before unmounting: the menu closes when it opens.
    property var unmountDialog: null

    width: 380

    function mount() {
        if (!mountPointField.acceptableInput)
            return
        storageModel.userMount(mountPointField.text)
        close()
    }

    onAboutToShow: mountPointField.text = storageModel ? storageModel.mountPoint : ""

    ReasonMenuItem {
        id: unmountItem
        objectName: "unmountItem"
        text: "Unmount"
        reason: menu.mounted ? "" : "The disk is not mounted"
        onTriggered: {
            var device = menu.storageModel
            var unmountDialog = menu.unmountDialog
            unmountDialog.title = "Unmount drive %1".arg(device.deviceName)
            unmountDialog.question = "Are you sure you want to unmound drive %1 from %2? Device used by %3 camera(s)."
                .arg(device.deviceName).arg(device.mountPoint)
                .arg(menu.serverModel.getNumCamerasUsingStorageDevice(device))
            unmountDialog.open()
        }
    }
    MenuSeparator {}
    RowLayout {
        id: mountRow
        objectName: "mountRow"
        enabled: menu.mountRowReason === ""
        spacing: 4
        width: menu.availableWidth

        Label {
            Layout.leftMargin: 12
            text: "<b>Mount point:</b>"
            textFormat: Text.RichText
            color: Style.textcolor
        }
        TextField {
            id: mountPointField
            objectName: "mountPointField"
            Layout.fillWidth: true
            selectByMouse: true
            validator: RegExpValidator { regExp: Style.linuxFilePathRegExp }
            onAccepted: menu.mount()
        }
        Button {
            id: mountButton
            objectName: "mountButton"
            Layout.rightMargin: 8
            text: "Mount"
            enabled: mountPointField.acceptableInput
            onClicked: menu.mount()
        }
    }
    Label {
        id: mountHint
        objectName: "mountHint"
        leftPadding: 12
        rightPadding: 8
        width: menu.availableWidth
        visible: text !== ""
        text: menu.mountRowReason !== "" ? menu.mountRowReason
              : mountPointField.acceptableInput ? "" : "Enter the full path of the mount point"
        font.pixelSize: 12
        color: Style.warningColor
        wrapMode: Text.WordWrap
    }
}

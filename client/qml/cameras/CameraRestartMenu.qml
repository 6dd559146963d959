import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// Restart, reboot, open or close one camera. Nothing here may touch a camera that records or updates its
// firmware, so the whole menu is off then. Used as a menu of its own and as a submenu.
PopupMenu {
    id: menu

    property var cameraModel: null

    readonly property bool usable: cameraModel !== null && cameraModel !== undefined
                                   && !cameraModel.status.isRecordingActive && !cameraModel.status.isUpdating
    readonly property bool openOrOpening: usable && cameraModel.status.isOpenedOrOpening

    title: "Restart options"
    enabled: usable

    MenuItem {
        objectName: "restartItem"
        text: "Restart"
        enabled: menu.openOrOpening
        onTriggered: menu.cameraModel.userRestart()
    }
    MenuItem {
        objectName: "forceRebootItem"
        text: "Force reboot"
        enabled: menu.usable
        icon.source: "qrc:/resources/images/restart_alt_white_36dp.svg"
        icon.color: Style.errorColor
        onTriggered: menu.cameraModel.userForceReboot()
    }
    MenuItem {
        objectName: "openCloseItem"
        // Named by the camera's state also while the menu is off, so it never offers to open an open camera.
        text: menu.cameraModel && menu.cameraModel.status.isOpenedOrOpening ? "Close" : "Open"
        enabled: menu.usable && menu.cameraModel.info.isDiscovered
        onTriggered: {
            if (menu.cameraModel.status.isOpenedOrOpening)
                menu.cameraModel.userDisable()
            else
                menu.cameraModel.userEnable()
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// Restart, reboot, open or close one camera. Nothing here may touch a camera that records or updates its
// firmware: the menu still opens then, so each greyed entry can say why. Used as a menu of its own and as a
// submenu.
PopupMenu {
    id: menu

    property var cameraModel: null

    readonly property bool usable: cameraModel !== null && cameraModel !== undefined
                                   && !cameraModel.status.isRecordingActive && !cameraModel.status.isUpdating
    readonly property bool openOrOpening: usable && cameraModel.status.isOpenedOrOpening
    // Why every entry is off while the camera is not usable.
    readonly property string usableReason: usable ? ""
                                           : !cameraModel ? qsTr("No camera")
                                           : cameraModel.status.isRecordingActive ? qsTr("The camera is recording")
                                           : qsTr("The camera is updating its firmware")

    title: "Restart options"

    ReasonMenuItem {
        objectName: "restartItem"
        text: "Restart"
        reason: menu.usableReason !== "" ? menu.usableReason
              : menu.openOrOpening ? "" : qsTr("The camera is not open")
        onTriggered: menu.cameraModel.userRestart()
    }
    ReasonMenuItem {
        objectName: "forceRebootItem"
        text: "Force reboot"
        reason: menu.usableReason
        icon.source: "qrc:/resources/images/restart_alt_white_36dp.svg"
        icon.color: Style.errorColor
        onTriggered: menu.cameraModel.userForceReboot()
    }
    ReasonMenuItem {
        objectName: "openCloseItem"
        // Named by the camera's state also while the menu is off, so it never offers to open an open camera.
        text: menu.cameraModel && menu.cameraModel.status.isOpenedOrOpening ? "Close" : "Open"
        reason: menu.usableReason !== "" ? menu.usableReason
              : menu.cameraModel.info.isDiscovered ? "" : qsTr("The camera is not found on the network")
        onTriggered: {
            if (menu.cameraModel.status.isOpenedOrOpening)
                menu.cameraModel.userDisable()
            else
                menu.cameraModel.userEnable()
        }
    }
}

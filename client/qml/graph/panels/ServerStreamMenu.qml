import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraPro 1.0
import "../../components"

// The stream setting of every camera of the server now, and whether cameras stream as soon as they open.
PopupMenu {
    id: menu

    property var serverModel: null
    readonly property var info: serverModel ? serverModel.info : null
    readonly property bool autoStartOff: info !== null && info.initialStreamSetting === Camera.NoStream

    // The entries' texts in full, with the submenu arrow.
    width: 250

    PopupMenu {
        objectName: "currentSubmenu"
        title: "Current"

        MenuItem {
            objectName: "streamWithThumbnailItem"
            text: "Stream and display"
            onTriggered: menu.serverModel.userApplyStreamSettingToCameras(Camera.StreamWithThumbnail)
        }
        MenuItem {
            objectName: "streamNoThumbnailItem"
            text: "Stream and no display"
            onTriggered: menu.serverModel.userApplyStreamSettingToCameras(Camera.StreamNoThumbail)
        }
        MenuItem {
            objectName: "noStreamItem"
            text: "No stream"
            onTriggered: menu.serverModel.userApplyStreamSettingToCameras(Camera.NoStream)
        }
    }
    PopupMenu {
        objectName: "autoStartSubmenu"
        title: "Auto start streaming = " + (menu.autoStartOff ? "Off" : "On")

        ReasonMenuItem {
            objectName: "autoStartOnItem"
            text: "On"
            reason: menu.autoStartOff ? "" : "This is the current setting"
            onTriggered: menu.info.initialStreamSetting = Camera.StreamWithThumbnail
        }
        ReasonMenuItem {
            objectName: "autoStartOffItem"
            text: "Off"
            reason: menu.autoStartOff ? "This is the current setting" : ""
            onTriggered: menu.info.initialStreamSetting = Camera.NoStream
        }
    }
}

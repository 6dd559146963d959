import QtQuick 2.15
import QtQuick.Controls 2.15
import "../components"

// The right-click menu of a live thumbnail: selection, full screen, zoom reset, moving the camera to
// another display group, and the camera's display and restart menus. One per grid, opened for a cell.
PopupMenu {
    id: menu

    property var grid: null
    property var camera: null
    property var painter: null
    readonly property bool cameraOpen: camera ? camera.status.isOpen : false
    readonly property var displayGroups: lumoraBackEnd.serverlist.displayGroups
    readonly property string notOpenReason: cameraOpen ? "" : qsTr("The camera is not open")

    width: 240

    ReasonMenuItem {
        objectName: "selectItem"
        text: qsTr("Select")
        reason: menu.notOpenReason !== "" ? menu.notOpenReason
              : menu.painter && menu.painter.isSelected ? qsTr("This camera is selected") : ""
        onTriggered: lumoraBackEnd.selectedCamera.camera = menu.camera
    }
    ReasonMenuItem {
        objectName: "fullScreenItem"
        text: qsTr("Full Screen + Select")
        reason: menu.notOpenReason !== "" ? menu.notOpenReason
              : !menu.grid || menu.grid.fullScreenedCam ? qsTr("A camera is shown full screen") : ""
        onTriggered: {
            var camera = menu.camera
            lumoraBackEnd.selectedCamera.camera = camera
            menu.grid.fullScreenedCam = camera
        }
    }
    ReasonMenuItem {
        objectName: "showGroupItem"
        text: qsTr("Show group")
        reason: !!menu.grid && !!menu.grid.fullScreenedCam ? "" : qsTr("The whole group is shown")
        onTriggered: menu.grid.fullScreenedCam = null
    }
    MenuItem {
        objectName: "resetZoomItem"
        text: qsTr("Reset zoom level")
        onTriggered: {
            if (menu.painter)
                menu.painter.clearZoomRegion()
        }
    }
    MenuSeparator {}
    Menu {
        id: groupMenu
        objectName: "displayGroupMenu"
        title: qsTr("Display Group")

        Instantiator {
            model: menu.displayGroups ? menu.displayGroups.groups : null
            delegate: ReasonMenuItem {
                readonly property var group: model ? model.itemData : null
                text: group ? group.groupName : ""
                // Bindings run once more while a removed group's item goes away.
                reason: {
                    var grid = menu ? menu.grid : null
                    return !!grid && !!group && group !== grid.displayGroup ? "" : qsTr("The camera is in this group")
                }
                onTriggered: menu.displayGroups.addToGroup(group, menu.camera)
            }
            onObjectAdded: groupMenu.insertItem(index, object)
            onObjectRemoved: groupMenu.removeItem(object)
        }
    }
    CameraStreamSettingsMenu {
        objectName: "displaySettingMenu"
        title: qsTr("Display setting")
        cameraModel: menu.camera
    }
    CameraRestartMenu {
        objectName: "restartOptionsMenu"
        title: qsTr("Restart options")
        cameraModel: menu.camera
    }
}

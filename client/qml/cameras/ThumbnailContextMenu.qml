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

    width: 240

    MenuItem {
        objectName: "selectItem"
        text: qsTr("Select")
        enabled: menu.cameraOpen && !(menu.painter && menu.painter.isSelected)
        onTriggered: lumoraBackEnd.selectedCamera.camera = menu.camera
    }
    MenuItem {
        objectName: "fullScreenItem"
        text: qsTr("Full Screen + Select")
        enabled: menu.cameraOpen && !!menu.grid && !menu.grid.fullScreenedCam
        onTriggered: {
            var camera = menu.camera
            lumoraBackEnd.selectedCamera.camera = camera
            menu.grid.fullScreenedCam = camera
        }
    }
    MenuItem {
        objectName: "showGroupItem"
        text: qsTr("Show group")
        enabled: !!menu.grid && !!menu.grid.fullScreenedCam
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
            delegate: MenuItem {
                readonly property var group: model ? model.itemData : null
                text: group ? group.groupName : ""
                // Bindings run once more while a removed group's item goes away.
                enabled: {
                    var grid = menu ? menu.grid : null
                    return !!grid && !!group && group !== grid.displayGroup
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

import QtQuick 2.15
import QtQuick.Controls 2.15
import Qt.labs.platform 1.1 as Platform
import "../../components"

// The server's storage: RAM disks, deleting every camera's takes, new disk groups and RTMP endpoints, and
// GPU plug-ins uploaded from a file of the operator's.
PopupMenu {
    id: menu

    property var serverModel: null
    readonly property var info: serverModel ? serverModel.info : null
    readonly property bool connected: serverModel !== null && serverModel.status.isConnected
    property alias ramDiskMenu: ramDiskMenu
    property alias ramDiskForm: ramDiskForm

    signal confirm(string title, string question, var action)

    PopupMenu {
        id: ramDiskMenu
        objectName: "ramDiskSubmenu"
        title: "Create ram disk"
        enabled: menu.connected
        // As wide as the form: a menu is otherwise only as wide as its background.
        width: ramDiskForm.implicitWidth + leftPadding + rightPadding

        ServerRamDiskForm {
            id: ramDiskForm
            objectName: "ramDiskForm"
            serverModel: menu.serverModel
            onCreated: {
                ramDiskMenu.close()
                menu.close()
            }
        }
    }
    ReasonMenuItem {
        objectName: "deleteAllTakesItem"
        text: "Delete All Cameras Takes"
        reason: menu.connected ? "" : "The server is not connected"
        onTriggered: {
            var server = menu.serverModel
            menu.confirm("Delete all cameras takes directories",
                         "<b>Are you sure you want to delete all the cameras takes directories for all drives? "
                         + "All captures will be marked deleted in the project tab!</b>",
                         function () { server.userDeleteAllCamerasTakes(lumoraBackEnd.recordDatabase) })
        }
    }
    MenuItem {
        objectName: "createGroupItem"
        text: "Create Drive Group"
        onTriggered: menu.serverModel.userAddStorageGroupToSystem()
    }
    MenuItem {
        objectName: "createRtmpItem"
        text: "Create RTMP Endpoint"
        onTriggered: menu.serverModel.userAddRtmpEndpointToSystem()
    }
    MenuItem {
        objectName: "uploadPluginItem"
        text: "Upload CUDA Plugin"
        onTriggered: menu.pluginDialog.open()
    }

    property Platform.FileDialog pluginDialog: Platform.FileDialog {
        title: menu.info ? "Choose plugin to upload to %1:%2".arg(menu.info.ip).arg(menu.info.port) : ""
        fileMode: Platform.FileDialog.OpenFile
        nameFilters: menu.info && menu.info.isUnix ? ["Shared Library Files: *.so (*.so)", "All Files (*)"]
                                                   : ["DLL Files: *.dll (*.dll)", "All Files (*)"]
        folder: Platform.StandardPaths.writableLocation(Platform.StandardPaths.HomeLocation)
        onAccepted: {
            menu.serverModel.userUploadPlugin(file)
            // The next plug-in is looked for where this one was.
            folder = String(file).replace(/\/[^\/]*$/, "")
        }
    }
}

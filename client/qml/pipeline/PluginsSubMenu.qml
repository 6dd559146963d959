import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml 2.15
import LumoraPro 1.0
import "../components"

// The plug-ins of a server, for a task on its CPU (no GPU) or on one of its GPUs. A plug-in the server
// could not load, or one built for another plug-in interface, is listed with its reason and adds nothing.
Menu {
    id: menu

    property var serverModel: null
    property var gpuDevice: null

    objectName: "pluginsMenu"
    title: qsTr("Plugins")

    Instantiator {
        model: menu.serverModel ? menu.serverModel.plugins : null

        // Guarded: a new plug-in list replaces the rows while the menu that holds them is going.
        delegate: MenuItem {
            property var plugin: itemData
            readonly property bool available: !!plugin && plugin.isAvailable

            objectName: "pluginItem"
            text: plugin ? plugin.name : ""
            icon.source: available || !plugin ? "" : "qrc:/resources/images/error_outline_red_36dp.svg"
            icon.color: "transparent"
            ToolTip.visible: hovered
            ToolTip.text: !plugin ? ""
                          : available ? plugin.name
                          : !plugin.isLoaded ? qsTr("%1: plugin failed to load! Check the server log messages").arg(plugin.name)
                          : qsTr("%1: Incompatible plugin API version (%2)").arg(plugin.name).arg(plugin.apiVersion)
            onTriggered: {
                if (!available)
                    return
                if (menu.gpuDevice)
                    lumoraBackEnd.pipeline.userAddProcessingTask(ProcessingTask.Plugin, plugin, menu.serverModel, menu.gpuDevice)
                else
                    lumoraBackEnd.pipeline.userAddProcessingTask(ProcessingTask.Plugin, plugin, menu.serverModel)
            }
        }
        onObjectAdded: menu.insertItem(index, object)
        onObjectRemoved: menu.removeItem(object)
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml 2.15
import LumoraPro 1.0
import "../components"

// The kinds of task the operator can add, per server: on its CPU, or on one of its GPUs. Built once; it
// destroys itself when the servers, their GPUs or their plug-ins change, and whoever shows it makes a new
// one for the next press.
Menu {
    id: menu

    readonly property var serverList: lumoraBackEnd.serverlist

    objectName: "addProcessingTaskMenu"
    width: 220

    Connections {
        target: menu.serverList
        function onServersChanged() { menu.destroy() }
        function onCudaDeviceRemovedFromSystem() { menu.destroy() }
        function onPluginsChanged() { menu.destroy() }
    }

    Instantiator {
        model: menu.serverList.servers

        delegate: Menu {
            id: serverMenu

            property var server: itemData

            objectName: "serverTaskMenu"
            title: qsTr("Server %1:%2").arg(server.info.ip).arg(server.info.port)
            width: 215

            Menu {
                objectName: "cpuTaskMenu"
                title: qsTr("CPU")
                width: 130

                // Not offered by the pipeline yet: the item is there and does nothing.
                MenuItem { text: qsTr("Image Display") }
                MenuItem {
                    text: qsTr("Compression")
                    onTriggered: lumoraBackEnd.pipeline.userAddProcessingTask(ProcessingTask.Compression, null, serverMenu.server)
                }
                MenuItem {
                    text: qsTr("RTMP Endpoint")
                    onTriggered: lumoraBackEnd.pipeline.userAddProcessingTask(ProcessingTask.Rtmp, null, serverMenu.server)
                }
                PluginsSubMenu { serverModel: serverMenu.server }
            }

            Instantiator {
                model: serverMenu.server.cudaDevices

                delegate: Menu {
                    id: gpuMenu

                    property var gpu: itemData

                    objectName: "gpuTaskMenu"
                    title: qsTr("GPU %1 [%2]").arg(gpu.name).arg(gpu.id)
                    width: 130

                    MenuItem {
                        text: qsTr("Compression")
                        onTriggered: lumoraBackEnd.pipeline.userAddProcessingTask(ProcessingTask.Compression, null,
                                                                                  serverMenu.server, gpuMenu.gpu)
                    }
                    PluginsSubMenu {
                        serverModel: serverMenu.server
                        gpuDevice: gpuMenu.gpu
                    }
                }
                // After the CPU menu.
                onObjectAdded: serverMenu.insertMenu(index + 1, object)
                onObjectRemoved: serverMenu.removeMenu(object)
            }
        }
        onObjectAdded: menu.insertMenu(index, object)
        onObjectRemoved: menu.removeMenu(object)
    }
}

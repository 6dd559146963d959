import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../components"

// Where a task runs: its server and, for the tasks that need one, the GPU of that server it uses. A task
// moved to another server has no GPU until one of the new server's is chosen.
ColumnLayout {
    id: view

    required property var taskModel
    required property bool displayGpuSetting
    readonly property var servers: lumoraBackEnd.serverlist.servers
    readonly property var taskServer: taskModel ? taskModel.server : null
    readonly property var taskGpu: taskModel ? taskModel.gpuDevice : null

    function serverText(server) {
        return server ? "%1:%2".arg(server.info.ip).arg(server.info.port) : ""
    }
    function gpuText(gpu) {
        return gpu ? "%1 [%2]".arg(gpu.name).arg(gpu.id) : ""
    }
    function serverIndex() {
        if (!taskServer)
            return -1
        for (var i = 0; i < servers.length; ++i) {
            var server = servers.at(i)
            if (server.info.ip === taskServer.info.ip && server.info.port === taskServer.info.port)
                return i
        }
        return -1
    }
    function gpuIndex() {
        if (!taskServer || !taskGpu)
            return -1
        var gpus = taskServer.cudaDevices
        for (var i = 0; i < gpus.length; ++i) {
            if (gpus.at(i).id === taskGpu.id)
                return i
        }
        return -1
    }

    spacing: 4

    Connections {
        target: view.taskModel
        function onServerChanged() { view.taskModel.gpuDevice = null }
    }

    Label {
        text: qsTr("Target Settings")
        font.bold: true
        color: Style.textcolor
    }

    RowLayout {
        Layout.fillWidth: true

        Label {
            text: qsTr("Server")
            color: Style.textcolor
            Layout.preferredWidth: 80
            ToolTip.visible: serverHover.containsMouse
            ToolTip.text: qsTr("The server it belongs to")
            MouseArea { id: serverHover; anchors.fill: parent; hoverEnabled: true }
        }
        ComboBox {
            id: serverBox
            objectName: "serverCombo"
            Layout.fillWidth: true
            model: view.servers
            currentIndex: view.serverIndex()
            displayText: view.serverText(view.taskServer)
            delegate: ItemDelegate {
                width: serverBox.width
                text: view.serverText(itemData)
                highlighted: serverBox.highlightedIndex === index
            }
            onActivated: {
                view.taskModel.server = index >= 0 ? view.servers.at(index) : null
                currentIndex = Qt.binding(view.serverIndex)
            }
        }
    }

    RowLayout {
        objectName: "gpuRow"
        Layout.fillWidth: true
        visible: view.displayGpuSetting

        Label {
            text: qsTr("Host GPU")
            color: Style.textcolor
            Layout.preferredWidth: 80
            ToolTip.visible: gpuHover.containsMouse
            ToolTip.text: qsTr("The host GPU to be used as a context for this task")
            MouseArea { id: gpuHover; anchors.fill: parent; hoverEnabled: true }
        }
        ComboBox {
            id: gpuBox
            objectName: "gpuCombo"
            Layout.fillWidth: true
            model: view.taskServer ? view.taskServer.cudaDevices : null
            currentIndex: view.gpuIndex()
            displayText: view.gpuText(view.taskGpu)
            delegate: ItemDelegate {
                width: gpuBox.width
                text: view.gpuText(itemData)
                highlighted: gpuBox.highlightedIndex === index
            }
            onActivated: {
                view.taskModel.gpuDevice = index >= 0 ? view.taskServer.cudaDevices.at(index) : null
                currentIndex = Qt.binding(view.gpuIndex)
            }
        }
    }
}

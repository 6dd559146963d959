import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "qrc:/qml/graph"

// The Graph page on the real server: selecting an adapter, a disk, a disk group or an RTMP endpoint node
// shows that node's panel in the side bar.
Item {
    id: sceneRoot

    width: 1280
    height: 800

    GraphView {
        id: page
        anchors.fill: parent
    }

    DeviceTestCase {
        name: "Sidebar"
        scene: sceneRoot

        function graph() { return findChild(page, "systemGraph") }
        function nodeOf(kind, property, model) {
            var nodes = graph().nodes
            for (var i = 0; i < nodes.length; ++i) {
                var node = nodes.at(i)
                if (node.kind === kind && node[property] === model)
                    return node
            }
            return null
        }
        // The one entry of the selected-node list, once its panel is loaded.
        function loadedPanel() {
            var list = findChild(page, "selectedNodeList")
            var loader = findChild(list, "panelLoader")
            return loader && loader.status === Loader.Ready ? loader.item : null
        }

        function test_panels_data() {
            return [
                { tag: "adapter", kind: GraphCommon.Nic, property: "interfaceModel", shot: "adapter-node-panel.png",
                  model: function () { return server.interfaces.at(0) },
                  title: function (nic) { return nic.name },
                  field: function (panel, nic) {
                      return findChild(panel.infoLines, "macLine").text === "<b>MAC address:</b> " + nic.macAddress
                  } },
                { tag: "disk", kind: GraphCommon.Storage, property: "storageModel", shot: "disk-node-panel.png",
                  model: function () { return systemDisk() },
                  title: function (disk) { return disk.deviceName },
                  field: function (panel, disk) {
                      return findChild(panel.infoLines, "mountPointLine").text === "<b>Mount point:</b> " + disk.mountPoint
                  } },
                { tag: "group", kind: GraphCommon.StorageGroup, property: "storageGroupModel",
                  shot: "group-node-panel.png",
                  model: function () { return server.storageDeviceGroupList.getByGroupName("Four") },
                  title: function (group) { return group.groupName },
                  field: function (panel, group) {
                      return findChild(panel.infoLines, "imageDirLine").text
                             === "<b>Image base directory:</b> " + group.imageAbsoluteDir
                  } },
                { tag: "RTMP endpoint", kind: GraphCommon.RtmpEndpoint, property: "rtmpModel",
                  shot: "rtmp-node-panel.png",
                  model: function () { return recordingDevice("RTMP Endpoint") },
                  title: function (endpoint) { return endpoint.name },
                  field: function (panel, endpoint) { return panel.urlField.text === endpoint.url } }
            ]
        }
        function test_panels(data) {
            var model = data.model()
            verify(model !== null)
            var node = null
            tryVerify(function () { node = nodeOf(data.kind, data.property, model); return node !== null }, 10000)
            graph().clearSelection()
            graph().setNodeSelected(node, true)
            var panel = null
            tryVerify(function () { panel = loadedPanel(); return panel !== null }, 5000)
            compare(panel.header.title, data.title(model))
            verify(!panel.header.titleItem.truncated, "the name is cut: " + panel.header.titleItem.width)
            verify(data.field(panel, model), data.tag + " field")
            shot(data.shot)
            graph().clearSelection()
        }
    }
}

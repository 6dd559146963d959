import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "qrc:/qml/components"
import "qrc:/qml/graph/panels"

// The RTMP panel on the real server's endpoints "RTMP Endpoint" and "RTMP Endpoint 1".
DeviceScene {
    id: sceneRoot

    property var endpoint: null

    RtmpEndpointContextMenu {
        id: panel
        x: 8
        y: 8
        width: 384
        rtmpModel: sceneRoot.endpoint
        serverModel: testServer
    }

    DeviceTestCase {
        name: "RtmpPanel"
        scene: sceneRoot
        popups: [panel.namePopup, panel.removeDialog]

        function init() { sceneRoot.endpoint = recordingDevice("RTMP Endpoint") }

        function test_rename_data() {
            return [
                { tag: "another endpoint's name", text: "RTMP Endpoint 1", applied: false },
                { tag: "its own name", text: "RTMP Endpoint", applied: true },
                { tag: "a new name", text: "Studio", applied: true },
                { tag: "no name", text: "", applied: false }
            ]
        }
        function test_rename(data) {
            var endpoint = sceneRoot.endpoint
            verify(endpoint !== null)
            compare(panel.header.title, "RTMP Endpoint")
            clickOpens(panel.nameButton, panel.namePopup)
            var field = panel.namePopup.field
            compare(field.text, "RTMP Endpoint")
            field.text = data.text
            verify(isColor(field.color, data.applied ? Style.acceptColor : Style.errorColor), "colour " + field.color)
            keyClick(Qt.Key_Return)
            compare(endpoint.name, data.applied ? data.text : "RTMP Endpoint")
            compare(panel.header.title, endpoint.name)
            endpoint.name = "RTMP Endpoint"
        }

        function test_url() {
            var endpoint = sceneRoot.endpoint
            compare(panel.urlField.text, endpoint.url)
            panel.urlField.forceActiveFocus()
            var url = "rtmp://127.0.0.1/live/cam"
            panel.urlField.text = url
            keyClick(Qt.Key_Return)
            compare(endpoint.url, url)
            shot("rtmp-panel.png")
        }

        function test_remove() {
            var endpoints = server.rtmpEndpoints
            var count = endpoints.length
            server.userAddRtmpEndpointToSystem()
            compare(endpoints.length, count + 1)
            var added = endpoints.at(count)
            var name = added.name
            sceneRoot.endpoint = added
            clickOpens(panel.removeButton, panel.removeDialog)
            compare(panel.removeDialog.title, "Are you sure you want to remove RTMP device " + name + " from the system?")
            answer(panel.removeDialog, false)
            verify(server.isRtmpNameExist(name))
            clickOpens(panel.removeButton, panel.removeDialog)
            answer(panel.removeDialog, true)
            tryCompare(endpoints, "length", count)
            verify(!server.isRtmpNameExist(name))
            verify(recordingDevice(name) === null)
        }
    }
}

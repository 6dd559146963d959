import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15

// Removing the server from its own panel, after the other tests: the panel's dialog outlives the server it
// removed.
ServerPanelScene {
    id: sceneRoot

    TestCase {
        name: "ServerRemoval"
        when: windowShown

        readonly property var panel: sceneRoot.panel

        function test_removeAfterConfirmation() {
            verify(testRigFailure === "", testRigFailure)
            var servers = lumoraBackEnd.serverlist.servers
            var count = servers.length
            var address = testServer.info.ip + ":" + testServer.info.port

            mouseClick(panel.removeButton)
            tryCompare(panel.confirmDialog, "opened", true)
            compare(panel.confirmDialog.title, "Remove server " + address)
            compare(panel.confirmDialog.question, "Are you sure you want to remove server " + address
                    + " from LumoraPro? You can always add it back again.")
            panel.confirmDialog.reject()
            tryCompare(panel.confirmDialog, "visible", false)
            compare(servers.length, count)

            mouseClick(panel.removeButton)
            tryCompare(panel.confirmDialog, "opened", true)
            panel.confirmDialog.accept()
            tryCompare(servers, "length", count - 1)
            tryVerify(function () { return panel.serverModel === null }, 5000)
        }
    }
}

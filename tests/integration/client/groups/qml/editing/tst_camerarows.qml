import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import ".."

// The camera row and the camera menus in states the simulated cameras do not reach (PTP trigger, frame
// losses, a pending reopen, recording, a firmware update), on a stand-in camera.
GroupViewsScene {
    id: sceneRoot

    GroupsTestCase {
        name: "CameraRows"
        scene: sceneRoot
        when: windowShown

        function test_row_and_menus_in_states_the_simulator_does_not_reach_data() {
            return [
                { tag: "PTP while streaming", ptp: true, visible: ["ptpLetter"] },
                { tag: "PTP while not streaming", ptp: true, streaming: false, visible: [],
                  state: "videocam_filled_white_36dp.svg" },
                { tag: "dropped frames", drops: 3, visible: ["droppedFramesIcon"] },
                { tag: "missed saves", missed: 1, visible: ["missedSaveIcon"] },
                { tag: "reopen pending", reopen: true, visible: ["reopenButton"], reopenEnabled: true },
                { tag: "reopen pending while updating", reopen: true, updating: true, visible: ["reopenButton"],
                  reopenEnabled: false, state: "hourglass_empty_white_36dp.svg", menus: false },
                { tag: "recording", recording: true, visible: [], state: "radio_button_checked_red_36dp.svg",
                  menus: false, noStream: false }
            ]
        }
        function test_row_and_menus_in_states_the_simulator_does_not_reach(data) {
            var camera = createTemporaryObject(cameraStub, root)
            camera.isPtpTriggered = data.ptp === true
            camera.status.isStreaming = data.streaming !== false
            camera.status.dropFramesCount = data.drops || 0
            camera.status.missedSaveCount = data.missed || 0
            camera.status.reopenRequired = data.reopen === true
            camera.status.isUpdating = data.updating === true
            camera.status.isRecordingActive = data.recording === true
            verboseRow.cameraModel = camera
            var names = ["ptpLetter", "droppedFramesIcon", "missedSaveIcon", "reopenButton"]
            for (var i = 0; i < names.length; ++i)
                compare(findChild(verboseRow, names[i]).visible, data.visible.indexOf(names[i]) >= 0, names[i])
            compare(findChild(verboseRow, "stateIcon").source.toString(),
                    images + (data.state || "videocam_filled_green_36dp.svg"))
            if (data.reopen) {
                var button = findChild(verboseRow, "reopenButton")
                compare(button.enabled, data.reopenEnabled)
                mouseClick(button)
                compare(camera.restarts, data.reopenEnabled ? 1 : 0)
            }
            restartMenu.cameraModel = camera
            streamMenu.cameraModel = camera
            // The menu opens also then, so its greyed entries can say why.
            verify(restartMenu.enabled)
            compare(findChild(restartMenu, "forceRebootItem").reason,
                    data.recording ? "The camera is recording"
                                   : data.updating ? "The camera is updating its firmware" : "")
            compare(findChild(restartMenu, "forceRebootItem").enabled, data.menus !== false)
            compare(findChild(restartMenu, "openCloseItem").text, "Close")
            compare(findChild(streamMenu, "noStreamItem").enabled, data.noStream !== false)
            if (data.recording)
                compare(findChild(streamMenu, "noStreamItem").reason, "The camera is recording")
            compare(findChild(streamMenu, "streamWithThumbnailItem").reason, "This is the current setting")
            verboseRow.cameraModel = null
            restartMenu.cameraModel = null
            streamMenu.cameraModel = null
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import ".."

// The camera rows and the camera, group and all-groups menus acting on the real server's streaming cameras.
GroupViewsScene {
    id: sceneRoot

    GroupsTestCase {
        name: "CameraMenus"
        scene: sceneRoot
        when: windowShown

        function test_group_cameras_menu_closes_and_opens_the_group() {
            var header = groupArea(1).header
            var camerasMenu = findChild(header.groupMenu, "camerasMenu")
            openMenu(header.groupMenu)
            openSubmenu(header.groupMenu, camerasMenu)
            mouseClick(findChild(camerasMenu, "closeAllItem"))
            tryCompare(header.confirmation, "opened", true)
            compare(header.confirmation.question, "Are you sure you want to close all cameras in group Second?")
            header.confirmation.accept()
            tryVerify(function() { return !cameras[2].status.isOpenedOrOpening && !cameras[3].status.isOpenedOrOpening },
                      stateTimeout)
            verify(cameras[0].status.isStreaming && cameras[1].status.isStreaming)

            openMenu(header.groupMenu)
            openSubmenu(header.groupMenu, camerasMenu)
            mouseClick(findChild(camerasMenu, "restartAllItem"))
            tryCompare(header.confirmation, "opened", true)
            compare(header.confirmation.question, "Are you sure you want to restart all cameras on  Second?")
            header.confirmation.reject()

            openMenu(header.groupMenu)
            openSubmenu(header.groupMenu, camerasMenu)
            mouseClick(findChild(camerasMenu, "openAllItem"))
            tryVerify(function() { return cameras[2].status.isStreaming && cameras[3].status.isStreaming }, stateTimeout)

            var streamMenu = findChild(header.groupMenu, "groupStreamSettingMenu")
            openMenu(header.groupMenu)
            openSubmenu(header.groupMenu, streamMenu)
            mouseClick(findChild(streamMenu, "groupNoStreamItem"))
            tryVerify(function() { return cameras[2].streamSetting === Camera.NoStream
                                          && cameras[3].streamSetting === Camera.NoStream }, stateTimeout)
            compare(cameras[0].streamSetting, Camera.StreamWithThumbnail)
            openMenu(header.groupMenu)
            openSubmenu(header.groupMenu, streamMenu)
            mouseClick(findChild(streamMenu, "groupStreamWithThumbnailItem"))
            tryVerify(function() { return cameras[2].status.isStreaming && cameras[3].status.isStreaming }, stateTimeout)
        }

        function test_all_groups_menu_on_every_camera() {
            var controls = panel.controls
            var menu = controls.allGroupsMenu
            var streamAll = findChild(menu, "allStreamSettingMenu")
            var all = function(check) { return cameras.every(check) }
            openMenu(menu)
            openSubmenu(menu, streamAll)
            mouseClick(findChild(streamAll, "allNoStreamItem"))
            tryVerify(function() { return all(function(c) { return c.streamSetting === Camera.NoStream
                                                                   && c.status.isOpen && !c.status.isStreaming }) },
                      stateTimeout)

            openMenu(menu)
            mouseClick(findChild(menu, "closeAllCamerasItem"))
            tryCompare(controls.confirmation, "opened", true)
            compare(controls.confirmation.question, "Are you sure you want to close all cameras?")
            controls.confirmation.accept()
            tryVerify(function() { return all(function(c) { return !c.status.isOpenedOrOpening }) }, stateTimeout)

            openMenu(menu)
            mouseClick(findChild(menu, "restartAllCamerasItem"))
            tryCompare(controls.confirmation, "opened", true)
            compare(controls.confirmation.question, "Are you sure you want to restart all cameras?")
            controls.confirmation.reject()

            openMenu(menu)
            mouseClick(findChild(menu, "openAllCamerasItem"))
            tryVerify(function() { return all(function(c) { return c.status.isOpen }) }, stateTimeout)
            openMenu(menu)
            openSubmenu(menu, streamAll)
            waitForRendering(panel)
            grabImage(root).save(testOutputDir + "/groups-all-groups-menu.png")
            mouseClick(findChild(streamAll, "allStreamWithThumbnailItem"))
            tryVerify(function() { return all(function(c) { return c.status.isStreaming }) }, stateTimeout)
        }

        // While a take records, the questions of "Close all cameras" say that the recordings end there and
        // stay in the take; the restart's question does not (a recording camera is not restarted).
        function test_close_questions_during_a_take() {
            var note = "\n\nA take is recording. The recordings of these cameras end now and are kept in the "
                       + "take, with the frames saved until then."
            var header = groupArea(1).header
            var camerasMenu = findChild(header.groupMenu, "camerasMenu")
            var controls = panel.controls
            header.confirmation.takeRecording = true
            controls.confirmation.takeRecording = true

            openMenu(header.groupMenu)
            openSubmenu(header.groupMenu, camerasMenu)
            mouseClick(findChild(camerasMenu, "closeAllItem"))
            tryCompare(header.confirmation, "opened", true)
            compare(header.confirmation.question, "Are you sure you want to close all cameras in group Second?" + note)
            waitForRendering(panel)
            grabImage(root).save(testOutputDir + "/groups-close-during-take.png")
            header.confirmation.reject()
            tryCompare(header.confirmation, "visible", false)

            openMenu(controls.allGroupsMenu)
            mouseClick(findChild(controls.allGroupsMenu, "closeAllCamerasItem"))
            tryCompare(controls.confirmation, "opened", true)
            compare(controls.confirmation.question, "Are you sure you want to close all cameras?" + note)
            controls.confirmation.reject()
            tryCompare(controls.confirmation, "visible", false)

            openMenu(controls.allGroupsMenu)
            mouseClick(findChild(controls.allGroupsMenu, "restartAllCamerasItem"))
            tryCompare(controls.confirmation, "opened", true)
            compare(controls.confirmation.question, "Are you sure you want to restart all cameras?")
            controls.confirmation.reject()
            tryCompare(controls.confirmation, "visible", false)

            header.confirmation.takeRecording = false
            controls.confirmation.takeRecording = false
        }

        function test_info_row_and_stream_menu_on_a_real_camera() {
            var camera = cameras[0]
            var infoRow = findChild(row(0, 0).content, "infoRow")
            var icon = function(name) { return findChild(infoRow, name).source.toString() }
            compare(icon("stateIcon"), images + "videocam_filled_green_36dp.svg")
            compare(icon("streamSettingIcon"), images + "smart_display_white_36dp.svg")
            var name = camera.info.screenName + (camera.info.modelName !== "" ? " (" + camera.info.modelName + ")" : "")
            compare(findChild(infoRow, "cameraName").text, name)
            verify(!findChild(infoRow, "droppedFramesIcon").visible)
            verify(!findChild(infoRow, "reopenButton").visible)
            verify(!findChild(infoRow, "ptpLetter").visible)

            verboseRow.cameraModel = camera
            camera.info.displayName = "Left"
            compare(findChild(verboseRow, "cameraName").text, camera.info.serialNumber + " [Left]"
                    + (camera.info.modelName !== "" ? " (" + camera.info.modelName + ")" : ""))
            compare(findChild(infoRow, "cameraName").text.indexOf("Left"), 0)
            camera.info.displayName = ""

            streamMenu.cameraModel = camera
            openMenu(streamMenu)
            verify(!findChild(streamMenu, "streamWithThumbnailItem").enabled)
            verify(findChild(streamMenu, "noStreamItem").enabled)
            mouseClick(findChild(streamMenu, "noStreamItem"))
            tryCompare(camera, "streamSetting", Camera.NoStream, stateTimeout)
            tryVerify(function() { return camera.status.isOpen && !camera.status.isStreaming }, stateTimeout)
            tryCompare(findChild(infoRow, "stateIcon"), "source", images + "videocam_filled_white_36dp.svg")
            compare(icon("streamSettingIcon"), images + "stop_circle_white_36dp.svg")

            openMenu(streamMenu)
            verify(!findChild(streamMenu, "noStreamItem").enabled)
            mouseClick(findChild(streamMenu, "streamWithThumbnailItem"))
            tryVerify(function() { return camera.status.isStreaming }, stateTimeout)
            tryCompare(findChild(infoRow, "stateIcon"), "source", images + "videocam_filled_green_36dp.svg")
            compare(icon("streamSettingIcon"), images + "smart_display_white_36dp.svg")
        }

        function test_restart_menu_closes_and_opens_a_real_camera() {
            var camera = cameras[3]
            var infoRow = findChild(row(1, 1).content, "infoRow")
            restartMenu.cameraModel = null
            verify(!findChild(restartMenu, "forceRebootItem").enabled)
            compare(findChild(restartMenu, "forceRebootItem").reason, "No camera")
            restartMenu.cameraModel = camera
            verify(findChild(restartMenu, "forceRebootItem").enabled)
            openMenu(restartMenu)
            var openClose = findChild(restartMenu, "openCloseItem")
            compare(openClose.text, "Close")
            verify(findChild(restartMenu, "restartItem").enabled)
            mouseClick(openClose)
            tryVerify(function() { return !camera.status.isOpenedOrOpening }, stateTimeout)
            tryCompare(findChild(infoRow, "stateIcon"), "source", images + "videocam_white_36dp.svg")

            openMenu(restartMenu)
            compare(openClose.text, "Open")
            verify(!findChild(restartMenu, "restartItem").enabled)
            compare(findChild(restartMenu, "restartItem").reason, "The camera is not open")
            verify(findChild(restartMenu, "forceRebootItem").enabled)
            mouseClick(openClose)
            tryVerify(function() { return camera.status.isStreaming }, stateTimeout)
            tryCompare(findChild(infoRow, "stateIcon"), "source", images + "videocam_filled_green_36dp.svg")
        }
    }
}

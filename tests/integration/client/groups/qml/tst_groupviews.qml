import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/resources/qmls/livestream"
import "qrc:/resources/qmls/devices"

// The groups panel over the real server's four cameras, split into two groups: locking, adding and
// deleting groups, dragging rows, selecting by click, and the camera rows and menus on real cameras.
Item {
    id: root
    width: 720
    height: 640

    readonly property var displayGroups: lumoraBackEnd.serverlist.displayGroups
    readonly property var config: lumoraBackEnd.config
    readonly property string images: "qrc:/resources/images/"

    Rectangle {
        anchors.fill: parent
        color: "#061c2e"
    }

    DisplayGroupsView {
        id: panel
        width: 340
        height: root.height
    }

    // The camera menus as the live grid and the parameter panel open them, for one camera at a time.
    Item {
        id: menuAnchor
        x: 360
        y: 40
        width: 340
        height: 30

        CameraInfoRow {
            id: verboseRow
            anchors.fill: parent
            verbose: true
        }
        CameraRestartMenu { id: restartMenu }
        CameraStreamSettingsMenu { id: streamMenu }
    }

    // States a simulated camera does not reach on request (PTP trigger, frame losses, a pending reopen,
    // recording, a firmware update), for the row and the menus.
    Component {
        id: cameraStub
        QtObject {
            property int restarts: 0
            property bool isPtpTriggered: false
            property int streamSetting: Camera.StreamWithThumbnail
            property QtObject info: QtObject {
                property string serialNumber: "21000999"
                property string screenName: "21000999"
                property string displayName: ""
                property string modelName: ""
                property bool isDiscovered: true
            }
            property QtObject status: QtObject {
                property int streamingStatus: 2
                property bool isStreaming: true
                property bool isOpen: true
                property bool isOpenedOrOpening: true
                property bool isUpdating: false
                property bool isRecordingActive: false
                property bool isStoppingRecording: false
                property bool reopenRequired: false
                property int dropFramesCount: 0
                property int missedSaveCount: 0
            }
            function userRestart() { restarts += 1 }
        }
    }

    TestCase {
        id: test
        name: "GroupViews"
        when: windowShown

        readonly property var cameras: testCameras

        function group(i) { return displayGroups.groups.data(displayGroups.groups.index(i, 0), 257) }
        function groupArea(i) { return panel.groupView.listView.itemAtIndex(i) }
        function row(g, i) { return groupArea(g).rows.itemAt(i) }
        function serials(g) {
            var list = []
            var model = group(g).cameras
            for (var i = 0; i < model.length; ++i)
                list.push(model.data(model.index(i, 0), 257).info.serialNumber)
            return list
        }
        function serial(c) { return cameras[c].info.serialNumber }

        // Groups "default" (cameras 0, 1) and "Second" (cameras 2, 3), locked, nothing selected, all open.
        function init() {
            verify(testRigFailure === "", testRigFailure)
            while (displayGroups.groups.length > 2)
                displayGroups.removeGroup(group(displayGroups.groups.length - 1))
            if (displayGroups.groups.length < 2)
                displayGroups.addNewGroup("Second")
            displayGroups.renameGroup(group(0), "default")
            displayGroups.renameGroup(group(1), "Second")
            for (var c = 0; c < 4; ++c)
                displayGroups.addToGroup(group(c < 2 ? 0 : 1), cameras[c])
            config.groupsLocked = true
            lumoraBackEnd.selectedCamera.reset()
            for (c = 0; c < 4; ++c) {
                if (cameras[c].streamSetting !== Camera.StreamWithThumbnail)
                    cameras[c].userApplyStreamSetting(Camera.StreamWithThumbnail)
                if (!cameras[c].status.isOpenedOrOpening)
                    cameras[c].userEnable()
            }
            for (c = 0; c < 4; ++c)
                tryVerify(function() { return cameras[c].status.isStreaming }, 20000, "camera " + c + " streams")
            tryVerify(function() { return groupArea(1) !== null && groupArea(1).rows.count === 2 })
            waitForRendering(panel)
        }

        // Every menu closed, and gone from the screen, so that the next test's clicks reach the rows.
        function cleanup() {
            var menus = [restartMenu, streamMenu, panel.controls.addMenu, panel.controls.livestreamMenu,
                         panel.controls.allGroupsMenu]
            for (var g = 0; g < displayGroups.groups.length; ++g) {
                if (groupArea(g))
                    menus.push(groupArea(g).header.groupMenu)
            }
            for (var i = 0; i < menus.length; ++i) {
                menus[i].close()
                tryCompare(menus[i], "visible", false)
            }
        }

        function openMenu(menu) {
            menu.open()
            tryCompare(menu, "opened", true)
        }

        // Press, hold past the 200 ms that start a drag, move in steps to `target`'s centre and release there.
        function dragRow(rowItem, target, targetY) {
            var content = rowItem.content
            var from = content.mapToItem(root, content.width / 2, content.height / 2)
            var to = target.mapToItem(root, target.width / 2, targetY === undefined ? target.height / 2 : targetY)
            mousePress(root, from.x, from.y)
            wait(350)
            var steps = 12
            for (var i = 1; i <= steps; ++i) {
                mouseMove(root, from.x, from.y + (to.y - from.y) * i / steps, -1, Qt.LeftButton)
                wait(16)
            }
            mouseRelease(root, from.x, to.y)
            wait(50)
        }

        function test_lock_guards_editing() {
            var header = groupArea(0).header
            var addButton = findChild(panel.controls, "addGroupButton")
            var lockButton = findChild(panel.controls, "lockButton")
            var deleteItem = findChild(header.groupMenu, "deleteGroupItem")

            verify(!addButton.enabled)
            verify(!header.nameField.enabled)
            verify(!deleteItem.enabled)
            compare(lockButton.icon.source.toString(), images + "lock-white-36dp.svg")
            compare(lockButton.ToolTip.text, "Edit display groups")
            // A held row does not move while locked.
            dragRow(row(0, 0), row(0, 1))
            verify(!row(0, 0).held)
            compare(serials(0), [serial(0), serial(1)])

            mouseClick(lockButton)
            verify(!config.groupsLocked)
            verify(addButton.enabled && header.nameField.enabled && deleteItem.enabled)
            verify(lockButton.highlighted)
            compare(lockButton.icon.source.toString(), images + "lock_open-white-36dp.svg")
            compare(lockButton.ToolTip.text, "Lock display groups")
            mouseClick(lockButton)
            verify(config.groupsLocked)
        }

        function test_single_group_cannot_be_deleted() {
            config.groupsLocked = false
            displayGroups.removeGroup(group(1))
            tryCompare(displayGroups.groups, "length", 1)
            compare(serials(0), [serial(0), serial(1), serial(2), serial(3)])
            verify(!findChild(groupArea(0).header.groupMenu, "deleteGroupItem").enabled)
        }

        function test_delete_group_asks_first() {
            config.groupsLocked = false
            var header = groupArea(1).header
            openMenu(header.groupMenu)
            mouseClick(findChild(header.groupMenu, "deleteGroupItem"))
            tryCompare(header.confirmation, "opened", true)
            compare(header.confirmation.question, "Are you sure you want to delete group Second?")
            header.confirmation.reject()
            compare(displayGroups.groups.length, 2)
            openMenu(header.groupMenu)
            mouseClick(findChild(header.groupMenu, "deleteGroupItem"))
            tryCompare(header.confirmation, "opened", true)
            header.confirmation.accept()
            tryCompare(displayGroups.groups, "length", 1)
            compare(serials(0), [serial(0), serial(1), serial(2), serial(3)])
        }

        function test_add_group_field_data() {
            return [
                { tag: "existing name refused", typed: "Second", shown: "Second", free: false, created: "" },
                { tag: "trailing blanks trimmed", typed: "Third  ", shown: "Third  ", free: true, created: "Third" },
                { tag: "leading blank cannot be typed", typed: " Left", shown: "Left", free: true, created: "Left" },
                { tag: "blanks only", typed: "   ", shown: "", free: true, created: "" },
                { tag: "other characters refused after the first", typed: "a-b.c", shown: "abc", free: true,
                  created: "abc" }
            ]
        }
        function test_add_group_field(data) {
            config.groupsLocked = false
            var field = panel.controls.groupNameField
            mouseClick(findChild(panel.controls, "addGroupButton"))
            tryCompare(panel.controls.addMenu, "opened", true)
            tryCompare(field, "activeFocus", true)
            for (var i = 0; i < data.typed.length; ++i)
                keyClick(data.typed[i])
            compare(field.text, data.shown)
            compare(field.nameFree, data.free)
            compare(Qt.colorEqual(field.color, data.free ? "#4CAF50" : "#F44336"), true)
            keyClick(Qt.Key_Return)
            compare(field.text, "")
            compare(displayGroups.groups.length, data.created === "" ? 2 : 3)
            if (data.created !== "")
                compare(group(2).groupName, data.created)
        }

        function test_rename_group_data() {
            return [
                { tag: "trailing blanks trimmed", typed: "Right  ", name: "Right" },
                { tag: "another group's name gets a suffix", typed: "default", name: "default_cpy" }
            ]
        }
        function test_rename_group(data) {
            config.groupsLocked = false
            var header = groupArea(1).header
            openMenu(header.groupMenu)
            compare(header.nameField.text, "Second")
            header.nameField.forceActiveFocus()
            header.nameField.selectAll()
            for (var i = 0; i < data.typed.length; ++i)
                keyClick(data.typed[i])
            keyClick(Qt.Key_Return)
            compare(group(1).groupName, data.name)
            compare(header.nameField.text, data.name)
        }

        function test_rename_to_nothing_puts_name_back() {
            config.groupsLocked = false
            var header = groupArea(1).header
            openMenu(header.groupMenu)
            header.nameField.forceActiveFocus()
            header.nameField.selectAll()
            keyClick(Qt.Key_Backspace)
            compare(header.nameField.text, "")
            header.nameField.accepted()
            compare(group(1).groupName, "Second")
            compare(header.nameField.text, "Second")
        }

        function test_drag_rows_data() {
            return [
                // Onto its own group's header: the group's drop area takes it and leaves the group alone.
                { tag: "own group", group: 0, rowIndex: 0, target: "header0", first: [0, 1], second: [2, 3] },
                { tag: "reorder within the group", group: 0, rowIndex: 0, target: "row01", first: [1, 0],
                  second: [2, 3] },
                { tag: "onto another group", group: 0, rowIndex: 0, target: "header1", first: [1],
                  second: [2, 3, 0] },
                { tag: "up from the second group", group: 1, rowIndex: 1, target: "header0", first: [0, 1, 3],
                  second: [2] }
            ]
        }
        function test_drag_rows(data) {
            config.groupsLocked = false
            var targets = { header0: groupArea(0).header, header1: groupArea(1).header, row01: row(0, 1) }
            // Into the lower half of the row below, past its centre, where the shown order swaps.
            dragRow(row(data.group, data.rowIndex), targets[data.target],
                    data.target === "row01" ? 22 : undefined)
            var expect = function(list) { return list.map(function(c) { return serial(c) }) }
            tryVerify(function() { return serials(0).join(",") === expect(data.first).join(",") }, 2000,
                      "first group " + serials(0))
            compare(serials(1), expect(data.second))
        }

        // The menu item that opens `submenu` inside `menu`, clicked as the operator opens a submenu.
        function openSubmenu(menu, submenu) {
            for (var i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i).subMenu === submenu)
                    mouseClick(menu.itemAt(i))
            }
            tryCompare(submenu, "opened", true)
        }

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
                      20000)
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
            tryVerify(function() { return cameras[2].status.isStreaming && cameras[3].status.isStreaming }, 20000)

            var streamMenu = findChild(header.groupMenu, "groupStreamSettingMenu")
            openMenu(header.groupMenu)
            openSubmenu(header.groupMenu, streamMenu)
            mouseClick(findChild(streamMenu, "groupNoStreamItem"))
            tryVerify(function() { return cameras[2].streamSetting === Camera.NoStream
                                          && cameras[3].streamSetting === Camera.NoStream }, 20000)
            compare(cameras[0].streamSetting, Camera.StreamWithThumbnail)
            openMenu(header.groupMenu)
            openSubmenu(header.groupMenu, streamMenu)
            mouseClick(findChild(streamMenu, "groupStreamWithThumbnailItem"))
            tryVerify(function() { return cameras[2].status.isStreaming && cameras[3].status.isStreaming }, 20000)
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
                      20000)

            openMenu(menu)
            mouseClick(findChild(menu, "closeAllCamerasItem"))
            tryCompare(controls.confirmation, "opened", true)
            compare(controls.confirmation.question, "Are you sure you want to close all cameras?")
            controls.confirmation.accept()
            tryVerify(function() { return all(function(c) { return !c.status.isOpenedOrOpening }) }, 20000)

            openMenu(menu)
            mouseClick(findChild(menu, "restartAllCamerasItem"))
            tryCompare(controls.confirmation, "opened", true)
            compare(controls.confirmation.question, "Are you sure you want to restart all cameras?")
            controls.confirmation.reject()

            openMenu(menu)
            mouseClick(findChild(menu, "openAllCamerasItem"))
            tryVerify(function() { return all(function(c) { return c.status.isOpen }) }, 20000)
            openMenu(menu)
            openSubmenu(menu, streamAll)
            waitForRendering(panel)
            grabImage(root).save(testOutputDir + "/groups-all-groups-menu.png")
            mouseClick(findChild(streamAll, "allStreamWithThumbnailItem"))
            tryVerify(function() { return all(function(c) { return c.status.isStreaming }) }, 20000)
        }

        // Only another group is shaded under a dragged row; releasing over its own group changes nothing.
        function test_dragged_row_shades_other_group() {
            config.groupsLocked = false
            var content = row(0, 0).content
            var from = content.mapToItem(root, content.width / 2, content.height / 2)
            var over = groupArea(1).header.mapToItem(root, 60, groupArea(1).header.height / 2)
            mousePress(root, from.x, from.y)
            wait(350)
            for (var i = 1; i <= 12; ++i) {
                mouseMove(root, from.x, from.y + (over.y + 12 - from.y) * i / 12, -1, Qt.LeftButton)
                wait(16)
            }
            tryCompare(groupArea(1), "foreignDrag", true)
            verify(!groupArea(0).foreignDrag)
            waitForRendering(panel)
            var image = grabImage(root)
            image.save(testOutputDir + "/groups-dragging.png")
            // The shading is drawn in the accent colour around the group (its top is under the dragged row).
            var edge = groupArea(1).mapToItem(root, 100, groupArea(1).height - 1)
            verify(Qt.colorEqual(image.pixel(edge.x, edge.y), "#ddea42"), "shaded edge " + image.pixel(edge.x, edge.y))
            for (i = 12; i >= 0; --i) {
                mouseMove(root, from.x, from.y + (over.y + 12 - from.y) * i / 12, -1, Qt.LeftButton)
                wait(16)
            }
            mouseRelease(root, from.x, from.y)
            wait(50)
            compare(serials(0), [serial(0), serial(1)])
            compare(serials(1), [serial(2), serial(3)])
        }

        function test_click_selects_open_cameras_only() {
            var selected = lumoraBackEnd.selectedCamera
            // In either lock state a click selects an open camera.
            mouseClick(row(0, 1).content)
            verify(selected.camera === cameras[1])
            tryCompare(row(0, 1).content.border, "width", 1)
            config.groupsLocked = false
            mouseClick(row(1, 0).content)
            verify(selected.camera === cameras[2])

            cameras[3].userDisable()
            tryVerify(function() { return !cameras[3].status.isOpenedOrOpening }, 20000)
            mouseClick(row(1, 1).content)
            verify(selected.camera === cameras[2])
            cameras[3].userEnable()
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
            tryCompare(camera, "streamSetting", Camera.NoStream, 20000)
            tryVerify(function() { return camera.status.isOpen && !camera.status.isStreaming }, 20000)
            tryCompare(findChild(infoRow, "stateIcon"), "source", images + "videocam_filled_white_36dp.svg")
            compare(icon("streamSettingIcon"), images + "stop_circle_white_36dp.svg")

            openMenu(streamMenu)
            verify(!findChild(streamMenu, "noStreamItem").enabled)
            mouseClick(findChild(streamMenu, "streamWithThumbnailItem"))
            tryVerify(function() { return camera.status.isStreaming }, 20000)
            tryCompare(findChild(infoRow, "stateIcon"), "source", images + "videocam_filled_green_36dp.svg")
            compare(icon("streamSettingIcon"), images + "smart_display_white_36dp.svg")
        }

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
            compare(restartMenu.enabled, data.menus !== false)
            compare(findChild(restartMenu, "forceRebootItem").enabled, data.menus !== false)
            compare(findChild(restartMenu, "openCloseItem").text, "Close")
            compare(findChild(streamMenu, "noStreamItem").enabled, data.noStream !== false)
            verboseRow.cameraModel = null
            restartMenu.cameraModel = null
            streamMenu.cameraModel = null
        }

        function test_restart_menu_closes_and_opens_a_real_camera() {
            var camera = cameras[3]
            var infoRow = findChild(row(1, 1).content, "infoRow")
            restartMenu.cameraModel = null
            verify(!restartMenu.enabled)
            restartMenu.cameraModel = camera
            verify(restartMenu.enabled)
            openMenu(restartMenu)
            var openClose = findChild(restartMenu, "openCloseItem")
            compare(openClose.text, "Close")
            verify(findChild(restartMenu, "restartItem").enabled)
            mouseClick(openClose)
            tryVerify(function() { return !camera.status.isOpenedOrOpening }, 20000)
            tryCompare(findChild(infoRow, "stateIcon"), "source", images + "videocam_white_36dp.svg")

            openMenu(restartMenu)
            compare(openClose.text, "Open")
            verify(!findChild(restartMenu, "restartItem").enabled)
            verify(findChild(restartMenu, "forceRebootItem").enabled)
            mouseClick(openClose)
            tryVerify(function() { return camera.status.isStreaming }, 20000)
            tryCompare(findChild(infoRow, "stateIcon"), "source", images + "videocam_filled_green_36dp.svg")
        }

        function test_livestream_menu_sets_rate_and_resolution() {
            var controls = panel.controls
            openMenu(controls.livestreamMenu)
            var rate = findChild(controls.livestreamMenu, "frameRateSelector")
            compare(rate.currentText, String(config.thumbnailDisplayFrameRate))
            rate.currentIndex = rate.model.indexOf(10)
            compare(config.thumbnailDisplayFrameRate, 10)
            var selector = controls.resolutions.itemAt(0).selector
            compare(selector.currentValue, group(0).thumbnailDecimationFactor)
            selector.currentIndex = selector.indexOfValue(1)
            selector.activated(selector.currentIndex)
            compare(group(0).thumbnailDecimationFactor, 1)
            group(0).thumbnailDecimationFactor = 2
        }

        // Kept for a person: the panel locked, unlocked with a selection, and with a group menu open; one
        // camera without a stream, one closed.
        function test_screenshots() {
            cameras[2].userApplyStreamSetting(Camera.NoStream)
            cameras[3].userDisable()
            tryVerify(function() { return !cameras[2].status.isStreaming && cameras[2].status.isOpen
                                          && !cameras[3].status.isOpenedOrOpening }, 20000)
            mouseClick(row(0, 1).content)
            var image = grabImage(root)
            image.save(testOutputDir + "/groups-locked.png")
            // The selected row's border is drawn in the accent colour.
            var border = row(0, 1).content.mapToItem(root, 20, 0)
            verify(Qt.colorEqual(image.pixel(border.x, border.y), "#ddea42"), "accent border " + image.pixel(border.x, border.y))

            config.groupsLocked = false
            waitForRendering(panel)
            grabImage(root).save(testOutputDir + "/groups-unlocked.png")

            var header = groupArea(1).header
            openMenu(header.groupMenu)
            var cams = findChild(header.groupMenu, "camerasMenu")
            openSubmenu(header.groupMenu, cams)
            waitForRendering(panel)
            grabImage(root).save(testOutputDir + "/groups-menu.png")
            cams.close()
            header.groupMenu.close()

            openMenu(panel.controls.livestreamMenu)
            waitForRendering(panel)
            grabImage(root).save(testOutputDir + "/groups-livestream-menu.png")
            panel.controls.livestreamMenu.close()
        }
    }
}

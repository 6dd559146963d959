import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/components"

// The camera panel, its recording options and the affinity dialog on the real server's cameras, disks and
// emulated GPU.
PanelsScene {
    id: sceneRoot

    TestCase {
        id: test
        name: "CameraPanel"
        when: windowShown

        readonly property var cameras: testCameras
        readonly property var server: testServer
        readonly property var panel: sceneRoot.panel
        readonly property var dialog: sceneRoot.affinityDialog
        // A real server answers one request at a time, and a busy machine makes each answer slow.
        readonly property int stateTimeout: 60000

        function device(name) {
            var devices = server.allRecordingDevices
            for (var i = 0; i < devices.length; ++i) {
                if (devices.at(i).deviceName === name)
                    return devices.at(i)
            }
            return null
        }
        function gpuTask(i) { return server.cudaDevices.at(0).tasks.at(i) }
        // Without a button's tooltip over what the picture is of.
        function shot(name) {
            mouseMove(sceneRoot, sceneRoot.width - 5, sceneRoot.height - 5)
            tryCompare(ToolTip.toolTip, "visible", false)
            grabImage(sceneRoot).save(testOutputDir + "/" + name)
        }
        function isColor(actual, expected) { return Qt.colorEqual(actual, expected) }

        function openPopup(button, popup) {
            mouseClick(button)
            tryCompare(popup, "opened", true)
        }
        function menuItem(menu, text) {
            for (var i = 0; i < menu.count; ++i) {
                var item = menu.itemAt(i)
                if (item && item.text === text)
                    return item
            }
            return null
        }
        function gpuSubmenu(menu) {
            for (var i = 0; i < menu.count; ++i) {
                var item = menu.itemAt(i)
                if (item && item.subMenu)
                    return item
            }
            return null
        }

        function initTestCase() {
            verify(testRigFailure === "", testRigFailure)
            // The server would otherwise choose the CPUs itself whenever a camera opens again.
            testControl.setAutoConfigureCpus(false)
        }

        function init() {
            sceneRoot.camera = cameras[0]
        }

        function cleanup() {
            var popups = [panel.aliasPopup, panel.addressPopup, panel.recordingMenu, panel.cpuPopup,
                          panel.restartMenu, panel.removeDialog, dialog]
            for (var i = 0; i < popups.length; ++i) {
                popups[i].close()
                tryCompare(popups[i], "visible", false)
            }
        }

        function test_alias_data() {
            return [
                { tag: "a new alias", text: "Left", applied: true },
                { tag: "the camera's own alias", text: "Old", applied: true },
                { tag: "no alias", text: "", applied: true },
                { tag: "dots inside a name", text: "cam.1..2", applied: true },
                { tag: "another camera's alias", text: "Right", applied: false },
                { tag: "a slash", text: "left/right", applied: false },
                { tag: "a backslash", text: "left\\right", applied: false },
                { tag: "a lone dot", text: ".", applied: false },
                { tag: "two dots", text: "..", applied: false },
                { tag: "a tab", text: "left\tright", applied: false },
                { tag: "a line feed", text: "left\nright", applied: false },
                { tag: "a control character", text: "\u0001left", applied: false },
                { tag: "a delete character", text: "left\u007f", applied: false }
            ]
        }

        function test_alias(data) {
            cameras[0].info.displayName = "Old"
            cameras[1].info.displayName = "Right"
            openPopup(panel.aliasButton, panel.aliasPopup)
            var field = panel.aliasPopup.field
            compare(field.text, "Old")
            verify(field.activeFocus)
            field.text = data.text
            verify(isColor(field.color, data.applied ? Style.acceptColor : Style.errorColor),
                   "colour " + field.color)
            if (data.tag === "a slash")
                shot("alias-refused.png")
            keyClick(Qt.Key_Return)
            if (data.applied) {
                compare(cameras[0].info.displayName, data.text)
                tryCompare(panel.aliasPopup, "visible", false)
            } else {
                compare(cameras[0].info.displayName, "Old")
                verify(panel.aliasPopup.opened)
            }
            compare(findChild(panel.infoLines, "aliasLine").text, "<b>Alias: </b>" + cameras[0].info.displayName)
            if (data.tag === "a new alias")
                compare(findChild(panel, "cameraName").text, "Left (" + cameras[0].info.modelName + ")")
            cameras[1].info.displayName = ""
        }

        function test_info_lines() {
            var camera = cameras[0]
            var info = camera.info
            info.displayName = ""
            camera.userUnAssignStorageDevice()
            camera.userUnAssignCudaProcessingTasks()
            verify(info.modelName !== "")
            compare(findChild(panel, "cameraName").text, info.serialNumber + " (" + info.modelName + ")")
            var line = function(name) { return findChild(panel.infoLines, name) }
            compare(line("modelLine").text, "<b>Camera model: </b>" + info.modelName)
            verify(info.isDiscovered)
            compare(line("currentIpLine").text, "<b>Current IP: </b>" + info.ip + "/" + info.subnetMask)
            compare(line("macLine").text, "<b>MAC address:</b> " + info.macAddress)
            compare(line("storageLine").text, "<b>Storage device: </b>N/A")
            compare(line("cpuLine").text, "<b>Stream CPU: </b>%1 <b>Image Preview CPU: </b>%2 <b>Recording CPU: </b>%3"
                    .arg(info.streamCpu).arg(info.thumbnailCpu).arg(info.saveCpu))
            compare(line("firmwareLine").text, "<b>Firmware version: </b>" + info.currentFirmwareVersion)
            verify(!line("savedIpLine").visible)
            verify(!line("updateProgressLine").visible)
            compare(findChild(panel, "lineReorderRow").visible, camera.supportsLineReorder)

            camera.userAssignStorageDevice(device("/dev/lumoratest1"))
            compare(line("storageLine").text, "<b>Storage device: </b>/dev/lumoratest1")
            verify(line("homeDirLine").text.indexOf(info.serialNumber) > 0, line("homeDirLine").text)
            shot("camera-panel.png")
            camera.userUnAssignStorageDevice()
        }

        function test_address() {
            var camera = cameras[3]
            sceneRoot.camera = camera
            var info = camera.info
            verify(!info.hasSavedIp)
            var popup = panel.addressPopup
            openPopup(panel.addressButton, popup)
            compare(popup.ipField.text, info.ip)
            compare(popup.maskField.text, info.subnetMask)
            verify(!popup.clearButton.enabled)
            compare(popup.clearButton.reason, "The camera has no saved address")

            // Only digits and dots can be typed; a text that is not an address cannot be saved.
            popup.ipField.forceActiveFocus()
            popup.ipField.selectAll()
            keyClick(Qt.Key_A)
            compare(popup.ipField.text, info.ip)
            popup.ipField.text = "192.168.1.300"
            verify(!popup.confirmButton.enabled)
            compare(findChild(popup.contentItem, "reasonLines").entries,
                    ["Set Saved IP/Netmask and Restart: The IP address is not valid",
                     "Clear Saved IP/Netmask: The camera has no saved address"])
            verify(isColor(popup.ipField.color, Style.errorColor))
            popup.ipField.text = "192.168.1.30"
            popup.maskField.text = "255.255.0.255"
            verify(!popup.confirmButton.enabled)
            compare(popup.confirmButton.reason, "The netmask is not valid")
            shot("address-settings-refused.png")
            verify(isColor(popup.maskField.color, Style.errorColor))

            var parts = info.ip.split(".")
            parts[3] = String((Number(parts[3]) + 50) % 250 + 1)
            var saved = parts.join(".")
            popup.ipField.text = saved
            popup.maskField.text = "255.255.255.0"
            verify(isColor(popup.ipField.color, Style.acceptColor))
            verify(popup.confirmButton.enabled)
            shot("address-settings.png")
            mouseClick(popup.confirmButton)
            tryCompare(popup, "visible", false)
            verify(info.hasSavedIp)
            compare(info.savedIp, saved)
            compare(info.savedSubnetMask, "255.255.255.0")
            var savedLine = findChild(panel.infoLines, "savedIpLine")
            verify(savedLine.visible)
            compare(savedLine.text, "<b>Saved IP: </b>" + saved + "/255.255.255.0")

            openPopup(panel.addressButton, popup)
            compare(popup.ipField.text, saved)
            verify(popup.clearButton.enabled)
            mouseClick(popup.clearButton)
            tryCompare(popup, "visible", false)
            verify(!info.hasSavedIp)
        }

        function test_cpu_boxes() {
            var camera = cameras[0]
            var info = camera.info
            testControl.setAutoConfigureCpus(true)
            verify(!panel.cpuButton.enabled)
            // The greyed button says why where the pointer rests on it, as the line under the row does.
            var tip = panel.reasonLines.reasonTip
            mouseMove(panel.cpuButton, 2, 2)
            mouseMove(panel.cpuButton, panel.cpuButton.width / 2, panel.cpuButton.height / 2)
            tryCompare(tip, "opened", true)
            compare(tip.text, "CPU Affinity: The server chooses the CPUs itself")
            waitForRendering(sceneRoot)
            grabImage(sceneRoot).save(testOutputDir + "/camera-panel-cpu-off.png")
            mouseMove(sceneRoot, sceneRoot.width - 5, sceneRoot.height - 5)
            tryCompare(tip, "visible", false)
            testControl.setAutoConfigureCpus(false)
            verify(panel.cpuButton.enabled)

            var highest = Math.max(0, server.info.cpuCoreCount - 1)
            verify(highest >= 3, "the test needs four cores")
            info.streamCpu = 1
            info.thumbnailCpu = 2
            info.saveCpu = 0
            var popup = panel.cpuPopup
            openPopup(panel.cpuButton, popup)
            compare(popup.streamBox.to, highest)
            compare([popup.streamBox.value, popup.thumbnailBox.value, popup.saveBox.value], [1, 2, 0])

            popup.streamBox.forceActiveFocus()
            keyClick(Qt.Key_Up)
            compare(info.streamCpu, 2)
            popup.thumbnailBox.contentItem.forceActiveFocus()
            popup.thumbnailBox.contentItem.selectAll()
            keyClick("3")
            keyClick(Qt.Key_Return)
            compare(info.thumbnailCpu, 3)
            // A value the operator types is written as it is entered.
            popup.saveBox.contentItem.forceActiveFocus()
            popup.saveBox.contentItem.selectAll()
            keyClick(String(highest))
            keyClick(Qt.Key_Return)
            compare(info.saveCpu, highest)
            // The last core is as far as the box goes.
            keyClick(Qt.Key_Up)
            compare(info.saveCpu, highest)
            compare(popup.saveBox.value, highest)
            compare(findChild(panel.infoLines, "cpuLine").text,
                    "<b>Stream CPU: </b>2 <b>Image Preview CPU: </b>3 <b>Recording CPU: </b>" + highest)
            shot("camera-panel-cpu.png")
            popup.close()
            tryCompare(popup, "visible", false)

            // Changed elsewhere while closed: the boxes show the camera's values when they open again.
            info.streamCpu = 0
            openPopup(panel.cpuButton, popup)
            compare(popup.streamBox.value, 0)
        }

        function test_recording_options() {
            var camera = cameras[1]
            sceneRoot.camera = camera
            camera.userUnAssignStorageDevice()
            camera.userUnAssignCudaProcessingTasks()
            var menu = panel.recordingMenu
            var disk1 = device("/dev/lumoratest1")
            var disk2 = device("/dev/lumoratest2")
            var group = device("StorageGroup")
            verify(disk1 && disk2 && group)

            openPopup(panel.recordingButton, menu)
            // Three targets, a separator, the GPU, a separator and "No Recording".
            compare(menu.count, 7)
            var texts = []
            for (var i = 0; i < 3; ++i)
                texts.push(menu.itemAt(i).text)
            compare(texts, ["/dev/lumoratest1", "/dev/lumoratest2 (StorageGroup)", "StorageGroup"])
            compare([menu.itemAt(0).enabled, menu.itemAt(1).enabled, menu.itemAt(2).enabled], [true, false, true])
            compare(menu.itemAt(1).reason, "The disk records as part of its group")
            compare(gpuSubmenu(menu).text, server.cudaDevices.at(0).name)
            compare(menu.itemAt(6).text, "No Recording")
            shot("recording-options.png")

            // The group's members change while the menu is open.
            group.removeStorageDevice(disk2)
            compare(menu.itemAt(1).text, "/dev/lumoratest2")
            verify(menu.itemAt(1).enabled)
            group.addStorageDevice(disk2)
            compare(menu.itemAt(1).text, "/dev/lumoratest2 (StorageGroup)")
            verify(!menu.itemAt(1).enabled)

            mouseClick(menuItem(menu, "/dev/lumoratest1"))
            tryCompare(menu, "visible", false)
            compare(camera.storageDevice, disk1)
            compare(menu.count, 0)

            openPopup(panel.recordingButton, menu)
            verify(menuItem(menu, "/dev/lumoratest1").checked)
            mouseClick(menuItem(menu, "StorageGroup"))
            tryCompare(menu, "visible", false)
            compare(camera.storageDevice, group)

            // Two GPU tasks, one at a time: the disk goes, and the third task cannot be added.
            for (var t = 0; t < 2; ++t) {
                openPopup(panel.recordingButton, menu)
                var submenuItem = gpuSubmenu(menu)
                mouseClick(submenuItem)
                tryCompare(submenuItem.subMenu, "opened", true)
                mouseClick(submenuItem.subMenu.itemAt(t))
                tryCompare(menu, "visible", false)
            }
            compare(camera.storageDevice, null)
            compare(camera.cudaProcessingTasks.length, 2)
            compare(camera.cudaProcessingTasks.at(0), gpuTask(0))
            compare(camera.cudaProcessingTasks.at(1), gpuTask(1))
            openPopup(panel.recordingButton, menu)
            submenuItem = gpuSubmenu(menu)
            mouseClick(submenuItem)
            var submenu = submenuItem.subMenu
            tryCompare(submenu, "opened", true)
            compare([submenu.itemAt(0).checked, submenu.itemAt(1).checked, submenu.itemAt(2).checked],
                    [true, true, false])
            compare([submenu.itemAt(0).enabled, submenu.itemAt(1).enabled, submenu.itemAt(2).enabled],
                    [true, true, false])
            compare(submenu.itemAt(2).reason, "The camera has as many GPU tasks as it can run")
            shot("recording-options-gpu.png")
            // Unticking a task gives it back.
            mouseClick(submenu.itemAt(0))
            tryCompare(menu, "visible", false)
            compare(camera.cudaProcessingTasks.length, 1)
            compare(camera.cudaProcessingTasks.at(0), gpuTask(1))

            // "No Recording" drops the GPU tasks when there is no disk ...
            openPopup(panel.recordingButton, menu)
            mouseClick(menuItem(menu, "No Recording"))
            tryCompare(menu, "visible", false)
            compare(camera.cudaProcessingTasks.length, 0)
            // ... and the disk when there is one.
            camera.userAssignStorageDevice(disk1)
            openPopup(panel.recordingButton, menu)
            mouseClick(menuItem(menu, "No Recording"))
            tryCompare(menu, "visible", false)
            compare(camera.storageDevice, null)
        }

        function test_affinity_data() {
            return [
                { tag: "stream 2 to 3 over four cameras", count: 4, ranges: [[2, 3], [0, 0], [0, 0]],
                  expected: [[2, 0, 0], [3, 0, 0], [2, 0, 0], [3, 0, 0]] },
                { tag: "stream 2 to 3 over three cameras", count: 3, ranges: [[2, 3], [0, 0], [0, 0]],
                  expected: [[2, 0, 0], [3, 0, 0], [2, 0, 0]] },
                { tag: "To below From", count: 4, ranges: [[3, 1], [5, 0], [2, 2]],
                  expected: [[3, 5, 2], [3, 5, 2], [3, 5, 2], [3, 5, 2]] },
                { tag: "each type its own range", count: 4, ranges: [[0, 1], [4, 6], [7, 7]],
                  expected: [[0, 4, 7], [1, 5, 7], [0, 6, 7], [1, 4, 7]] }
            ]
        }

        function test_affinity(data) {
            var list = []
            for (var i = 0; i < data.count; ++i)
                list.push(cameras[i])
            for (i = 0; i < 4; ++i)
                cameras[i].info.streamCpu = cameras[i].info.thumbnailCpu = cameras[i].info.saveCpu = 1
            dialog.cameras = list
            dialog.open()
            tryCompare(dialog, "opened", true)
            var boxes = [[dialog.streamFrom, dialog.streamTo], [dialog.thumbnailFrom, dialog.thumbnailTo],
                         [dialog.saveFrom, dialog.saveTo]]
            for (var k = 0; k < 3; ++k) {
                boxes[k][0].value = data.ranges[k][0]
                boxes[k][1].value = data.ranges[k][1]
            }
            if (data.count === 3) {
                shot("cpu-affinity-dialog.png")
            }
            mouseClick(dialog.standardButton(Dialog.Ok))
            tryCompare(dialog, "visible", false)
            for (i = 0; i < data.count; ++i) {
                var info = cameras[i].info
                compare([info.streamCpu, info.thumbnailCpu, info.saveCpu], data.expected[i], "camera " + i)
            }
            // Cancel changes nothing.
            dialog.open()
            tryCompare(dialog, "opened", true)
            dialog.streamFrom.value = 9
            mouseClick(dialog.standardButton(Dialog.Cancel))
            tryCompare(dialog, "visible", false)
            compare(cameras[0].info.streamCpu, data.expected[0][0])
        }

        // States a simulated camera does not reach: a firmware update under way, no address, and a model
        // that reads its lines out of order.
        Component {
            id: cameraStub
            QtObject {
                property int reorderCalls: 0
                property bool supportsLineReorder: true
                property bool reorderLines: false
                property bool isPtpTriggered: false
                property int streamSetting: Camera.NoStream
                property var storageDevice: null
                property string homeDir: ""
                property var cudaProcessingTasks: []
                property bool canAddCudaTask: true
                property QtObject info: QtObject {
                    property string serialNumber: "41000999"
                    property string displayName: ""
                    property string screenName: "41000999"
                    property bool isDiscovered: false
                    property bool hasSavedIp: false
                    property string ip: ""
                    property string subnetMask: ""
                    property string macAddress: "02-5a-59-71-9c-ff"
                    property int streamCpu: 0
                    property int thumbnailCpu: 0
                    property int saveCpu: 0
                    property string modelName: "Quorvane QV-9000R"
                    property string currentFirmwareVersion: "3.1.0"
                }
                property QtObject status: QtObject {
                    property int streamingStatus: 2
                    property bool isUpdating: true
                    property int updateProgressPercent: 42
                    property bool isStreaming: false
                    property bool isOpen: true
                    property bool isOpenedOrOpening: true
                    property bool isRecordingActive: false
                    property bool isStoppingRecording: false
                    property bool reopenRequired: false
                    property int dropFramesCount: 0
                    property int missedSaveCount: 0
                }
                function userSetLineReorder(on) {
                    reorderCalls += 1
                    reorderLines = on
                }
            }
        }

        function test_updating_camera_with_line_reordering() {
            var stub = createTemporaryObject(cameraStub, test)
            sceneRoot.camera = stub
            var line = function(name) { return findChild(panel.infoLines, name) }
            verify(!panel.addressButton.enabled)
            compare(line("currentIpLine").text, "<b>Current IP: </b>Not Discovered")
            verify(line("updateProgressLine").visible)
            compare(line("updateProgressLine").text, "<b>Update progress: </b>42%")
            compare(findChild(panel.infoLines, "updateProgressBar").value, 42)
            verify(findChild(panel, "lineReorderRow").visible)
            verify(!panel.lineReorderSwitch.checked)
            mouseClick(panel.lineReorderSwitch)
            compare(stub.reorderCalls, 1)
            verify(stub.reorderLines)
            verify(panel.lineReorderSwitch.checked)
            shot("camera-panel-updating.png")
            sceneRoot.camera = cameras[0]
        }

        // Each greyed action says why, in the words the operator reads: buttons in the lines under the row,
        // menu entries under their text. The restart menu opens also while nothing in it may be used.
        function test_greyed_actions_say_why_data() {
            var updating = "The camera is updating its firmware"
            var recording = "The camera is recording"
            return [
                { tag: "a firmware update", stub: true, updating: true,
                  lines: ["Manual address settings: " + updating], restart: [updating, updating, updating] },
                { tag: "a recording", stub: true, recording: true, lines: [],
                  restart: [recording, recording, recording] },
                { tag: "a closed camera", stub: true, closed: true, lines: [],
                  restart: ["The camera is not open", "", "The camera is not found on the network"] },
                { tag: "CPUs chosen by the server", autoCpus: true,
                  lines: ["CPU Affinity: The server chooses the CPUs itself"], restart: ["", "", ""] }
            ]
        }

        function test_greyed_actions_say_why(data) {
            if (data.stub) {
                var stub = createTemporaryObject(cameraStub, test)
                stub.status.isUpdating = data.updating === true
                stub.status.isRecordingActive = data.recording === true
                stub.status.isOpenedOrOpening = data.closed !== true
                sceneRoot.camera = stub
            }
            testControl.setAutoConfigureCpus(data.autoCpus === true)
            compare(panel.reasonLines.entries, data.lines)
            compare(panel.addressButton.enabled, data.updating !== true)
            compare(panel.cpuButton.enabled, data.autoCpus !== true)

            openPopup(panel.restartButton, panel.restartMenu)
            var names = ["restartItem", "forceRebootItem", "openCloseItem"]
            for (var i = 0; i < names.length; ++i) {
                var item = findChild(panel.restartMenu, names[i])
                compare(item.reason, data.restart[i], names[i])
                compare(item.enabled, data.restart[i] === "", names[i])
                compare(findChild(item, "reasonText").visible, data.restart[i] !== "", names[i])
            }
            if (data.recording)
                shot("restart-options-recording.png")
            testControl.setAutoConfigureCpus(false)
            panel.restartMenu.close()
            tryCompare(panel.restartMenu, "visible", false)
            sceneRoot.camera = cameras[0]
        }

        // The camera it removes is used by the tests whose names sort before this one.
        function test_remove_camera() {
            var camera = cameras[3]
            var serial = camera.info.serialNumber
            camera.info.displayName = ""
            sceneRoot.camera = camera
            var before = server.allCameras.length
            mouseClick(panel.removeButton)
            tryCompare(panel.removeDialog, "opened", true)
            compare(panel.removeDialog.title, "Are you sure you want to remove camera " + serial + " from the system?")
            shot("remove-camera.png")
            mouseClick(panel.removeDialog.standardButton(Dialog.Cancel))
            tryCompare(panel.removeDialog, "visible", false)
            compare(server.allCameras.length, before)

            mouseClick(panel.removeButton)
            tryCompare(panel.removeDialog, "opened", true)
            mouseClick(panel.removeDialog.standardButton(Dialog.Ok))
            tryCompare(panel.removeDialog, "visible", false)
            tryCompare(server.allCameras, "length", before - 1, stateTimeout)
            for (var i = 0; i < server.allCameras.length; ++i)
                verify(server.allCameras.at(i).info.serialNumber !== serial)
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0

// The server panel on the real server: its header and lines, its menus' entries and fields, the requests they
// send, and the formatting of a disk the server reports unformatted.
ServerPanelScene {
    id: sceneRoot

    TestCase {
        id: test
        name: "ServerPanel"
        when: windowShown

        readonly property var server: testServer
        readonly property var panel: sceneRoot.panel
        readonly property string address: server.info.ip + ":" + server.info.port

        // Without a button's tooltip over what the picture is of.
        function shot(name) {
            mouseMove(sceneRoot, sceneRoot.width - 5, sceneRoot.height - 5)
            tryCompare(ToolTip.toolTip, "visible", false)
            grabImage(sceneRoot).save(testOutputDir + "/" + name)
        }
        function openPopup(button, popup) {
            mouseClick(button)
            tryCompare(popup, "opened", true)
        }
        function menuItem(menu, objectName) {
            for (var i = 0; i < menu.count; ++i) {
                var item = menu.itemAt(i)
                if (item && item.objectName === objectName)
                    return item
            }
            return null
        }
        // The entry that opens a submenu, by the submenu's title.
        function submenuItem(menu, title) {
            for (var i = 0; i < menu.count; ++i) {
                var item = menu.itemAt(i)
                if (item && item.subMenu && item.subMenu.title === title)
                    return item
            }
            return null
        }
        function openSubmenu(menu, title) {
            var item = submenuItem(menu, title)
            verify(item !== null, title)
            mouseClick(item)
            tryCompare(item.subMenu, "opened", true)
            return item.subMenu
        }
        function typeInto(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        function findChild(item, objectName) {
            for (var i = 0; i < item.children.length; ++i) {
                var child = item.children[i]
                if (child.objectName === objectName)
                    return child
                var found = findChild(child, objectName)
                if (found)
                    return found
            }
            return null
        }
        function visibleRows(objectName) {
            var rows = []
            var column = panel.discoveredSections
            for (var i = 0; i < column.children.length; ++i) {
                if (column.children[i].objectName === objectName && column.children[i].visible)
                    rows.push(column.children[i])
            }
            return rows
        }

        function initTestCase() {
            verify(testRigFailure === "", testRigFailure)
            tryCompare(server.status, "isConnected", true, 30000)
        }

        function cleanup() {
            var popups = [panel.aliasPopup, panel.restartMenu, panel.connectionPopup, panel.streamMenu,
                          panel.storageMenu, panel.settingsMenu, panel.confirmDialog,
                          panel.discoveredSections.formatDialog]
            for (var i = 0; i < popups.length; ++i) {
                popups[i].close()
                tryCompare(popups[i], "visible", false)
            }
            panel.clientIsLinux = lumoraBackEnd.velaIsLinux
            testControl.flagWindows(false, 0)
        }

        function test_headerAndLines() {
            var title = findChild(panel, "serverTitle")
            compare(title.text, "127.0.0.1 (" + server.status.description + ")")
            var lines = panel.infoLines
            compare(findChild(lines, "addressLine").text, "<b>Address:</b> " + address + " (local)")
            compare(findChild(lines, "osLine").text, "<b>OS:</b> Linux")
            compare(findChild(lines, "camerasLine").text, "<b>Connected cameras:</b> 2")
            compare(findChild(lines, "processorsLine").text,
                    "<b>Number of processors:</b> " + server.info.cpuCoreCount)
            verify(server.info.cpuCoreCount > 0)
            shot("server-panel.png")

            // The alias goes first, the address into brackets.
            openPopup(panel.aliasButton, panel.aliasPopup)
            typeInto(panel.aliasPopup.field, "rig")
            keyClick(Qt.Key_Return)
            tryCompare(server.info, "serverAlias", "rig")
            compare(title.text, "rig [127.0.0.1] (" + server.status.description + ")")
            compare(findChild(lines, "aliasLine").text, "<b>Alias:</b> rig")
            server.userSetServerAlias("")
        }

        // A local server's machine is the operator's own; its connection is editable only from a Linux client.
        function test_localServerRestrictions() {
            openPopup(panel.restartButton, panel.restartMenu)
            verify(panel.restartMenu.enabled)
            var serverMenu = openSubmenu(panel.restartMenu, "Server")
            verify(menuItem(serverMenu, "restartProcessItem").enabled)
            verify(!menuItem(serverMenu, "restartMachineItem").enabled)
            verify(!menuItem(serverMenu, "shutdownMachineItem").enabled)
            shot("server-restart.png")

            // Asked first, with the server's address; Cancel restarts nothing.
            mouseClick(menuItem(serverMenu, "restartProcessItem"))
            tryCompare(panel.confirmDialog, "opened", true)
            compare(panel.confirmDialog.title, "Restart server process")
            compare(panel.confirmDialog.question,
                    "Are you sure you want to restart the server process on " + address + "?")
            panel.confirmDialog.reject()
            tryCompare(panel.confirmDialog, "visible", false)
            compare(server.status.isConnected, true)

            panel.clientIsLinux = true
            verify(panel.connectionButton.enabled)
            panel.clientIsLinux = false
            verify(!panel.connectionButton.enabled)
        }

        // Nothing is sent unless every field is acceptable; the button shows it. (OK would move the real
        // server's connection, so it is not pressed.)
        function test_connectionFields_data() {
            return [
                { tag: "all acceptable", ip: "10.1.2.3", port: "6667", user: "capture", acceptable: true },
                { tag: "address short of four parts", ip: "10.1.2", port: "6667", user: "capture", acceptable: false },
                { tag: "address part above 255", ip: "10.1.2.256", port: "6667", user: "capture",
                  acceptable: false },
                { tag: "port below 1024", ip: "10.1.2.3", port: "80", user: "capture", acceptable: false },
                { tag: "no user name", ip: "10.1.2.3", port: "6667", user: "", acceptable: false },
                { tag: "user name with capitals", ip: "10.1.2.3", port: "6667", user: "Capture", acceptable: false }
            ]
        }
        function test_connectionFields(data) {
            panel.clientIsLinux = true
            openPopup(panel.connectionButton, panel.connectionPopup)
            var popup = panel.connectionPopup
            compare(popup.ipField.text, server.info.ip)
            compare(popup.portField.text, String(server.info.port))
            popup.ipField.text = data.ip
            popup.portField.text = data.port
            popup.userField.text = data.user
            compare(popup.confirmButton.enabled, data.acceptable)
            if (data.tag === "all acceptable")
                shot("server-connection.png")
        }

        function test_ringBufferOutOfRange() {
            compare(server.info.mellanoxRingbuffFactor, 18)
            openPopup(panel.settingsButton, panel.settingsMenu)
            var field = panel.settingsMenu.ringBufferField
            verify(field.enabled)
            compare(field.text, "18")
            typeInto(field, "25")
            keyClick(Qt.Key_Return)
            compare(server.info.mellanoxRingbuffFactor, 18)
            panel.settingsMenu.close()
            tryCompare(panel.settingsMenu, "visible", false)

            openPopup(panel.settingsButton, panel.settingsMenu)
            compare(panel.settingsMenu.ringBufferField.text, "18")
            // A factor in range is taken.
            typeInto(field, "12")
            keyClick(Qt.Key_Return)
            compare(server.info.mellanoxRingbuffFactor, 12)
            server.info.mellanoxRingbuffFactor = 18
        }

        function test_settingsFieldsShowTheirOwnValues() {
            server.info.frameOffset = 7
            server.info.ptpSyncThreshUs = 42
            openPopup(panel.settingsButton, panel.settingsMenu)
            compare(panel.settingsMenu.frameOffsetField.text, "7")
            compare(panel.settingsMenu.ptpField.text, "42")
            shot("server-settings.png")

            typeInto(panel.settingsMenu.ptpField, "-1")
            keyClick(Qt.Key_Return)
            compare(server.info.ptpSyncThreshUs, -1)
            compare(server.info.frameOffset, 7)
            server.info.frameOffset = 0
            server.info.ptpSyncThreshUs = 50
        }

        function test_ramDisk_data() {
            return [
                { tag: "Linux host", windows: false, letters: [], name: "lumoraram", mountPoint: "/mnt/lumoraram",
                  size: 64, plugins: ["Shared Library Files: *.so (*.so)", "All Files (*)"] },
                // Free letters C, R and S.
                { tag: "Windows host", windows: true, letters: ["C", "R", "S"], name: "R", mountPoint: "R:",
                  size: 1024, plugins: ["DLL Files: *.dll (*.dll)", "All Files (*)"] }
            ]
        }
        function test_ramDisk(data) {
            testControl.flagWindows(data.windows, (1 << 2) | (1 << 17) | (1 << 18))
            var before = testControl.ramDiskRequests().length
            openPopup(panel.storageButton, panel.storageMenu)
            openSubmenu(panel.storageMenu, "Create ram disk")
            var form = panel.storageMenu.ramDiskForm
            // Plug-ins are libraries of the server's own system.
            compare(panel.storageMenu.pluginDialog.nameFilters, data.plugins)
            compare(panel.storageMenu.pluginDialog.title, "Choose plugin to upload to " + address)
            compare(form.letterBox.visible, data.windows)
            compare(form.labelField.visible, !data.windows)
            compare(form.mountField.visible, !data.windows)
            verify(!form.createButton.enabled)
            if (data.windows) {
                compare(form.letterBox.model, data.letters)
                mouseClick(form.letterBox)
                tryCompare(form.letterBox.popup, "opened", true)
                // The popup's list makes its rows on its first polish after opening.
                var choice = null
                tryVerify(function () {
                    choice = form.letterBox.popup.contentItem.itemAtIndex(data.letters.indexOf(data.name))
                    return choice !== null
                })
                waitForItemPolished(form.letterBox.popup.contentItem)
                mouseClick(choice)
                tryCompare(form.letterBox.popup, "visible", false)
                compare(form.letter, data.name)
            } else {
                typeInto(form.labelField, data.name)
                typeInto(form.mountField, data.mountPoint)
            }
            typeInto(form.sizeField, String(data.size))
            verify(form.createButton.enabled)
            shot(data.windows ? "server-storage-windows.png" : "server-storage.png")
            mouseClick(form.createButton)

            tryVerify(function () { return testControl.ramDiskRequests().length === before + 1 }, 10000)
            var request = testControl.ramDiskRequests()[before]
            compare(request.name, data.name)
            compare(request.mountPoint, data.mountPoint)
            compare(request.sizeMB, data.size)
            // Emptied for the next disk.
            compare(form.sizeField.text, "")
            compare(form.labelField.text, "")
            compare(form.letterBox.currentIndex, -1)
            compare(form.letter, "")
        }

        // The storage menu stays open while the server works, and closes once it reports the disk created.
        function test_ramDiskCreatedClosesMenu() {
            openPopup(panel.storageButton, panel.storageMenu)
            var submenu = openSubmenu(panel.storageMenu, "Create ram disk")
            verify(panel.storageMenu.opened)
            testControl.reportRamDiskCreated("lumoraram", "/mnt/lumoraram")
            tryCompare(submenu, "visible", false)
            tryCompare(panel.storageMenu, "visible", false)
        }

        function test_newGroupAndEndpoint() {
            var groups = server.storageDeviceGroupList.storageDeviceGroups.length
            var endpoints = server.rtmpEndpoints.length
            openPopup(panel.storageButton, panel.storageMenu)
            mouseClick(menuItem(panel.storageMenu, "createGroupItem"))
            tryCompare(server.storageDeviceGroupList.storageDeviceGroups, "length", groups + 1)
            openPopup(panel.storageButton, panel.storageMenu)
            mouseClick(menuItem(panel.storageMenu, "createRtmpItem"))
            tryCompare(server.rtmpEndpoints, "length", endpoints + 1)
            server.userRemoveStorageGroupFromSystem(server.storageDeviceGroupList.storageDeviceGroups.at(groups))
            server.userRemoveRtmpEndpointFromSystem(server.rtmpEndpoints.at(endpoints))
        }

        // The confirmed camera actions act on both cameras: a restart closes and reopens them, a forced
        // reboot closes them and asks the server to reboot them, and a close leaves them closed until opened.
        function test_cameraActions_data() {
            return [
                { tag: "restart", item: "restartCamerasItem", title: "Restart all cameras",
                  request: 38 /* CLOSE_CAMERA */, staysClosed: false },
                { tag: "force reboot", item: "rebootCamerasItem", title: "Reboot all cameras",
                  request: 19 /* FORCE_CAMERA_REBOOT */, staysClosed: false },
                { tag: "close", item: "closeCamerasItem", title: "Close all cameras connections",
                  request: 38 /* CLOSE_CAMERA */, staysClosed: true }
            ]
        }
        function test_cameraActions(data) {
            tryVerify(function () { return testControl.openCameras() === 2 }, 30000)
            var opens = testControl.requestCount(26 /* OPEN_CAMERA_LIST */)
                      + testControl.requestCount(25 /* OPEN_CAMERA */)
            var before = testControl.requestCount(data.request)

            openPopup(panel.restartButton, panel.restartMenu)
            var camerasMenu = openSubmenu(panel.restartMenu, "Cameras")
            mouseClick(menuItem(camerasMenu, data.item))
            tryCompare(panel.confirmDialog, "opened", true)
            compare(panel.confirmDialog.title, data.title)
            panel.confirmDialog.accept()
            tryCompare(panel.confirmDialog, "visible", false)

            tryVerify(function () { return testControl.requestCount(data.request) >= before + 2 }, 20000)
            if (data.staysClosed) {
                compare(testControl.openCameras(), 0)
                compare(testControl.enabledCameras(), 0)
                server.userOpenAllCameras()
            }
            tryVerify(function () {
                return testControl.requestCount(26) + testControl.requestCount(25) > opens
            }, 30000)
            tryVerify(function () { return testControl.openCameras() === 2 }, 30000)
        }

        // While a take records, each question of an action that closes the server's cameras says that their
        // recordings end there and stay in the take; without a take it does not.
        function test_questionsDuringTake_data() {
            return [
                { tag: "restart process", submenu: "Server", item: "restartProcessItem", ends: true },
                { tag: "restart cameras", submenu: "Cameras", item: "restartCamerasItem", ends: false },
                { tag: "force reboot", submenu: "Cameras", item: "rebootCamerasItem", ends: true },
                { tag: "close", submenu: "Cameras", item: "closeCamerasItem", ends: true }
            ]
        }
        function test_questionsDuringTake(data) {
            var note = "<b>A take is recording.</b> The recordings of this server's cameras end now and are "
                       + "kept in the take, with the frames saved until then."
            var questions = []
            for (var recording = 0; recording < 2; ++recording) {
                panel.restartMenu.takeRecording = recording === 1
                openPopup(panel.restartButton, panel.restartMenu)
                mouseClick(menuItem(openSubmenu(panel.restartMenu, data.submenu), data.item))
                tryCompare(panel.confirmDialog, "opened", true)
                questions.push(panel.confirmDialog.question)
                if (recording === 1 && data.tag === "force reboot")
                    shot("server-reboot-during-take.png")
                panel.confirmDialog.reject()
                tryCompare(panel.confirmDialog, "visible", false)
            }
            panel.restartMenu.takeRecording = false
            verify(questions[0].indexOf("A take is recording") < 0, questions[0])
            compare(questions[1], data.ends ? questions[0] + "<br><br>" + note : questions[0])
        }

        // The real server reports no unformatted disk: the panel is shown one, and its state as the server's
        // format replies would set it.
        function test_formatUnformattedDevice() {
            var sections = panel.discoveredSections
            var device = "/dev/lumorafake1"
            sections.discovered = testControl.syntheticDiscovery
            testControl.setSyntheticStorage([{ device: device, formatted: false, formatting: false }])
            tryCompare(findChild(sections, "unformattedSection"), "visible", true)
            compare(findChild(sections, "storageSection").visible, false)
            var row = visibleRows("unformattedEntry")[0]
            verify(row.buttonEnabled)
            verify(!findChild(row, "busyIndicator").visible)

            mouseClick(row.button)
            var dialog = sections.formatDialog
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "FORMAT STORAGE DEVICE " + device + " TO ext4")
            verify(!dialog.okButton.enabled)
            tryCompare(dialog.okButton, "enabled", true, 7000)
            mouseClick(dialog.okButton)
            tryVerify(function () { return testControl.formatRequests().indexOf(device) >= 0 }, 10000)
            testControl.closeWarningBoxes()

            testControl.setSyntheticStorage([{ device: device, formatted: false, formatting: true }])
            row = visibleRows("unformattedEntry")[0]
            verify(findChild(row, "busyIndicator").visible)
            verify(!row.buttonEnabled)
            shot("server-formatting.png")

            testControl.setSyntheticStorage([{ device: device, formatted: true, formatting: false }])
            compare(findChild(sections, "unformattedSection").visible, false)
            compare(findChild(sections, "storageSection").visible, true)
            compare(visibleRows("storageEntry")[0].text, device + " (ext4)")
            sections.discovered = Qt.binding(function () { return panel.serverModel.discoveredDevices })
        }
    }
}

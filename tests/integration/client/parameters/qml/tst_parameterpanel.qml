import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/cameras"
import "qrc:/qml/components"

// The parameter panel on the selected camera, a real simulated colour camera that streams.
Item {
    id: root
    width: 480
    height: 900

    // The live view's mouse modes, which the panel's region button joins.
    ButtonGroup {
        id: mouseModes
        property bool settingsEnabled: true
    }
    Button {
        id: panMode
        checkable: true
        checked: true
        ButtonGroup.group: mouseModes
        visible: false
    }

    CameraParameters {
        id: panel
        anchors.fill: parent
        mouseButtonGroup: mouseModes
    }

    ParameterTestCase {
        id: test
        name: "ParameterPanel"
        shotItem: panel

        function search(text) {
            var field = findChild(panel, "searchField")
            field.text = text
        }
        function init() {
            if (lumoraBackEnd.selectedCamera.camera !== camera) {
                var before = listSpy.count
                lumoraBackEnd.selectedCamera.camera = camera
                tryVerify(function() { return listSpy.count > before }, 10000)
            }
            search("")
            findChild(panel, "sortToggle").checked = false
            panel.viewAllParameters = false
            fixture.clearSent()
        }

        function test_selectionShowsPanel() {
            lumoraBackEnd.selectedCamera.camera = null
            verify(!panel.visible)
            var before = listSpy.count
            lumoraBackEnd.selectedCamera.camera = camera
            verify(panel.visible)
            // The panel asked for the list: a fresh one arrives without the test asking.
            tryVerify(function() { return listSpy.count > before }, 10000)
            compare(findChild(panel, "parametersHeader").text, camera.info.screenName + " Parameters")
            // The pinned parameters of a colour camera, in the server's order.
            var list = findChild(panel, "parameterList")
            tryVerify(function() { return rowNames(list).length === 6 }, 5000)
            compare(rowNames(list), ["Width", "Height", "PixelFormat", "FrameRate", "Exposure", "ColorTemp"])
            verify(!findChild(rowNamed(panel, "Exposure"), "pin").visible, "no pins in the pinned list")
            shot("parameters-list")
            // As narrow as a side bar may be made.
            root.width = 340
            shot("parameters-list-narrow")
            root.width = 480

            findChild(panel, "viewAllButton").clicked()
            verify(panel.treeVisible)
            var tree = findChild(panel, "parameterTree")
            tryVerify(function() { return rowNamed(tree, "Gain") !== null }, 5000)
            verify(rowNamed(tree, "Analog Control") !== null, "categories head their parameters")
            verify(findChild(rowNamed(tree, "Gain"), "pin").visible, "pins in the tree")
            shot("parameters-tree")

            lumoraBackEnd.selectedCamera.camera = null
            verify(!panel.visible)
        }

        function test_searchListsMatchingNames() {
            findChild(panel, "viewAllButton").clicked()
            verify(panel.treeVisible)
            search("gain")
            verify(!panel.treeVisible, "a search shows a list even with every node on view")
            var list = findChild(panel, "parameterList")
            verify(list.visible)
            tryVerify(function() { return rowNames(list).length === list.count && list.count > 0 })
            var names = rowNames(list)
            for (var i = 0; i < names.length; ++i)
                verify(names[i].toLowerCase().indexOf("gain") >= 0, names[i])
            for (const expected of ["Gain", "AutoGain", "WB_R_GAIN_Value", "WB_GB_GAIN_Value"])
                verify(names.indexOf(expected) >= 0, expected + " in " + names)

            findChild(panel, "sortToggle").checked = true
            var shown = panel.listedParameters.map(function(p) { return p.displayName.toLowerCase() })
            var sorted = shown.slice().sort()
            compare(shown, sorted)

            findChild(panel, "viewAllButton").clicked()
            compare(findChild(panel, "searchField").text, "", "leaving every node empties the search")
        }

        function test_enteredValueReachesTheCamera() {
            // ColorTemp steps by 100 from 2000 on the simulated colour camera.
            var row = rowNamed(findChild(panel, "parameterList"), "ColorTemp")
            var field = control(row, "field")
            field.forceActiveFocus()
            field.selectAll()
            typeText("6550")
            keyClick(Qt.Key_Return)
            compare(fixture.sent, ["ColorTemp=6500"])
            compare(refreshedValue("ColorTemp").uint32Value, 6500)
        }

        function test_autoExposureDisablesExposure() {
            panel.viewAllParameters = true
            search("exposure")
            var list = findChild(panel, "parameterList")
            tryVerify(function() { return rowNamed(list, "AutoExposure") !== null })
            var exposure = rowNamed(list, "Exposure")
            var autoSwitch = control(rowNamed(list, "AutoExposure"), "switch")
            verify(control(exposure, "slider").enabled)

            mouseClick(autoSwitch)
            verify(!control(exposure, "slider").enabled, "auto exposure drives the value")
            verify(!control(exposure, "field").enabled)
            compare(fixture.sent, ["AutoExposure=true"])

            mouseClick(autoSwitch)
            // The camera hands the value back to the operator; the view reads its access again.
            tryVerify(function() { return control(rowNamed(list, "Exposure"), "slider").enabled }, 5000)
            verify(control(rowNamed(list, "Exposure"), "field").enabled)
        }

        function test_importWaitsForStreamToStop() {
            var tool = findChild(panel, "initializationTool")
            mouseClick(findChild(tool, "initializationHeader"))
            var importButton = findChild(tool, "importButton")
            verify(findChild(tool, "initializationButtons").visible)
            verify(!importButton.buttonEnabled)
            compare(importButton.tooltip,
                    "Import settings from initialization file: Cannot import settings when camera streaming")
            mouseMove(importButton, importButton.width / 2, importButton.height / 2)
            tryVerify(function() { return importButton.ToolTip.visible }, 2000, "the reason shows while disabled")
            verify(findChild(tool, "exportButton").buttonEnabled)

            camera.userApplyStreamSetting(Camera.NoStream)
            tryVerify(function() { return camera.status.isOpen && !camera.status.isStreaming }, 10000)
            verify(importButton.buttonEnabled)
            compare(importButton.tooltip, "Import settings from initialization file")
            shot("parameters-initialization-tool")

            camera.userApplyStreamSetting(Camera.StreamWithThumbnail)
            tryVerify(function() { return camera.status.isStreaming }, 10000)
            verify(!importButton.buttonEnabled)
            mouseMove(root, 0, 0)
            mouseClick(findChild(tool, "initializationHeader"))
        }

        function test_treeRowsCollapse() {
            panel.viewAllParameters = true
            var tree = findChild(panel, "parameterTree")
            tryVerify(function() { return rowNamed(tree, "DeviceVendorName") !== null }, 5000)
            var arrow = findChild(rowNamed(tree, "Device Control").parent, "arrow")
            mouseClick(arrow)
            compare(rowNamed(tree, "DeviceVendorName"), null, "a collapsed category hides its rows")
            verify(rowNamed(tree, "Gain") !== null, "other categories stay open")
            mouseClick(arrow)
            verify(rowNamed(tree, "DeviceVendorName") !== null)

            // A fresh list from the camera replaces every parameter object: the rows are made again for
            // the new objects, all expanded.
            mouseClick(findChild(rowNamed(tree, "Device Control").parent, "arrow"))
            var before = listSpy.count
            mouseClick(findChild(panel, "refreshButton"))
            tryVerify(function() { return listSpy.count > before }, 5000)
            tryVerify(function() {
                var row = rowNamed(tree, "Gain")
                return row !== null && row.paramModel === parameterNamed("Gain")
            }, 5000)
            verify(rowNamed(tree, "DeviceVendorName") !== null, "made again expanded")
        }

        function test_controlsByType() {
            panel.viewAllParameters = true
            var list = findChild(panel, "parameterList")

            search("devicevendorname")
            tryVerify(function() { return rowNamed(list, "DeviceVendorName") !== null })
            compare(control(rowNamed(list, "DeviceVendorName"), "stringValue").text, "Quorvane")

            search("triggersource")
            tryVerify(function() { return rowNamed(list, "TriggerSource") !== null })
            var combo = control(rowNamed(list, "TriggerSource"), "combo")
            compare(combo.model, ["Software", "Line0", "Line1"])
            compare(combo.currentText, "Software")
            combo.activated(1)
            compare(fixture.sent, ["TriggerSource=Line0"])
            compare(refreshedValue("TriggerSource").enumValue, "Line0")
            tryVerify(function() { return rowNamed(list, "TriggerSource") !== null })
            compare(control(rowNamed(list, "TriggerSource"), "combo").currentText, "Line0",
                    "a fresh row shows the camera's entry")
            control(rowNamed(list, "TriggerSource"), "combo").activated(0)

            fixture.clearSent()
            search("triggersoftware")
            tryVerify(function() { return rowNamed(list, "TriggerSoftware") !== null })
            var command = control(rowNamed(list, "TriggerSoftware"), "command")
            compare(command.text, "TriggerSoftware")
            mouseClick(command)
            compare(fixture.sent, ["TriggerSoftware="])
        }

        function test_regionButtonJoinsMouseModes() {
            var region = findChild(panel, "autoRoiButton")
            mouseClick(region)
            verify(region.checked)
            verify(!panMode.checked, "one mouse mode at a time")
            verify(lumoraBackEnd.showAllAutoAlgorithmRegions)
            mouseClick(region)
            verify(!region.checked, "pressed again, every mouse mode is off")
            verify(!panMode.checked)
            verify(!lumoraBackEnd.showAllAutoAlgorithmRegions)

            mouseClick(region)
            panel.visible = false
            verify(!region.checked, "a hidden button leaves no mode on")
            panel.visible = true

            mouseModes.settingsEnabled = false
            verify(!region.enabled, "the modes follow the live view's lock")
            mouseModes.settingsEnabled = true
            panMode.checked = true
        }

        function test_broadcastReachesTheOtherCamera() {
            var other = fixture.cameras[1]
            // ColorTemp is pinned: the broadcast carries the pinned values.
            var row = rowNamed(findChild(panel, "parameterList"), "ColorTemp")
            var field = control(row, "field")
            field.forceActiveFocus()
            field.selectAll()
            typeText("4200")
            keyClick(Qt.Key_Return)
            compare(refreshedValue("ColorTemp").uint32Value, 4200)

            mouseClick(findChild(panel, "broadcastButton"))
            var dialog = findChild(panel, "broadcastDialog")
            tryVerify(function() { return dialog.opened })
            var group = lumoraBackEnd.serverlist.displayGroups.getGroupForCamera(camera)
            compare(dialog.title, "Broadcast settings from " + camera.info.screenName + " to :")
            var groupButton = findChild(dialog.footer, "groupBroadcastButton")
            verify(groupButton.visible)
            compare(groupButton.text, group.groupName + " Group")
            grabImage(root).save(fixture.outputDir + "/parameters-broadcast-dialog.png")
            mouseClick(findChild(dialog.footer, "allBroadcastButton"))
            tryVerify(function() { return !dialog.visible })

            var otherSpy = Qt.createQmlObject("import QtTest 1.15; SignalSpy { signalName: 'parameterListUpdated' }",
                                              test)
            otherSpy.target = other
            tryVerify(function() {
                other.userGetFullParameterList()
                otherSpy.wait(5000)
                var all = other.qmlParamerterList.parameterList
                for (var i = 0; i < all.length; ++i) {
                    if (all.at(i).name === "ColorTemp")
                        return all.at(i).uint32Value === 4200
                }
                return false
            }, 10000, "the other camera took the value")
            otherSpy.destroy()
        }

        function test_settingsFileOptions() {
            var tool = findChild(panel, "initializationTool")
            mouseClick(findChild(tool, "initializationHeader"))
            var options = findChild(tool, "optionsButton")
            verify(!camera.settingsFileExists)
            verify(!options.buttonEnabled, "no options without a saved file")

            var save = findChild(tool, "saveButton")
            tryVerify(function() { return save.visible && save.enabled })
            // A click within the double-click interval of the header's would count as its second click.
            wait(Qt.styleHints.mouseDoubleClickInterval + 50)
            mouseClick(save)
            var saved = findChild(tool, "savedText")
            tryVerify(function() { return saved.visible }, 5000, "the save is confirmed")
            verify(camera.settingsFileExists)
            verify(options.buttonEnabled)
            tryVerify(function() { return !saved.visible }, 3000, "for a moment only")

            var menu = findChild(tool, "optionsMenu")
            mouseClick(options)
            tryVerify(function() { return menu.opened })
            compare(menu.itemAt(0).text, "Load saved settings on camera open")
            mouseClick(menu.itemAt(0))
            verify(camera.info.loadSettingsOnStart)
            compare(findChild(tool, "initializationTitle").color, Style.acceptColor)

            tryVerify(function() { return !menu.visible })
            mouseClick(options)
            tryVerify(function() { return menu.opened })
            mouseClick(menu.itemAt(2))
            var confirmation = findChild(tool, "clearConfirmation")
            tryVerify(function() { return confirmation.opened })
            compare(confirmation.title, "Are you sure you want to clear saved settings for "
                    + camera.info.screenName + "?")
            confirmation.accept()
            tryVerify(function() { return !confirmation.visible })
            verify(!camera.settingsFileExists)
            verify(!camera.info.loadSettingsOnStart, "clearing also ends loading on open")
            verify(!options.buttonEnabled)
            mouseMove(root, 0, 0)
            mouseClick(findChild(tool, "initializationHeader"))
        }

        function test_pinKeepsParameterListed() {
            panel.viewAllParameters = true
            search("gain")
            var list = findChild(panel, "parameterList")
            tryVerify(function() { return rowNamed(list, "Gain") !== null })
            mouseClick(findChild(rowNamed(list, "Gain"), "pin"))
            verify(parameterNamed("Gain").selected)
            findChild(panel, "viewAllButton").clicked()
            verify(rowNames(list).indexOf("Gain") >= 0, "a pinned parameter joins the list")

            // The pins are the application's: a fresh list from the camera comes pinned the same way.
            refreshedValue("Gain")
            verify(parameterNamed("Gain").selected)
            tryVerify(function() { return rowNamed(list, "Gain") !== null })
            panel.viewAllParameters = true
            search("gain")
            tryVerify(function() { return rowNamed(list, "Gain") !== null })
            mouseClick(findChild(rowNamed(list, "Gain"), "pin"))
            verify(!parameterNamed("Gain").selected)
        }

        function test_parameterMenuActsOnTheRow() {
            panel.viewAllParameters = true
            search("gain")
            var list = findChild(panel, "parameterList")
            tryVerify(function() { return rowNamed(list, "Gain") !== null })
            var menu = findChild(panel, "parameterMenu")
            mouseClick(rowNamed(list, "Gain"), 40, 20, Qt.RightButton)
            tryVerify(function() { return menu.opened })
            var group = lumoraBackEnd.serverlist.displayGroups.getGroupForCamera(camera)
            compare(menu.itemAt(0).text, "Broadcast Gain value to " + group.groupName + " group")
            compare(menu.itemAt(1).text, "Broadcast Gain value to all")
            compare(menu.itemAt(2).text, "Set to max: 480")
            grabImage(root).save(fixture.outputDir + "/parameters-row-menu.png")
            mouseClick(menu.itemAt(2))
            compare(fixture.sent, ["Gain=480"])
            tryVerify(function() { return !menu.visible })
            compare(menu.parameter, null, "closing forgets the parameter")
            compare(refreshedValue("Gain").uint32Value, 480)

            // A read-only row has no menu.
            search("sensorwidth")
            tryVerify(function() { return rowNamed(list, "SensorWidth") !== null })
            mouseClick(rowNamed(list, "SensorWidth"), 40, 20, Qt.RightButton)
            wait(0) // one event-loop turn, for a menu the row would open on a queued call
            verify(!menu.visible)
        }
    }
}

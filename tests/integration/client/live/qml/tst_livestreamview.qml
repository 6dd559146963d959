import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/cameras"

// The live view over the rig's five streaming cameras: zoom buttons, mouse modes and the groups' lock,
// rearranging by drag, detached groups, and stopping and starting the live stream.
Item {
    id: root
    width: 1400
    height: 900

    readonly property var config: lumoraBackEnd.config
    readonly property var groupList: lumoraBackEnd.serverlist.displayGroups
    readonly property var mainGroup: groupList.groups.at(0)

    Component {
        id: viewComponent
        LiveStreamView {
            width: root.width
            height: root.height
        }
    }

    TestCase {
        name: "LiveStreamView"
        when: windowShown

        function createView() {
            var view = createTemporaryObject(viewComponent, root)
            verify(view !== null)
            view.startLiveStream()
            // Until every painter of the shown group has a received image.
            tryVerify(function () { var shown = view.gridAt(0)
                                    return shown !== null && shown.cameraCount === mainGroup.cameras.length })
            var grid = view.gridAt(0)
            for (var i = 0; i < grid.cameraCount; ++i) {
                var painter = grid.cellAt(i).painter
                tryVerify(function () { return testPainters.showsImage(painter) }, 10000, "painter " + i + " shows an image")
            }
            return view
        }

        function find(view, name) {
            var item = findChild(view, name)
            verify(item !== null, name)
            return item
        }

        function painterOf(view, groupIndex, cameraIndex) {
            return view.gridAt(groupIndex).cellAt(cameraIndex).painter
        }

        function init() {
            lumoraBackEnd.selectedCamera.reset()
            config.groupsLocked = true
        }

        function test_zoomButtonsActOnTheSelectedPainter() {
            var view = createView()
            var zoomIn = find(view, "zoomInButton")
            var zoomOut = find(view, "zoomOutButton")
            var reset = find(view, "zoomResetButton")
            verify(!zoomIn.enabled && !zoomOut.enabled && !reset.enabled)
            // Each says why while the pointer rests on it.
            for (var button of [zoomIn, zoomOut, reset])
                compare(button.parent.parent.shownTooltip, "Select a camera first (right-click its picture)")

            var selected = painterOf(view, 0, 1)
            var other = painterOf(view, 0, 2)
            mouseClick(selected)
            compare(lumoraBackEnd.selectedCamera.camera, mainGroup.cameras.at(1))
            verify(zoomIn.enabled && zoomOut.enabled && reset.enabled)
            compare(zoomIn.parent.parent.shownTooltip, "Zoom In")

            mouseClick(zoomIn)
            verify(selected.validZoomRegion())
            verify(!other.validZoomRegion())
            mouseClick(reset)
            verify(!selected.validZoomRegion())
            mouseClick(zoomOut)
            verify(selected.validZoomRegion())
            verify(!other.validZoomRegion())
            mouseClick(reset)

            // The wheel zooms the painter under the mouse, selected or not.
            mouseWheel(other, other.width / 2, other.height / 2, 0, 120)
            verify(other.validZoomRegion())
            verify(!selected.validZoomRegion())
        }

        function test_mouseModesFollowTheLock() {
            var view = createView()
            var grid = view.gridAt(0)
            verify(view.panModeButton.checked)
            verify(grid.panMode)
            compare(grid.selectionRegionType, CThumbnailPainterLive.NO_REGION)

            mouseClick(view.areaModeButton)
            verify(view.areaModeButton.checked)
            verify(!grid.panMode)
            compare(grid.selectionRegionType, CThumbnailPainterLive.ZOOM_REGION)
            verify(!grid.rearrangeMode)
            verify(!grid.cellAt(0).dragArea.enabled)

            // Unlocked: the modes are disabled but keep their choice, and cells can be dragged.
            config.groupsLocked = false
            verify(!view.panModeButton.enabled && !view.areaModeButton.enabled)
            var panArea = view.panModeButton.parent.parent
            compare(panArea.shownTooltip, "Lock the display groups first")
            mouseMove(panArea, panArea.width / 2, panArea.height / 2)
            tryCompare(panArea.ToolTip.toolTip, "visible", true)
            compare(panArea.ToolTip.toolTip.text, "Lock the display groups first")
            tryCompare(panArea.ToolTip.toolTip, "opacity", 1)
            grabImage(view).save(testOutputDir + "/live-view-mouse-modes-reason.png")
            verify(view.areaModeButton.checked)
            verify(grid.rearrangeMode)
            verify(grid.cellAt(0).dragArea.enabled)

            config.groupsLocked = true
            verify(view.panModeButton.enabled && view.areaModeButton.enabled)
            verify(view.panModeButton.checked)
            verify(grid.panMode)
            compare(grid.selectionRegionType, CThumbnailPainterLive.NO_REGION)
        }

        // A long press picks the first cell up; dropped on the third slot, the group's order changes.
        function test_dragRearrangesTheGroup() {
            config.groupsLocked = false
            var view = createView()
            var grid = view.gridAt(0)
            var first = mainGroup.cameras.at(0)
            var second = mainGroup.cameras.at(1)
            var from = grid.cellAt(0).mapToItem(grid, grid.cellWidth / 2, grid.cellHeight / 2)
            var to = grid.cellAt(2).mapToItem(grid, grid.cellWidth / 2, grid.cellHeight / 2)

            mousePress(grid, from.x, from.y)
            // Picked up once the press has lasted the cell's press-and-hold time.
            tryVerify(function () { return grid.cellAt(0).held })
            var steps = 10
            for (var i = 1; i <= steps; ++i) {
                mouseMove(grid, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps)
                // The cell's drag hands its position to the drop areas on a posted event: one turn per step.
                wait(0)
            }
            compare(grid.dragTo, 2)
            // Shown in the new order while dragged: the second camera moved into the first slot.
            compare(grid.cellAt(1).slot, 0)
            grabImage(view).save(testOutputDir + "/live-view-dragging.png")
            mouseRelease(grid, to.x, to.y)
            tryCompare(mainGroup.cameras, "length", 5)
            tryVerify(function () { return mainGroup.cameras.at(2) === first })
            compare(mainGroup.cameras.at(0), second)
            compare(lumoraBackEnd.selectedCamera.camera, null)
            mainGroup.move(2, 0)
            compare(mainGroup.cameras.at(0), first)

            // A short press and release selects the camera instead.
            mouseClick(grid, from.x, from.y)
            compare(lumoraBackEnd.selectedCamera.camera, first)
        }

        function test_detachedGroupWindow() {
            var second = groupList.addNewGroup("second")
            try {
                var view = createView()
                var tabBar = view.tabBar
                tryCompare(tabBar, "count", 2)
                tabBar.currentIndex = 0
                var grid = view.gridAt(0)

                mouseClick(find(view, "detachButton"))
                verify(grid.windowDetached)
                compare(tabBar.currentIndex, 1)
                var tab = tabBar.itemAt(0)
                verify(!tab.enabled)
                compare(tab.width, 0)
                tryCompare(grid.detachedWindow, "visible", true)
                compare(grid.detachedWindow.width, 640)
                compare(grid.detachedWindow.height, 480)
                compare(grid.detachedWindow.title, mainGroup.groupName)
                compare(find(grid, "cellArea").parent, grid.detachedWindow.contentItem)
                compare(grid.cameraCount, 5)

                // The selected camera's tab does not open while its group is detached.
                lumoraBackEnd.selectedCamera.camera = mainGroup.cameras.at(0)
                compare(tabBar.currentIndex, 1)

                grid.detachedWindow.close()
                tryCompare(grid, "windowDetached", false)
                verify(tab.enabled)
                verify(tab.width > 0)
                verify(!grid.detachedWindow.visible)
                compare(find(grid, "cellArea").parent, grid)

                lumoraBackEnd.selectedCamera.camera = mainGroup.cameras.at(1)
                compare(tabBar.currentIndex, 0)
            } finally {
                groupList.removeGroup(second)
            }
        }

        // The overlay and false-colour menus set what every painter of every grid draws.
        function test_overlayAndFalseColorMenus() {
            var view = createView()
            var controls = view.overlayControls
            var painter = painterOf(view, 0, 0)
            compare(painter.overlayType, CThumbnailPainterLive.NO_OVERLAY)
            compare(painter.falseColorThreshold, 250)
            verify(!painter.showFalseColor)

            mouseClick(find(view, "overlayOptionsButton"))
            tryCompare(controls.overlayMenu, "opened", true)
            var colorItem = find(controls.overlayMenu, "overlayColorItem")
            verify(!colorItem.enabled)
            // The greyed entry says why under its text.
            var colorReason = find(colorItem, "reasonText")
            verify(colorReason.visible)
            compare(colorReason.text, "Choose an overlay type first")
            grabImage(view).save(testOutputDir + "/live-view-overlay-menu-reason.png")
            var typeMenu = find(controls.overlayMenu, "overlayTypeMenu")
            compare(typeMenu.count, 8)
            compare(typeMenu.itemAt(4).text, "Cross Hairs (Circle)")
            mouseClick(controls.overlayMenu.itemAt(0)) // "Type"
            tryCompare(typeMenu, "opened", true)
            mouseClick(typeMenu.itemAt(6)) // "4x4 Grid"
            compare(controls.selectedOverlay, CThumbnailPainterLive.GRID_4x4_OVERLAY)
            compare(painter.overlayType, CThumbnailPainterLive.GRID_4x4_OVERLAY)
            verify(colorItem.enabled)
            verify(!colorReason.visible)

            mouseClick(find(view, "overlayOptionsButton"))
            tryCompare(controls.overlayMenu, "opened", true)
            var widthBox = find(controls.overlayMenu, "overlayWidthBox")
            widthBox.increase()
            widthBox.valueModified()
            compare(painter.overlayWidth, 4)
            controls.overlayMenu.close()

            mouseClick(find(view, "falseColorOptionsButton"))
            tryCompare(controls.falseColorMenu, "opened", true)
            var toggle = find(controls.falseColorMenu, "falseColorToggle")
            compare(toggle.text, "Enable False Color")
            mouseClick(toggle)
            verify(painter.showFalseColor)
            compare(toggle.text, "Disable False Color")
            mouseClick(find(view, "falseColorOptionsButton"))
            tryCompare(controls.falseColorMenu, "opened", true)
            var field = find(controls.falseColorMenu, "falseColorThresholdField")
            field.selectAll()
            field.forceActiveFocus()
            keyClick(Qt.Key_Delete)
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_0)
            keyClick(Qt.Key_0)
            keyClick(Qt.Key_Return)
            compare(find(controls.falseColorMenu, "falseColorThresholdSlider").value, 100)
            compare(painter.falseColorThreshold, 100)
            // Out of range: the field does not accept it, the threshold stays.
            keyClick(Qt.Key_0)
            keyClick(Qt.Key_Return)
            compare(painter.falseColorThreshold, 100)
            controls.falseColorMenu.close()
        }

        function test_liveStreamStopsAndStarts() {
            var view = createView()
            verify(view.refreshTimer.running)
            compare(view.refreshTimer.interval, Math.floor(1000 / config.thumbnailDisplayFrameRate))
            config.setThumbnailDisplayFrameRate(10)
            compare(view.refreshTimer.interval, 100)
            config.setThumbnailDisplayFrameRate(15)

            view.stopLiveStream()
            verify(!view.refreshTimer.running)
            verify(!view.thumbnailsStarted)
            for (var i = 0; i < 5; ++i) {
                var camera = mainGroup.cameras.at(i)
                tryVerify(function () { return !camera.status.isStreaming && camera.status.isOpen }, 15000)
            }
            view.startLiveStream()
            verify(view.refreshTimer.running)
            verify(view.thumbnailsStarted)
            for (var j = 0; j < 5; ++j) {
                var started = mainGroup.cameras.at(j)
                tryVerify(function () { return started.status.isStreaming }, 15000)
            }
        }
    }
}

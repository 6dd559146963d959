import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/cameras"

// One grid over the rig's group of five streaming cameras: its layout, full screen, the mouse on the
// thumbnails and the context menu.
Item {
    id: root
    width: 1100
    height: 1100

    readonly property var groupList: lumoraBackEnd.serverlist.displayGroups
    readonly property var mainGroup: groupList.groups.at(0)

    // What the live view's refresh timer does: every camera pushes its newest thumbnail into its painter.
    Timer {
        running: true
        repeat: true
        interval: 66
        onTriggered: lumoraBackEnd.serverlist.updateAllThumbnails()
    }

    Component {
        id: gridComponent
        ThumbnailGrid {}
    }

    TestCase {
        name: "ThumbnailGrid"
        when: windowShown

        function createGrid(properties) {
            var grid = createTemporaryObject(gridComponent, root, properties)
            verify(grid !== null)
            // Until every painter shows a received image.
            for (var i = 0; i < grid.cameraCount; ++i) {
                var painter = grid.cellAt(i).painter
                tryVerify(function () { return testPainters.showsImage(painter) }, 10000, "painter " + i + " shows an image")
            }
            return grid
        }

        function centreOf(item) {
            return { x: item.width / 2, y: item.height / 2 }
        }

        function init() {
            lumoraBackEnd.selectedCamera.reset()
        }

        function test_layout_data() {
            return [
                { tag: "five cameras in 1000 x 500", solo: false, w: 1000, h: 500, n: 5, rows: 2, columns: 3,
                  cellW: 333.333, cellH: 250, painterW: 323.333, painterH: 240 },
                { tag: "five cameras in 500 x 1000", solo: false, w: 500, h: 1000, n: 5, rows: 4, columns: 2,
                  cellW: 250, cellH: 250, painterW: 240, painterH: 240 },
                { tag: "five cameras in 1000 x 1000", solo: false, w: 1000, h: 1000, n: 5, rows: 3, columns: 2,
                  cellW: 500, cellH: 333.333, painterW: 490, painterH: 323.333 },
                { tag: "one camera fills the grid", solo: true, w: 1000, h: 500, n: 1, rows: 1, columns: 1,
                  cellW: 1000, cellH: 500, painterW: 990, painterH: 490 }
            ]
        }

        function test_layout(data) {
            var group = mainGroup
            var soloCamera = mainGroup.cameras.at(4)
            if (data.solo) {
                group = groupList.addNewGroup("solo")
                groupList.addToGroup(group, soloCamera)
            }
            try {
                var grid = createGrid({ width: data.w, height: data.h, displayGroup: group })
                compare(grid.cameraCount, data.n)
                compare(grid.rows, data.rows)
                compare(grid.columns, data.columns)
                fuzzyCompare(grid.cellWidth, data.cellW, 0.001)
                fuzzyCompare(grid.cellHeight, data.cellH, 0.001)
                for (var i = 0; i < data.n; ++i) {
                    var painter = grid.cellAt(i).painter
                    var topLeft = painter.mapToItem(grid, 0, 0)
                    fuzzyCompare(painter.width, data.painterW, 0.001)
                    fuzzyCompare(painter.height, data.painterH, 0.001)
                    // Centred in its cell, row by row.
                    fuzzyCompare(topLeft.x, (i % data.columns) * data.cellW + 5, 0.01)
                    fuzzyCompare(topLeft.y, Math.floor(i / data.columns) * data.cellH + 5, 0.01)
                    var camera = group.cameras.at(i)
                    compare(painter.title, camera.info.screenName)
                    compare(painter.cameraSerial, camera.info.serialNumber)
                    compare(camera.thumbnailDecimationFactor, group.thumbnailDecimationFactor)
                }
            } finally {
                if (data.solo) {
                    // Back at the end of the first group, where it was.
                    groupList.addToGroup(mainGroup, soloCamera)
                    groupList.removeGroup(group)
                }
            }
        }

        function test_fullScreenedCameraAloneAtFullResolution() {
            var grid = createGrid({ width: 1000, height: 500, displayGroup: mainGroup })
            var camera = mainGroup.cameras.at(2)
            var other = mainGroup.cameras.at(0)
            grid.fullScreenedCam = camera
            compare(grid.cameraCount, 1)
            compare(grid.rows, 1)
            compare(grid.columns, 1)
            compare(grid.cellAt(0).camera, camera)
            compare(grid.cellAt(0).painter.width, 990)
            compare(camera.thumbnailDecimationFactor, 0)
            compare(other.thumbnailDecimationFactor, mainGroup.thumbnailDecimationFactor)

            grid.fullScreenedCam = null
            compare(grid.cameraCount, 5)
            compare(camera.thumbnailDecimationFactor, mainGroup.thumbnailDecimationFactor)

            // Hiding the grid ends full screen.
            grid.fullScreenedCam = camera
            grid.visible = false
            compare(grid.fullScreenedCam, null)
        }

        // A press and release without a rectangle selects the open camera whatever the mouse mode.
        function test_clickSelectsOpenCamera_data() {
            return [
                { tag: "pan mode", panMode: true, type: CThumbnailPainterLive.NO_REGION, rearrange: false },
                { tag: "area mode", panMode: false, type: CThumbnailPainterLive.ZOOM_REGION, rearrange: false },
                { tag: "auto-algorithm region", panMode: false, type: CThumbnailPainterLive.AUTO_ALGORITHM_REGION,
                  rearrange: false },
                { tag: "focus-tool region", panMode: false, type: CThumbnailPainterLive.TOOL_REGION, rearrange: false },
                { tag: "groups unlocked", panMode: true, type: CThumbnailPainterLive.NO_REGION, rearrange: true }
            ]
        }

        function test_clickSelectsOpenCamera(data) {
            var grid = createGrid({ width: 1000, height: 500, displayGroup: mainGroup, panMode: data.panMode,
                                    selectionRegionType: data.type, rearrangeMode: data.rearrange })
            var cell = grid.cellAt(1)
            var at = centreOf(cell.painter)
            // A move of 5 pixels is still a click.
            mousePress(cell.painter, at.x, at.y)
            mouseMove(cell.painter, at.x + 5, at.y)
            mouseRelease(cell.painter, at.x + 5, at.y)
            compare(lumoraBackEnd.selectedCamera.camera, mainGroup.cameras.at(1))
            verify(cell.painter.isSelected)
            verify(!grid.cellAt(0).painter.isSelected)
            verify(!cell.painter.validZoomRegion())
        }

        function test_rectangleInAreaModeZoomsWithoutSelecting() {
            var grid = createGrid({ width: 1000, height: 500, displayGroup: mainGroup,
                                    selectionRegionType: CThumbnailPainterLive.ZOOM_REGION })
            var painter = grid.cellAt(0).painter
            mousePress(painter, 60, 60)
            mouseMove(painter, 120, 100)
            mouseMove(painter, 180, 140)
            mouseRelease(painter, 180, 140)
            verify(painter.validZoomRegion())
            compare(lumoraBackEnd.selectedCamera.camera, null)
            verify(!painter.validSelectionRegionStart())
        }

        function test_wheelZoomsThePainterUnderTheMouse() {
            var grid = createGrid({ width: 1000, height: 500, displayGroup: mainGroup })
            var selected = grid.cellAt(0).painter
            var under = grid.cellAt(3).painter
            mouseClick(selected, 50, 50)
            compare(lumoraBackEnd.selectedCamera.camera, mainGroup.cameras.at(0))

            mouseWheel(under, under.width / 2, under.height / 2, 0, 120)
            verify(under.validZoomRegion())
            verify(!selected.validZoomRegion())

            // The grid's zoom signals act on the selected painter only.
            grid.zoomInSelected()
            verify(selected.validZoomRegion())
            grid.zoomFullSelected()
            verify(!selected.validZoomRegion())
            verify(under.validZoomRegion())
            under.clearZoomRegion()
        }

        function test_contextMenuFullScreenAndShowGroup() {
            var grid = createGrid({ width: 1000, height: 500, displayGroup: mainGroup })
            var cell = grid.cellAt(4)
            var menu = grid.contextMenu
            // Near the grid's bottom right corner the menu opens up and to the left of the mouse.
            mouseClick(cell.painter, cell.painter.width - 20, cell.painter.height - 20, Qt.RightButton)
            tryCompare(menu, "opened", true)
            var menuTopLeft = menu.parent.mapToItem(grid, menu.x, menu.y)
            verify(menuTopLeft.x + menu.width <= grid.width)
            verify(menuTopLeft.y >= 0 && menuTopLeft.y + menu.height <= grid.height)
            verify(menu.itemAt(0).enabled) // "Select"
            verify(!menu.itemAt(2).enabled) // "Show group"
            mouseClick(menu.itemAt(1)) // "Full Screen + Select"
            compare(lumoraBackEnd.selectedCamera.camera, mainGroup.cameras.at(4))
            compare(grid.fullScreenedCam, mainGroup.cameras.at(4))
            compare(grid.cameraCount, 1)
            tryCompare(menu, "opened", false)

            var painter = grid.cellAt(0).painter
            mouseClick(painter, 100, 100, Qt.RightButton)
            tryCompare(menu, "opened", true)
            verify(!menu.itemAt(0).enabled) // already selected
            verify(!menu.itemAt(1).enabled) // a camera is full screen already
            mouseClick(menu.itemAt(2)) // "Show group"
            compare(grid.fullScreenedCam, null)
            compare(grid.cameraCount, 5)
            tryCompare(menu, "opened", false)
        }

        // A closed camera cannot be selected, and closing the full-screened camera shows the group again.
        function test_closedCamera() {
            var grid = createGrid({ width: 1000, height: 500, displayGroup: mainGroup })
            var camera = mainGroup.cameras.at(3)
            var selected = mainGroup.cameras.at(0)
            lumoraBackEnd.selectedCamera.camera = selected
            grid.fullScreenedCam = camera
            camera.userDisable()
            tryVerify(function () { return !camera.status.isOpen }, 10000)
            compare(grid.fullScreenedCam, null)
            compare(grid.cameraCount, 5)

            var cell = grid.cellAt(3)
            mouseClick(cell.painter, cell.painter.width / 2, cell.painter.height / 2)
            compare(lumoraBackEnd.selectedCamera.camera, selected)
            mouseClick(cell.painter, cell.painter.width / 2, cell.painter.height / 2, Qt.RightButton)
            tryCompare(grid.contextMenu, "opened", true)
            verify(!grid.contextMenu.itemAt(0).enabled) // "Select"
            verify(!grid.contextMenu.itemAt(1).enabled) // "Full Screen + Select"
            grid.contextMenu.close()

            // Closed while its thumbnail was being restarted for full screen: open again, it shows images again.
            camera.userEnable()
            tryVerify(function () { return camera.status.isStreaming }, 30000)
            tryVerify(function () { return testPainters.showsImage(cell.painter) }, 10000, "shows an image again")
        }
    }
}

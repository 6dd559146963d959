import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraPro 1.0

// The group views' tests over a GroupViewsScene: the real server's four cameras in two groups before each
// test, open and streaming as the program set them up (testStreaming), every menu closed after it, and the
// mouse and menu steps the tests share.
TestCase {
    id: test

    property Item scene
    readonly property Item root: scene
    readonly property var panel: scene.panel
    readonly property var verboseRow: scene.verboseRow
    readonly property var restartMenu: scene.restartMenu
    readonly property var streamMenu: scene.streamMenu
    readonly property var cameraStub: scene.cameraStub
    readonly property var displayGroups: lumoraBackEnd.serverlist.displayGroups
    readonly property var config: lumoraBackEnd.config
    readonly property string images: "qrc:/resources/images/"
    readonly property var cameras: testCameras
    readonly property int streamSetting: testStreaming ? Camera.StreamWithThumbnail : Camera.NoStream
    // A real server answers one request at a time, and a busy machine makes each answer slow.
    readonly property int stateTimeout: 60000

    function group(i) { return displayGroups.groups.at(i) }
    function groupArea(i) { return panel.groupView.listView.itemAtIndex(i) }
    function row(g, i) { return groupArea(g).rows.itemAt(i) }
    function serials(g) {
        var list = []
        var model = group(g).cameras
        for (var i = 0; i < model.length; ++i)
            list.push(model.at(i).info.serialNumber)
        return list
    }
    function serial(c) { return cameras[c].info.serialNumber }

    // Groups "default" (cameras 0, 1) and "Second" (cameras 2, 3), locked, nothing selected, all open and
    // streaming or not as the program's cameras do.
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
            if (cameras[c].streamSetting !== streamSetting)
                cameras[c].userApplyStreamSetting(streamSetting)
            if (!cameras[c].status.isOpenedOrOpening)
                cameras[c].userEnable()
        }
        for (c = 0; c < 4; ++c)
            tryVerify(function() { return cameras[c].status.isOpen && cameras[c].status.isStreaming === testStreaming },
                      stateTimeout, "camera " + c + (testStreaming ? " streams" : " is open without a stream"))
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

    SignalSpy {
        id: holdSpy
        signalName: "pressAndHold"
    }

    // Presses `rowItem` at `from` (in root's coordinates) and returns once the press has lasted the row's
    // press-and-hold time, when an unlocked row is held.
    function pressAndHold(rowItem, from) {
        holdSpy.target = findChild(rowItem, "rowPressArea")
        holdSpy.clear()
        mousePress(root, from.x, from.y)
        tryCompare(holdSpy, "count", 1)
    }

    // The held row to (x, y) in root's coordinates. The row's drag hands its new position to the drop areas
    // on a posted event, so each step gets its own event-loop turn before the next.
    function moveHeld(x, y) {
        mouseMove(root, x, y, -1, Qt.LeftButton)
        wait(0) // one event-loop turn for the posted move
    }

    // Press and hold, move in steps to `target`'s centre and release there.
    function dragRow(rowItem, target, targetY) {
        var content = rowItem.content
        var from = content.mapToItem(root, content.width / 2, content.height / 2)
        var to = target.mapToItem(root, target.width / 2, targetY === undefined ? target.height / 2 : targetY)
        pressAndHold(rowItem, from)
        var steps = 12
        for (var i = 1; i <= steps; ++i)
            moveHeld(from.x, from.y + (to.y - from.y) * i / steps)
        mouseRelease(root, from.x, to.y)
    }

    // The menu item that opens `submenu` inside `menu`, clicked as the operator opens a submenu.
    function openSubmenu(menu, submenu) {
        for (var i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i).subMenu === submenu)
                mouseClick(menu.itemAt(i))
        }
        tryCompare(submenu, "opened", true)
    }
}

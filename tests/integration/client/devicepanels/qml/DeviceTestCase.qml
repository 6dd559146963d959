import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15

// What every panel test needs: the rig's state, pictures without a tooltip over them, and the items of
// menus and the closing of every pop-up a test opened.
TestCase {
    id: test

    property var scene: null
    property var popups: []
    readonly property var server: testServer
    readonly property var control: testControl

    when: windowShown

    function shot(name) {
        mouseMove(scene, scene.width - 5, scene.height - 5)
        tryCompare(ToolTip.toolTip, "visible", false)
        grabImage(scene).save(testOutputDir + "/" + name)
    }
    function isColor(actual, expected) { return Qt.colorEqual(actual, expected) }
    function clickOpens(button, popup) {
        verify(button.enabled, button.objectName + " disabled")
        // A button that just appeared has its row laid out again before the click lands on it.
        waitForItemPolished(button.parent)
        mouseClick(button)
        tryCompare(popup, "opened", true)
    }
    // OK or Cancel, and the dialog gone, so the next click reaches the panel rather than the dimmed overlay.
    function answer(dialog, ok) {
        if (ok)
            dialog.accept()
        else
            dialog.reject()
        tryCompare(dialog, "visible", false)
    }
    function menuItem(menu, text) {
        for (var i = 0; i < menu.count; ++i) {
            var item = menu.itemAt(i)
            if (item && item.text === text)
                return item
        }
        return null
    }
    function closePopups() {
        for (var i = 0; i < popups.length; ++i) {
            popups[i].close()
            tryCompare(popups[i], "visible", false)
        }
    }
    function recordingDevice(name) {
        var devices = server.allRecordingDevices
        for (var i = 0; i < devices.length; ++i) {
            if (devices.at(i).deviceName === name)
                return devices.at(i)
        }
        return null
    }
    function storageDevice(name) {
        var devices = server.storageDeviceList.storageDevices
        for (var i = 0; i < devices.length; ++i) {
            if (devices.at(i).deviceName === name)
                return devices.at(i)
        }
        return null
    }
    // The disk the server runs from.
    function systemDisk() {
        var devices = server.storageDeviceList.storageDevices
        for (var i = 0; i < devices.length; ++i) {
            if (server.storageDeviceList.isRootDrive(devices.at(i).mountPoint))
                return devices.at(i)
        }
        return null
    }

    function initTestCase() {
        verify(testRigFailure === "", testRigFailure)
    }
    function cleanup() {
        closePopups()
        control.setUnix(true)
    }
}

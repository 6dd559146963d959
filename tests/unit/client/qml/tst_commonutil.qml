import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import LumoraPro 1.0
import "qrc:/qml/components/js"
import "qrc:/qml/components"

Item {
    id: root
    width: 400
    height: 300

    // A parent near the window's right edge, and a menu wider than the room to its right.
    Item {
        id: anchorItem
        x: 300
        y: 40
        width: 60
        height: 30

        PopupMenu {
            id: menu
            width: 150
            MenuItem { text: "first" }
            MenuItem { text: "second" }
        }
    }

    TestCase {
        name: "CommonUtil"
        when: windowShown

        function cleanup() {
            menu.close()
            tryCompare(menu, "visible", false)
        }

        function test_menuAtItsParentEndsAtTheParentsRightEdge() {
            menu.x = 0
            menu.y = anchorItem.height
            menu.open()
            CommonUtil.keepPopupMenuWithinBoundaries(menu, root.Window.window, undefined)
            // Its right edge lies on the parent's right edge, and it stays below the parent.
            compare(menu.x + menu.width, anchorItem.width)
            compare(menu.y, anchorItem.height)
        }

        function test_menuAtAClickNearTheBottomRightOpensUpAndLeft() {
            var click = { x: 50, y: 240 } // in the parent: window point (350, 280)
            menu.open()
            CommonUtil.keepPopupMenuWithinBoundaries(menu, root.Window.window, click)
            compare(menu.x, click.x - menu.width)
            compare(menu.y, click.y - menu.height)
        }

        function test_menuWithRoomStaysWhereItIs() {
            var click = { x: -250, y: 10 } // window point (50, 50)
            menu.open()
            CommonUtil.keepPopupMenuWithinBoundaries(menu, root.Window.window, click)
            compare(menu.x, click.x)
            compare(menu.y, click.y)
        }

        function test_mountStateText_data() {
            // The device's own enumeration: the helpers must read the numbers the model reports.
            function disk(state, formatting, formatted) {
                return { mountState: state, isFormatting: formatting, isFormatted: formatted }
            }
            var unmounted = IStorageDevice.MountStateUnMounted
            return [
                { tag: "mounted", device: disk(IStorageDevice.MountStateMounted, false, true),
                  text: "(Mounted)", color: "#ffffff" },
                { tag: "unmounted, formatting", device: disk(unmounted, true, false),
                  text: "(Unmounted - Formatting in progress...)", color: "#ffc107" },
                { tag: "unmounted, unformatted", device: disk(unmounted, false, false),
                  text: "(Unmounted - Unformatted)", color: "#ffc107" },
                { tag: "unmounted, formatted", device: disk(unmounted, false, true),
                  text: "(Unmounted)", color: "#ffc107" },
                { tag: "not found", device: disk(IStorageDevice.MountStateNotFound, false, true),
                  text: "(Not found)", color: "#f44336" },
                { tag: "anything else", device: disk(7, false, true), text: "(INVALID)", color: "#f44336" },
            ]
        }

        function test_mountStateText(data) {
            compare(CommonUtil.getMountStateStr(data.device), data.text)
            compare(Qt.colorEqual(CommonUtil.getMountStateColor(data.device), data.color), true)
        }

        function test_cameraIcon_data() {
            function camera(status, discovered) {
                var s = { isUpdating: false, isRecordingActive: false, isStoppingRecording: false,
                          isStreaming: false, isOpen: false }
                for (var key in status)
                    s[key] = status[key]
                return { status: s, info: { isDiscovered: discovered } }
            }
            return [
                { tag: "updating beats streaming", camera: camera({ isUpdating: true, isStreaming: true, isOpen: true }, true),
                  icon: "hourglass_empty_white_36dp.svg" },
                { tag: "recording", camera: camera({ isRecordingActive: true, isStreaming: true }, true),
                  icon: "radio_button_checked_red_36dp.svg" },
                { tag: "stopping a recording", camera: camera({ isStoppingRecording: true, isStreaming: true }, true),
                  icon: "radio_button_unchecked_red_36dp.svg" },
                { tag: "streaming", camera: camera({ isStreaming: true, isOpen: true }, true),
                  icon: "videocam_filled_green_36dp.svg" },
                { tag: "open", camera: camera({ isOpen: true }, true), icon: "videocam_filled_white_36dp.svg" },
                { tag: "discovered", camera: camera({}, true), icon: "videocam_white_36dp.svg" },
                { tag: "nothing", camera: camera({}, false), icon: "videocam_off_white_36dp.svg" },
            ]
        }

        function test_cameraIcon(data) {
            compare(CommonUtil.getCameraIconSource(data.camera), "qrc:/resources/images/" + data.icon)
        }

        function test_serverIcon() {
            compare(CommonUtil.getServerIconSource({ status: { isConnected: true } }),
                    "qrc:/resources/images/desktop_windows_white_36dp.svg")
            compare(CommonUtil.getServerIconSource({ status: { isConnected: false } }),
                    "qrc:/resources/images/desktop_access_disabled_white_36dp.svg")
        }

        function test_everyNamedIconIsInTheBundle() {
            var names = ["hourglass_empty_white_36dp.svg", "radio_button_checked_red_36dp.svg",
                         "radio_button_unchecked_red_36dp.svg", "videocam_filled_green_36dp.svg",
                         "videocam_filled_white_36dp.svg", "videocam_white_36dp.svg",
                         "videocam_off_white_36dp.svg", "desktop_windows_white_36dp.svg",
                         "desktop_access_disabled_white_36dp.svg", "lmpFull.png"]
            for (var i = 0; i < names.length; ++i) {
                var image = Qt.createQmlObject('import QtQuick 2.15; Image { source: "qrc:/resources/images/'
                                               + names[i] + '" }', root)
                tryCompare(image, "status", Image.Ready, 2000, names[i])
                verify(image.sourceSize.width > 0, names[i])
                image.destroy()
            }
        }
    }
}

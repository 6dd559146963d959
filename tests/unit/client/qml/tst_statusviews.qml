import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "qrc:/qml/servers"
import "qrc:/qml/components"
import "qrc:/qml/servers/StatusTexts.js" as StatusTexts

// The status bar and the status tree over stand-ins that hold the properties the server list, a server,
// its cameras and the log list offer: the texts and colours each figure gives.
Item {
    id: root
    width: 1280
    height: 720

    readonly property int statusError: 0
    readonly property int statusWarning: 1
    readonly property int statusAcceptable: 2
    readonly property int statusNotAvailable: 3

    Component {
        id: serverListStub
        QtObject {
            property var servers: ({ length: 0 })
            property int numServersRunning: 0
            property int numStreamingCameras: 0
            property int numCameras: 0
            property int totalDroppedFrames: 0
            property int totalMissedSaves: 0
            property int largestPtpOffsetNs: 0
            property int globalPtpOffsetStatus: 3
            property int globalLowestCameraStatus: 3
            property int globalDiskSpaceStatus: 3
            property int globalMemoryUsageStatus: 3
            property int globalCpuUsageStatus: 3
            property int globalTemperatureStatus: 3
            property bool hasLongRequest: false
        }
    }
    Component {
        id: logListStub
        QtObject {
            property int warningCount: 0
            property int errorCount: 0
        }
    }
    Component {
        id: cameraStub
        QtObject {
            property QtObject info: QtObject {
                property string screenName: "Left"
                property QtObject imageRoi: QtObject {
                    property int width: 1920
                    property int height: 1200
                }
            }
            property QtObject status: QtObject {
                property bool isOpen: true
                property int streamingStatus: 2
                property double captureFrameRate: 39.6
                property int ptpNsOffset: 268435455
                readonly property int ptpNsOffsetNoPtp: 268435455
                property int dropFramesCount: 3
                property int missedSaveCount: 0
                property int temperature: 41
            }
        }
    }
    Component {
        id: serverStub
        QtObject {
            property var allCameras: []
            property var interfaces: []
            property QtObject info: QtObject {
                property string ip: "127.0.0.1"
                property int port: 6700
            }
            property QtObject status: QtObject {
                property int runStateStatus: 2
                property string description: "SystemUp"
                property bool dataValid: true
                property int totalMemoryMB: 4096
                property int freeMemoryMB: 2560
                property int memoryUsageStatus: 2
                property int cpuUsage: 12
                property int cpuUsageStatus: 1
                property int thumbnailBandwidthKbps: 1500
                property int lowestCameraStatus: 2
                property int openCameraCount: 1
                property int droppedFramesTotal: 3
                property int missedFramesTotal: 0
                property int ptpOffsetStatus: 3
                property int largestPtpOffsetNs: 0
            }
            property QtObject storageDeviceList: QtObject {
                property int totalSpaceMB: 0
                property int freeSpaceMB: 0
                property int lowestStorageStatus: 3
                property var storageDevices: []
            }
        }
    }
    Component {
        id: barComponent
        GlobalStatusBar {
            width: root.width
            selectedCamera: null
        }
    }
    Component {
        id: serverItemComponent
        ServerStatusItem {
            bandWidth: 600
        }
    }

    Component {
        id: statusViewComponent
        StatusView {
            width: 1000
            height: 500
            servers: []
        }
    }

    TestCase {
        name: "StatusViews"
        when: windowShown

        function text(item, name) {
            var found = findChild(item, name)
            verify(found !== null, name)
            return found.statusText
        }
        function severity(item, name) {
            return findChild(item, name).severityLevel
        }
        function rowsNamed(item, name) {
            var rows = []
            var walk = function (node) {
                for (var i = 0; i < node.children.length; ++i) {
                    if (node.children[i].objectName === name)
                        rows.push(node.children[i])
                    walk(node.children[i])
                }
            }
            walk(item)
            return rows
        }
        function makeBar(serverList, logList) {
            return createTemporaryObject(barComponent, root, { serverList: serverList, logList: logList })
        }

        function test_figureTexts_data() {
            return [
                { tag: "1500000 kb/s", value: StatusTexts.bandwidthText(1500000), expected: "1.5 Gb/s" },
                { tag: "exactly 1000000 kb/s", value: StatusTexts.bandwidthText(1000000), expected: "1000.0 Mb/s" },
                { tag: "1500 kb/s", value: StatusTexts.bandwidthText(1500), expected: "1.5 Mb/s" },
                { tag: "999 kb/s", value: StatusTexts.bandwidthText(999), expected: "999.0 Kb/s" },
                { tag: "-12345 ns", value: StatusTexts.ptpOffsetText(-12345), expected: "-12.3us" },
                { tag: "1536 of 4096 MB", value: StatusTexts.usedOfTotalText(1536, 4096), expected: "1.5/4.0GB" },
                { tag: "no temperature", value: StatusTexts.temperatureText(-1), expected: "N/A" },
                { tag: "0 degrees", value: StatusTexts.temperatureText(0), expected: "0\u00b0C" },
            ]
        }
        function test_figureTexts(data) {
            compare(data.value, data.expected)
        }

        // No servers: 0/0 is all of them, in the accept colour; no PTP figure.
        function test_noServers() {
            var bar = makeBar(createTemporaryObject(serverListStub, root), createTemporaryObject(logListStub, root))
            compare(text(bar, "serversUp"), "0/0")
            compare(severity(bar, "serversUp"), statusAcceptable)
            compare(findChild(bar, "serversUp").squareColor, Style.acceptColor)
            compare(text(bar, "ptpOffset"), "N/A")
            compare(text(bar, "camerasStreaming"), "0/0")
            compare(severity(bar, "droppedFrames"), statusAcceptable)
            compare(findChild(bar, "diskStatus").statusText, "")
            compare(findChild(bar, "diskStatus").textWidth, 0)
            compare(findChild(bar, "diskStatus").squareColor, Style.highOpacity)
            verify(!findChild(bar, "selectedCamera").visible)
            verify(!findChild(bar, "longRequestBar").visible)
        }

        function test_figures() {
            var list = createTemporaryObject(serverListStub, root, {
                servers: { length: 2 }, numServersRunning: 1, numStreamingCameras: 3, numCameras: 4,
                totalDroppedFrames: 7, largestPtpOffsetNs: -12345, globalPtpOffsetStatus: statusAcceptable,
                hasLongRequest: true
            })
            var log = createTemporaryObject(logListStub, root, { warningCount: 2, errorCount: 0 })
            var bar = makeBar(list, log)
            compare(text(bar, "serversUp"), "1/2")
            compare(findChild(bar, "serversUp").squareColor, Style.errorColor)
            compare(text(bar, "camerasStreaming"), "3/4")
            compare(text(bar, "droppedFrames"), "7")
            compare(severity(bar, "droppedFrames"), statusWarning)
            compare(severity(bar, "missedSaves"), statusAcceptable)
            compare(text(bar, "ptpOffset"), "-12.3us")
            compare(text(bar, "warningCount"), "2")
            compare(severity(bar, "warningCount"), statusWarning)
            compare(findChild(bar, "warningCount").iconSource,
                    "qrc:/resources/images/warning_amber_yellow_36dg.svg")
            compare(severity(bar, "errorCount"), statusAcceptable)
            compare(findChild(bar, "errorCount").iconSource, "qrc:/resources/images/error_outline_white_36dp.svg")
            verify(findChild(bar, "longRequestBar").visible)

            // The indicators stay where they were while the bar shows.
            var before = findChild(bar, "serversUp").mapToItem(bar, 0, 0)
            list.hasLongRequest = false
            var after = findChild(bar, "serversUp").mapToItem(bar, 0, 0)
            compare(after.x, before.x)
            compare(after.y, before.y)

            log.errorCount = 1
            compare(severity(bar, "errorCount"), statusError)
            compare(findChild(bar, "errorCount").iconSource, "qrc:/resources/images/error_outline_red_36dp.svg")
        }

        // The selected camera's box sits beside the indicators, never over them, at the window's widths; a
        // name too long for the room left is elided and whole in its tool tip.
        function test_selectedCamera_data() {
            return [{ tag: "1280 wide", width: 1280 }, { tag: "1920 wide", width: 1920 }]
        }
        function test_selectedCamera(data) {
            var camera = createTemporaryObject(cameraStub, root)
            var bar = makeBar(createTemporaryObject(serverListStub, root), createTemporaryObject(logListStub, root))
            bar.width = data.width
            bar.selectedCamera = camera
            var indicator = findChild(bar, "selectedCamera")
            var row = findChild(bar, "statusRow")
            var text = findChild(indicator, "statusText")
            verify(indicator.visible)
            verify(indicator.highlighted)
            compare(indicator.statusText, "Left(1920x1200 @40fps)")
            compare(indicator.statusToolTip, indicator.statusText)
            compare(indicator.severityLevel, statusAcceptable)
            verify(!text.truncated, "the camera's text is cut: " + indicator.textWidth)
            verify(row.x + row.width <= indicator.x, "the indicators run under the camera's box")
            verify(indicator.x + indicator.width <= bar.width)

            camera.info.screenName = "Left camera of the upper ring, mounted above the stage door".repeat(4)
            verify(text.truncated)
            compare(indicator.statusToolTip, camera.info.screenName + "(1920x1200 @40fps)")
            verify(row.x + row.width <= indicator.x, "a long name runs the box under the indicators")
            verify(row.x >= 0)

            camera.status.isOpen = false
            compare(indicator.statusText, camera.info.screenName)
        }

        // A server's table and its camera rows; an open camera without PTP shows "N/A" for the offset.
        function test_serverBranch() {
            var camera = createTemporaryObject(cameraStub, root)
            var server = createTemporaryObject(serverStub, root, { allCameras: [camera] })
            var item = createTemporaryObject(serverItemComponent, root, { server: server })
            compare(item.title, "Server 127.0.0.1:6700")

            var table = findChild(item, "serverTable")
            compare(table.children[0].texts, ["Server Status", "SystemUp"])
            compare(table.children[1].texts, ["Memory Usage", "1.5/4.0GB"])
            compare(table.children[2].texts, ["CPU Usage", "12%"])
            compare(table.children[3].texts, ["Thumbnail Bandwidth", "1.5 Mb/s"])
            // The bandwidth row shows the CPU level: the thumbnails are the server's CPU work.
            compare(table.children[3].severityLevel, statusWarning)

            compare(findChild(item, "camerasHeader").texts, ["1/1 up", "Drop: 3", "Miss: 0", "Ptp: N/A", "Temp "])
            var rows = rowsNamed(item, "cameraRow")
            compare(rows.length, 1)
            compare(rows[0].texts, ["Left", "3", "0", "N/A", "41\u00b0C"])
            camera.status.ptpNsOffset = -12345
            compare(rows[0].texts[3], "-12.3us")
            camera.status.isOpen = false
            compare(rows[0].texts[3], "N/A")
            compare(rows[0].texts[4], "N/A")
            compare(findChild(item, "disksItem").title, "Disks (N/A)")

            // A server that is connecting has no figures yet.
            server.status.dataValid = false
            compare(table.children[1].texts[1], "N/A")
            compare(table.children[2].texts[1], "N/A")
            compare(table.children[3].texts[1], "N/A")
        }

        // The handle's button folds the tree away and brings it back at its width; a tree dragged to nothing
        // counts as folded.
        function test_statusViewFoldsTheTree() {
            var view = createTemporaryObject(statusViewComponent, root)
            var pane = findChild(view, "treePane")
            verify(findChild(view, "logView") !== null)
            tryVerify(function () { return view.treeHandle !== null && view.treeHandle !== undefined })
            tryVerify(function () { return Math.abs(pane.width - 500) < 10 })
            var opened = pane.width
            verify(!view.treeHandle.collapsed)
            mouseClick(view.treeHandle)
            tryCompare(pane, "width", 0)
            verify(view.treeHandle.collapsed)
            mouseClick(view.treeHandle)
            tryCompare(pane, "width", opened)
            verify(!view.treeHandle.collapsed)

            pane.SplitView.preferredWidth = 0
            tryCompare(pane, "width", 0)
            verify(view.treeHandle.collapsed)
            pane.SplitView.preferredWidth = 300
            tryCompare(pane, "width", 300)
            verify(!view.treeHandle.collapsed)
        }

        function test_folding() {
            var server = createTemporaryObject(serverStub, root)
            var item = createTemporaryObject(serverItemComponent, root, { server: server })
            var cameras = findChild(item, "camerasItem")
            var button = findChild(cameras, "foldButton")
            compare(button.text, "-")
            var height = item.height
            mouseClick(button)
            compare(button.text, "+")
            // Positioners lay out before the next frame.
            tryCompare(cameras, "height", 25) // the title row alone
            tryCompare(item, "height", height - 25) // the header row of the cameras went
            mouseClick(button)
            tryCompare(item, "height", height)
        }
    }
}

import QtQuick 2.15
import "qrc:/qml/servers"
import "qrc:/qml/components"

// The status bar below the status view (tree and log) of one real server. Until the server list gives its aggregates, a
// stand-in takes each one from the single server (testServer, listed in testServers).
Rectangle {
    width: 1280
    height: 720
    color: Style.controlsBg

    QtObject {
        id: oneServerList
        property var servers: testServers
        readonly property var status: testServer.status
        property int numServersRunning: status.isConnected ? 1 : 0
        property int numCameras: testServer.allCameras.length
        property int numStreamingCameras: {
            var count = 0
            for (var i = 0; i < testServer.allCameras.length; ++i) {
                if (testServer.allCameras.at(i).status.isStreaming)
                    ++count
            }
            return count
        }
        property int totalDroppedFrames: status.droppedFramesTotal
        property int totalMissedSaves: status.missedFramesTotal
        property int largestPtpOffsetNs: status.largestPtpOffsetNs
        property int globalPtpOffsetStatus: status.ptpOffsetStatus
        property int globalLowestCameraStatus: status.lowestCameraStatus
        property int globalDiskSpaceStatus: testServer.storageDeviceList.lowestStorageStatus
        property int globalMemoryUsageStatus: status.memoryUsageStatus
        property int globalCpuUsageStatus: status.cpuUsageStatus
        property int globalTemperatureStatus: status.temperatureStatus
        property bool hasLongRequest: false
    }

    GlobalStatusBar {
        id: bar
        objectName: "statusBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 42
        serverList: oneServerList
        logList: testLog
        selectedCamera: null
    }

    // The "System" tab: the tree beside the application log.
    StatusView {
        objectName: "statusView"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bar.top
        servers: testServers
    }
}

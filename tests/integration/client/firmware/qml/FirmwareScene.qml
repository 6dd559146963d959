import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraPro 1.0
import "qrc:/qml/graph"
import "qrc:/qml/components"

// What the firmware tests look at: the system graph's side bar over a graph whose selection the test sets,
// and the live painters of the rig's cameras beside it.
Item {
    id: root

    property alias sidebar: sidebar
    property alias graph: graph
    property var painters: [painter0, painter1]

    width: 1100
    height: 640

    // The graph's side of the side bar: its selected items and the signal that they changed.
    QtObject {
        id: graph

        property var nodes: []
        property var selectedNodes: null
        signal selectionChanged()

        function selectedItems() { return nodes }
        function selectCameras(cameras) {
            nodes = cameras.map(function (camera) {
                return { "kind": GraphCommon.Camera, "cameraModel": camera, "serverModel": testServer,
                         "content": camera.info.screenName }
            })
            selectionChanged()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Style.mainbg
    }

    SystemGraphSidebar {
        id: sidebar
        graph: graph
        width: 420
        height: parent.height
    }

    Row {
        x: 440
        y: 20
        spacing: 10

        Repeater {
            model: 2
            delegate: Rectangle {
                width: 320
                height: 240
                color: "black"
            }
        }
    }
    CThumbnailPainterLive {
        id: painter0
        x: 440
        y: 20
        width: 320
        height: 240
        Component.onCompleted: lumoraBackEnd.registerThumbnailPainterLive(painter0, testCameras[0])
    }
    CThumbnailPainterLive {
        id: painter1
        x: 770
        y: 20
        width: 320
        height: 240
        Component.onCompleted: lumoraBackEnd.registerThumbnailPainterLive(painter1, testCameras[1])
    }
    Timer {
        running: true
        repeat: true
        interval: 100
        onTriggered: lumoraBackEnd.serverlist.updateAllThumbnails()
    }
}

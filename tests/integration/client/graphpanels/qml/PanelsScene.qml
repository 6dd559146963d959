import QtQuick 2.15
import QtQuick.Controls 2.15
import "qrc:/qml/graph/panels"

// What the panel tests look at: the camera panel at the side bar's width for one camera at a time, and the
// affinity dialog as the selected-node list opens it, over the page's background.
Item {
    id: root

    property alias panel: panel
    property alias affinityDialog: affinityDialog
    property var camera: null

    width: 1000
    height: 720

    Rectangle {
        anchors.fill: parent
        color: "#061c2e"
    }

    Rectangle {
        x: 10
        y: 10
        width: 400
        height: 500
        color: "#0b2a42"
        radius: 3

        CameraContextMenu {
            id: panel
            x: 8
            y: 8
            width: 384
            cameraModel: root.camera
            serverModel: testServer
        }
    }

    MultiCameraCPUAffinityDialog {
        id: affinityDialog
    }
}

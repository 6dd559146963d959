import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraPro 1.0
import "qrc:/qml/cameras"

// What the group views' tests look at: the groups panel, and beside it a verbose camera row and the two
// camera menus for one camera at a time, over the page's background.
Item {
    id: root

    property alias panel: panel
    property alias verboseRow: verboseRow
    property alias restartMenu: restartMenu
    property alias streamMenu: streamMenu
    property alias cameraStub: cameraStub
    width: 720
    height: 640

    readonly property var displayGroups: lumoraBackEnd.serverlist.displayGroups
    readonly property var config: lumoraBackEnd.config
    readonly property string images: "qrc:/resources/images/"

    Rectangle {
        anchors.fill: parent
        color: "#061c2e"
    }

    DisplayGroupsView {
        id: panel
        width: 340
        height: root.height
    }

    // The camera menus as the live grid and the parameter panel open them, for one camera at a time.
    Item {
        id: menuAnchor
        x: 360
        y: 40
        width: 340
        height: 30

        CameraInfoRow {
            id: verboseRow
            anchors.fill: parent
            verbose: true
        }
        CameraRestartMenu { id: restartMenu }
        CameraStreamSettingsMenu { id: streamMenu }
    }

    // States a simulated camera does not reach on request (PTP trigger, frame losses, a pending reopen,
    // recording, a firmware update), for the row and the menus.
    Component {
        id: cameraStub
        QtObject {
            property int restarts: 0
            property bool isPtpTriggered: false
            property int streamSetting: Camera.StreamWithThumbnail
            property QtObject info: QtObject {
                property string serialNumber: "21000999"
                property string screenName: "21000999"
                property string displayName: ""
                property string modelName: ""
                property bool isDiscovered: true
            }
            property QtObject status: QtObject {
                property int streamingStatus: 2
                property bool isStreaming: true
                property bool isOpen: true
                property bool isOpenedOrOpening: true
                property bool isUpdating: false
                property bool isRecordingActive: false
                property bool isStoppingRecording: false
                property bool reopenRequired: false
                property int dropFramesCount: 0
                property int missedSaveCount: 0
            }
            function userRestart() { restarts += 1 }
        }
    }
}

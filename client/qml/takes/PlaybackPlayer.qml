import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"

// The player: the played frame, the camera and frame rows with their mode buttons, the transport and
// setting buttons, and what is played.
Rectangle {
    id: root

    property var manager
    readonly property var capture: manager.capture
    readonly property var cameraData: manager.recordCameraData
    readonly property bool videoMode: manager.playbackMode === PlaybackManager.VideoMode
    readonly property bool switchMode: manager.playbackMode === PlaybackManager.CameraSwitchMode
    readonly property int numCameras: capture ? capture.numCameras : 0
    readonly property int totalFrames: cameraData ? cameraData.totalFrames : 0
    property alias painter: painter

    color: Style.mainbg

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Style.standardMargin
        spacing: 4

        CThumbnailPainterPlayBack {
            id: painter
            objectName: "playbackPainter"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 120
            // The manager shows every frame and text through the painter; it must know it before a capture
            // can be chosen.
            Component.onCompleted: root.manager.registerPainter(painter)

            // The painter stays empty when a chosen capture has nothing this client can reach.
            InfoText {
                objectName: "playbackHint"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 2 * Style.standardMargin)
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                color: "#b0ffffff"
                visible: !!root.capture && !root.cameraData
                text: root.numCameras === 0
                      ? qsTr("This capture holds no camera recordings.")
                      : qsTr("The server that recorded this camera is not in the server list.")
            }
        }

        RowLayout {
            objectName: "playbackCameraRow"
            spacing: Style.standardMargin
            Layout.fillWidth: true

            ModeButton {
                objectName: "camerasModeButton"
                text: qsTr("CAMERAS")
                enabled: root.switchMode || !root.manager.playing
                highlighted: root.switchMode
                Layout.preferredWidth: 110
                onPressed: root.manager.playbackMode = PlaybackManager.CameraSwitchMode
            }
            Slider {
                id: cameraSlider
                objectName: "cameraSlider"
                from: 0
                to: Math.max(0, root.numCameras - 1)
                stepSize: 1
                snapMode: Slider.SnapAlways
                value: root.manager.cameraIndex
                enabled: root.switchMode && root.numCameras > 1
                Layout.fillWidth: true
                onPressedChanged: {
                    if (!pressed)
                        root.manager.userJumpToCamera(Math.round(value))
                }
            }
            InfoText {
                objectName: "cameraCountLabel"
                text: (root.numCameras > 0 ? root.manager.cameraIndex + 1 : 0) + "/" + root.numCameras
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: 110
            }
        }

        RowLayout {
            objectName: "playbackFrameRow"
            spacing: Style.standardMargin
            Layout.fillWidth: true

            ModeButton {
                objectName: "videoModeButton"
                text: qsTr("VIDEO")
                enabled: root.videoMode || !root.manager.playing
                highlighted: root.videoMode
                Layout.preferredWidth: 110
                onPressed: root.manager.playbackMode = PlaybackManager.VideoMode
            }
            Slider {
                id: frameSlider
                objectName: "frameSlider"
                from: 0
                to: Math.max(0, root.totalFrames - 1)
                stepSize: 1
                snapMode: Slider.SnapAlways
                value: Math.max(0, root.manager.frameId)
                // Without camera data there is no frame to jump to.
                enabled: root.videoMode && !root.manager.playing && !!root.cameraData
                Layout.fillWidth: true
                // The arrows would move the slider without a release, so without a jump.
                Keys.onLeftPressed: event.accepted = true
                Keys.onRightPressed: event.accepted = true
                onPressedChanged: {
                    if (!pressed)
                        root.manager.userJumpToFrame(Math.round(value))
                }
            }
            InfoText {
                objectName: "frameCountLabel"
                text: Math.round(frameSlider.value) + "/" + frameSlider.to
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: 110
            }
        }

        PlaybackControlRow {
            objectName: "playbackControlRow"
            manager: root.manager
            videoMode: root.videoMode
            switchMode: root.switchMode
            transportEnabled: !!root.cameraData && !!root.capture
                              && (root.videoMode ? root.totalFrames > 1 : root.numCameras > 1)
            Layout.fillWidth: true
        }

        RowLayout {
            objectName: "playbackInfoRow"
            spacing: 3 * Style.standardMargin
            Layout.fillWidth: true
            Layout.leftMargin: Style.standardMargin
            Layout.bottomMargin: 4

            InfoText {
                objectName: "cameraLabel"
                text: {
                    const data = root.cameraData
                    if (!data)
                        return qsTr("Camera: ") + "-"
                    let name = qsTr("Camera: ") + data.cameraSerialNumber
                    if (data.cameraDisplayName !== "")
                        name += " (" + data.cameraDisplayName + ")"
                    return name
                }
            }
            InfoText {
                objectName: "fpsLabel"
                text: qsTr("Recording FPS: ") + (root.cameraData ? root.cameraData.frameRate : "-")
            }
            Item { Layout.fillWidth: true }
        }
    }
}

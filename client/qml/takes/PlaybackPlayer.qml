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
    // Why a control is off, in the operator's words; each control is enabled exactly while its reason is
    // empty.
    readonly property string captureReason: !capture ? qsTr("Choose a recording in the list first")
                                            : !cameraData ? qsTr("Nothing of this capture can be played here")
                                            : ""
    readonly property string playingReason: manager.playing ? qsTr("Pause the playback first") : ""
    readonly property string transportReason: captureReason !== "" ? captureReason
                                              : videoMode ? (totalFrames > 1 ? "" : qsTr("This recording holds a single frame"))
                                              : numCameras > 1 ? "" : qsTr("This capture holds a single camera")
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

            ReasonArea {
                id: camerasModeArea
                reason: root.switchMode ? "" : root.playingReason
                Layout.preferredWidth: 110
                ModeButton {
                    objectName: "camerasModeButton"
                    text: qsTr("CAMERAS")
                    enabled: camerasModeArea.allowed
                    highlighted: root.switchMode
                    onPressed: root.manager.playbackMode = PlaybackManager.CameraSwitchMode
                }
            }
            ReasonArea {
                id: cameraSliderArea
                reason: root.captureReason !== "" ? root.captureReason
                        : !root.switchMode ? qsTr("Press CAMERAS to move between cameras")
                        : root.numCameras > 1 ? "" : qsTr("This capture holds a single camera")
                Layout.fillWidth: true
                Slider {
                    id: cameraSlider
                    objectName: "cameraSlider"
                    from: 0
                    to: Math.max(0, root.numCameras - 1)
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    value: root.manager.cameraIndex
                    enabled: cameraSliderArea.allowed
                    onPressedChanged: {
                        if (!pressed)
                            root.manager.userJumpToCamera(Math.round(value))
                    }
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

            ReasonArea {
                id: videoModeArea
                reason: root.videoMode ? "" : root.playingReason
                Layout.preferredWidth: 110
                ModeButton {
                    objectName: "videoModeButton"
                    text: qsTr("VIDEO")
                    enabled: videoModeArea.allowed
                    highlighted: root.videoMode
                    onPressed: root.manager.playbackMode = PlaybackManager.VideoMode
                }
            }
            ReasonArea {
                id: frameSliderArea
                // Without camera data there is no frame to jump to.
                reason: root.captureReason !== "" ? root.captureReason
                        : !root.videoMode ? qsTr("Press VIDEO to move between frames")
                        : root.playingReason
                Layout.fillWidth: true
                Slider {
                    id: frameSlider
                    objectName: "frameSlider"
                    from: 0
                    to: Math.max(0, root.totalFrames - 1)
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    value: Math.max(0, root.manager.frameId)
                    enabled: frameSliderArea.allowed
                    // The arrows would move the slider without a release, so without a jump.
                    Keys.onLeftPressed: event.accepted = true
                    Keys.onRightPressed: event.accepted = true
                    onPressedChanged: {
                        if (!pressed)
                            root.manager.userJumpToFrame(Math.round(value))
                    }
                }
            }
            InfoText {
                objectName: "frameCountLabel"
                text: Math.round(frameSlider.value) + "/" + frameSlider.to
                // The label reads frame shown / last frame, counted from 0: said where the pointer rests.
                readonly property string figuresNote: root.totalFrames > 0
                    ? qsTr("Frame %1 of frames 0 to %2: the recording holds %3 frames")
                          .arg(Math.round(frameSlider.value)).arg(frameSlider.to).arg(root.totalFrames)
                    : ""
                horizontalAlignment: Text.AlignRight
                Layout.preferredWidth: 110
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                    ToolTip.visible: containsMouse && parent.figuresNote !== ""
                    ToolTip.text: parent.figuresNote
                    ToolTip.delay: 300
                }
            }
        }

        PlaybackControlRow {
            objectName: "playbackControlRow"
            manager: root.manager
            videoMode: root.videoMode
            switchMode: root.switchMode
            transportReason: root.transportReason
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

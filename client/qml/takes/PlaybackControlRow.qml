import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"

// The player's buttons: previous, play or pause, next, loop; the speed (video) or the camera switch time
// (camera switching); the direction; the display settings.
RowLayout {
    id: root

    property var manager
    property bool videoMode: true
    property bool switchMode: false
    // Why there is nothing to step or play through (no capture, no camera data, or a single frame or
    // camera in the chosen mode); empty while the transport may be used.
    property string transportReason: ""
    // Why the buttons that change the position or the speed are off while a playback runs.
    readonly property string playingReason: manager.playing ? qsTr("Pause the playback first") : ""
    readonly property bool forward: manager.direction === PlaybackManager.ForwardDirection
    property alias speedMenu: speedMenu
    property alias switchTimeMenu: switchTimeMenu
    property alias displaySettingsMenu: displaySettingsMenu

    // Backward speeds read as their forward ones: the direction button shows the sign.
    function speedText(numerator, denominator) {
        const num = Math.abs(numerator)
        const den = Math.abs(denominator)
        return den === 1 ? num + "x" : num + "/" + den + "x"
    }

    spacing: 4

    ReasonArea {
        id: previousArea
        reason: root.transportReason || root.playingReason
        ToolButton {
            objectName: "previousButton"
            icon.source: "qrc:/resources/images/skip_previous_white_36dp.svg"
            enabled: previousArea.allowed
            onClicked: root.manager.userJumpToPrev()
        }
    }
    ReasonArea {
        id: playArea
        reason: root.transportReason
        ToolButton {
            objectName: "playButton"
            icon.source: root.manager.playing ? "qrc:/resources/images/pause_white_36dp.svg"
                                              : "qrc:/resources/images/play_arrow_white_36dp.svg"
            enabled: playArea.allowed
            onClicked: root.manager.userTogglePlaying()
        }
    }
    ReasonArea {
        id: nextArea
        reason: root.transportReason || root.playingReason
        ToolButton {
            objectName: "nextButton"
            icon.source: "qrc:/resources/images/skip_next_white_36dp.svg"
            enabled: nextArea.allowed
            onClicked: root.manager.userJumpToNext()
        }
    }
    ToolButton {
        objectName: "loopButton"
        icon.source: "qrc:/resources/images/repeat_white_36dp.svg"
        highlighted: root.manager.loopAround
        onClicked: root.manager.userToggleLoopAround()
    }

    ReasonArea {
        id: speedArea
        visible: root.videoMode
        reason: root.playingReason
        Layout.preferredWidth: 80
        Button {
            id: speedButton
            objectName: "speedButton"
            font.capitalization: Font.MixedCase // the unit reads "x" and "ms", not as the style's capitals
            text: root.speedText(root.manager.speed.numerator, root.manager.speed.denominator)
            enabled: speedArea.allowed
            flat: true
            onClicked: speedMenu.open()

            PopupMenu {
                id: speedMenu
                objectName: "speedMenu"
                width: 120
                MenuItem { text: root.speedText(2, 1); onTriggered: root.manager.setAbsSpeedFraction(2, 1) }
                MenuItem { text: root.speedText(1, 1); onTriggered: root.manager.setAbsSpeedFraction(1, 1) }
                MenuItem { text: root.speedText(1, 2); onTriggered: root.manager.setAbsSpeedFraction(1, 2) }
                MenuItem { text: root.speedText(1, 4); onTriggered: root.manager.setAbsSpeedFraction(1, 4) }
                MenuItem { text: root.speedText(1, 8); onTriggered: root.manager.setAbsSpeedFraction(1, 8) }
                MenuItem { text: root.speedText(1, 16); onTriggered: root.manager.setAbsSpeedFraction(1, 16) }
            }
        }
    }
    Button {
        id: switchTimeButton
        objectName: "switchTimeButton"
        font.capitalization: Font.MixedCase // the unit reads "x" and "ms", not as the style's capitals
        visible: root.switchMode
        text: root.manager.cameraSwitchTimeMs + "ms"
        flat: true
        Layout.preferredWidth: 80
        onClicked: switchTimeMenu.open()

        PopupMenu {
            id: switchTimeMenu
            objectName: "switchTimeMenu"
            width: 120
            MenuItem { text: "1500ms"; onTriggered: root.manager.cameraSwitchTimeMs = 1500 }
            MenuItem { text: "1000ms"; onTriggered: root.manager.cameraSwitchTimeMs = 1000 }
            MenuItem { text: "750ms"; onTriggered: root.manager.cameraSwitchTimeMs = 750 }
            MenuItem { text: "500ms"; onTriggered: root.manager.cameraSwitchTimeMs = 500 }
        }
    }

    ReasonArea {
        id: directionArea
        reason: root.playingReason
        tooltip: qsTr("Switch direction to ") + (root.forward ? qsTr("backward") : qsTr("forward"))
        ToolButton {
            objectName: "directionButton"
            icon.source: root.forward ? "qrc:/resources/images/arrow_forward_white_36dp.svg"
                                      : "qrc:/resources/images/arrow_back_white_36dp.svg"
            enabled: directionArea.allowed
            onClicked: root.manager.userToggleDirection()
        }
    }

    Item { Layout.fillWidth: true }

    ToolButton {
        objectName: "playbackDisplaySettingsButton"
        icon.source: "qrc:/resources/images/tune-white-36dp.svg"
        ToolTip.visible: hovered && !displaySettingsMenu.visible
        ToolTip.text: qsTr("Playback display settings")
        onClicked: displaySettingsMenu.open()

        PopupMenu {
            id: displaySettingsMenu
            objectName: "displaySettingsMenu"
            x: parent.width - width
            y: -height
            width: 260

            GridLayout {
                columns: 2
                columnSpacing: Style.standardMargin
                width: displaySettingsMenu.availableWidth

                Label {
                    text: qsTr("Frame Rate:")
                    Layout.leftMargin: Style.standardMargin
                }
                FramerateSelector {
                    objectName: "playbackFramerateSelector"
                    initialValue: lumoraBackEnd.config.playbackDisplayFrameRate
                    Layout.fillWidth: true
                    onFramerateSelected: lumoraBackEnd.config.setPlaybackDisplayFrameRate(value)
                }
                Label {
                    text: qsTr("Resolution:")
                    Layout.leftMargin: Style.standardMargin
                }
                ResolutionSelector {
                    objectName: "playbackResolutionSelector"
                    initialValue: lumoraBackEnd.config.getPlaybackImageFactor()
                    Layout.fillWidth: true
                    onResolutionSelected: lumoraBackEnd.config.setPlaybackImageFactor(value)
                }
            }
        }
    }
}

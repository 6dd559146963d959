// The application log: level filter, auto-scroll, clear and threshold buttons above the filtered entry list.
// Embedded in the status view; reads only lumoraBackEnd.config (and the server list, to reset camera errors).
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "../components"
import "../components/js/common.js" as CommonUtil

ColumnLayout {
    id: logView

    readonly property var config: lumoraBackEnd.config

    function levelName(level) {
        switch (level) {
        case 0: return "fatal"
        case 1: return "error"
        case 2: return "warning"
        case 3: return "info"
        case 4: return "debug"
        default: return ""
        }
    }

    RowLayout {
        Layout.fillWidth: true

        Label {
            text: "Log Level: "
        }

        Slider {
            id: levelSlider
            from: 1
            to: 4
            stepSize: 1
            snapMode: Slider.SnapAlways
            value: logView.config.logListProxyModel.filterLevel
            // 0 (fatal only) is left out on purpose: the operator always sees errors.
            onMoved: logView.config.logListProxyModel.filterLevel = Math.floor(value)
        }

        Label {
            text: logView.levelName(logView.config.logListProxyModel.filterLevel)
            Layout.fillWidth: true
        }

        ToolButton {
            id: autoScrollButton
            checkable: true
            checked: true
            icon.source: "qrc:/resources/images/keyboard_double_arrow_down_white_36dp.svg"
            ToolTip.visible: hovered
            ToolTip.text: "Auto Scroll"
        }

        ToolButton {
            icon.source: "qrc:/resources/images/clear-white-36dp.svg"
            ToolTip.visible: hovered
            ToolTip.text: "Clear all logs and cameras errors"
            onClicked: clearDialog.open()
        }

        ToolButton {
            id: thresholdButton
            icon.source: "qrc:/resources/images/tune-white-36dp.svg"
            ToolTip.visible: hovered
            ToolTip.text: "Warning/Error Thresholds"
            onPressed: {
                thresholdMenu.visible = !thresholdMenu.visible
                if (thresholdMenu.visible && logView.Window.window) {
                    CommonUtil.keepPopupMenuWithinBoundaries(thresholdMenu, logView.Window.window)
                }
            }

            ThresholdSettingsMenu {
                id: thresholdMenu
            }
        }
    }

    Dialog {
        id: clearDialog
        title: "Clear all logs, warnings and errors"
        modal: true
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.Ok | Dialog.Cancel

        Label {
            text: "Are you sure you want to clear all logs and reset all cameras warnings/errors?"
        }

        onAccepted: {
            logView.config.logList.clearLog()
            lumoraBackEnd.serverlist.userResetAllCamerasErrors()
        }
    }

    Frame {
        Layout.fillWidth: true
        Layout.fillHeight: true

        ListView {
            id: logList
            anchors.fill: parent
            clip: true
            spacing: 3
            model: logView.config.logListProxyModel
            flickableDirection: Flickable.AutoFlickIfNeeded
            contentWidth: Math.max(width, 225 + 75 + 200)

            readonly property bool overflowing: contentHeight > height || contentWidth > width

            ScrollBar.vertical: ScrollBar {
                policy: logList.overflowing ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }
            ScrollBar.horizontal: ScrollBar {
                policy: logList.overflowing ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            onCountChanged: {
                if (autoScrollButton.checked) {
                    Qt.callLater(logList.positionViewAtEnd)
                }
            }

            delegate: Column {
                width: logList.contentWidth

                RowLayout {
                    width: parent.width

                    Label {
                        text: "[" + model.time + "]"
                        Layout.minimumWidth: 225
                    }

                    Label {
                        text: "(" + model.levelText + ")"
                        Layout.minimumWidth: 75
                        color: model.level <= 1 ? Style.errorColor
                                                : model.level === 2 ? Style.warningColor : Style.textcolor
                    }

                    Label {
                        text: model.message
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }

                Rectangle {
                    width: parent.width
                    height: 1
                    color: Style.highOpacity
                }
            }
        }
    }
}

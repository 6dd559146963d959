import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"
import "../components/js/common.js" as CommonUtil

// One camera's status line: health square, stream setting, state, the warning icons and the name. Reused by
// the group list, the parameter panel, the live grid and the graph views, so it reads nothing but the camera.
Item {
    id: row

    property var cameraModel: null
    property bool verbose: false

    readonly property string imagesPath: "qrc:/resources/images/"
    readonly property var status: cameraModel ? cameraModel.status : null
    readonly property var info: cameraModel ? cameraModel.info : null
    readonly property string nameText: {
        if (!info)
            return ""
        var text = verbose ? info.serialNumber : info.screenName
        if (verbose && info.displayName !== "")
            text += " [" + info.displayName + "]"
        if (info.modelName !== "")
            text += " (" + info.modelName + ")"
        return text
    }

    implicitHeight: 30
    implicitWidth: 260

    function streamSettingIcon(setting) {
        switch (setting) {
        case Camera.StreamWithThumbnail:
            return imagesPath + "smart_display_white_36dp.svg"
        case Camera.StreamNoThumbail:
            return imagesPath + "desktop_access_disabled_white_36dp.svg"
        default:
            return imagesPath + "stop_circle_white_36dp.svg"
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 4

        StatusIndicatorSquare {
            id: square
            objectName: "statusSquare"
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Layout.leftMargin: 4
            severityLevel: row.status ? row.status.streamingStatus : 3
            readonly property bool ptp: row.status !== null && row.status.isStreaming
                                        && row.cameraModel.isPtpTriggered

            Text {
                objectName: "ptpLetter"
                anchors.centerIn: parent
                visible: square.ptp
                text: "P"
                font.bold: true
                font.pixelSize: 11
                color: "black"
            }
            MouseArea {
                id: ptpHover
                anchors.fill: parent
                hoverEnabled: square.ptp
                acceptedButtons: Qt.NoButton
            }
            ToolTip.visible: square.ptp && ptpHover.containsMouse
            ToolTip.text: "PTP Synchronized"
        }

        Image {
            objectName: "streamSettingIcon"
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            sourceSize: Qt.size(44, 44)
            visible: row.cameraModel !== null
            source: row.cameraModel ? row.streamSettingIcon(row.cameraModel.streamSetting) : ""
        }

        Image {
            objectName: "stateIcon"
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            sourceSize: Qt.size(44, 44)
            visible: row.cameraModel !== null
            // The binding follows every property the script reads.
            source: row.cameraModel ? CommonUtil.getCameraIconSource(row.cameraModel) : ""
        }

        Image {
            objectName: "droppedFramesIcon"
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            sourceSize: Qt.size(44, 44)
            visible: row.status !== null && row.status.dropFramesCount !== 0
            source: row.imagesPath + "hide_image_amber_yellow_36dp.svg"
        }

        ToolButton {
            objectName: "reopenButton"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            padding: 2
            visible: row.status !== null && row.status.reopenRequired
            enabled: row.status !== null && !row.status.isUpdating
            icon.source: row.imagesPath + "update_warning_36dp.svg"
            icon.color: "transparent"
            icon.width: 22
            icon.height: 22
            ToolTip.visible: hovered
            ToolTip.text: "Pending changes, camera reopen required"
            onClicked: row.cameraModel.userRestart()
        }

        Image {
            objectName: "missedSaveIcon"
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            sourceSize: Qt.size(44, 44)
            visible: row.status !== null && row.status.missedSaveCount !== 0
            source: row.imagesPath + "file_download_off_yellow_36dp.svg"
        }

        Text {
            objectName: "cameraName"
            Layout.fillWidth: true
            text: row.nameText
            elide: Text.ElideRight
            color: Style.textcolor
            font.pixelSize: 14
            verticalAlignment: Text.AlignVCenter
        }
    }
}

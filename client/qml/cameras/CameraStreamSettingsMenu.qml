import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraPro 1.0
import "../components"

// Whether one camera streams, and whether its thumbnails are shown. The current setting is not offered
// again, and a recording camera cannot stop streaming. Used as a menu of its own and as a submenu.
PopupMenu {
    id: menu

    property var cameraModel: null

    readonly property bool hasCamera: cameraModel !== null && cameraModel !== undefined

    title: "Display setting"

    // Why a setting is not offered, or "" when it is.
    function refusal(setting) {
        if (!hasCamera)
            return qsTr("No camera")
        if (cameraModel.streamSetting === setting)
            return qsTr("This is the current setting")
        if (setting === Camera.NoStream && cameraModel.status.isRecordingActive)
            return qsTr("The camera is recording")
        return ""
    }

    ReasonMenuItem {
        objectName: "streamWithThumbnailItem"
        text: "Stream and display"
        reason: menu.refusal(Camera.StreamWithThumbnail)
        onTriggered: menu.cameraModel.userApplyStreamSetting(Camera.StreamWithThumbnail)
    }
    ReasonMenuItem {
        objectName: "streamNoThumbnailItem"
        text: "Stream and no display"
        reason: menu.refusal(Camera.StreamNoThumbail)
        onTriggered: menu.cameraModel.userApplyStreamSetting(Camera.StreamNoThumbail)
    }
    ReasonMenuItem {
        objectName: "noStreamItem"
        text: "No stream"
        reason: menu.refusal(Camera.NoStream)
        onTriggered: menu.cameraModel.userApplyStreamSetting(Camera.NoStream)
    }
}

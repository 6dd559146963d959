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

    function offers(setting) {
        return hasCamera && cameraModel.streamSetting !== setting
               && (setting !== Camera.NoStream || !cameraModel.status.isRecordingActive)
    }

    MenuItem {
        objectName: "streamWithThumbnailItem"
        text: "Stream and display"
        enabled: menu.offers(Camera.StreamWithThumbnail)
        onTriggered: menu.cameraModel.userApplyStreamSetting(Camera.StreamWithThumbnail)
    }
    MenuItem {
        objectName: "streamNoThumbnailItem"
        text: "Stream and no display"
        enabled: menu.offers(Camera.StreamNoThumbail)
        onTriggered: menu.cameraModel.userApplyStreamSetting(Camera.StreamNoThumbail)
    }
    MenuItem {
        objectName: "noStreamItem"
        text: "No stream"
        enabled: menu.offers(Camera.NoStream)
        onTriggered: menu.cameraModel.userApplyStreamSetting(Camera.NoStream)
    }
}

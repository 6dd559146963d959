import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraPro 1.0
import "../../components"

// Edits a camera's display name. The name also names the camera's folders when captures are exported, so a
// name that could not be one folder name (a separator, "." or "..", a control character) is refused like an
// alias another camera of the server already has.
PanelPopup {
    id: popup

    property var cameraModel: null
    property var serverModel: null
    property alias field: field
    readonly property bool valid: isUsableAlias(field.text)

    function isUsableAlias(text) {
        if (!cameraModel || !serverModel)
            return false
        if (!FolderNameRule.isSafeName(text))
            return false
        return !serverModel.isCameraAliasExist(text, cameraModel.info.displayName)
    }

    onAboutToShow: {
        field.text = cameraModel ? cameraModel.info.displayName : ""
        field.forceActiveFocus()
        field.selectAll()
    }

    TextField {
        id: field
        objectName: "aliasField"
        implicitWidth: 240
        placeholderText: "Camera alias"
        selectByMouse: true
        color: popup.valid ? Style.acceptColor : Style.errorColor
        onAccepted: {
            if (!popup.valid)
                return
            popup.cameraModel.info.displayName = text
            popup.close()
        }
    }
}

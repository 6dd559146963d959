import QtQuick 2.15
import "../components/js/common.js" as CommonUtil

// The source of a pipeline: one camera, alerting like the camera's own node (a pending reopen over dropped
// frames).
ProcessingTaskNode {
    readonly property var cameraModel: taskModel ? taskModel.camera : null

    panelFile: "CameraTaskContextMenu.qml"
    content: {
        if (!taskModel)
            return ""
        if (!cameraModel)
            return taskModel.name
        var name = cameraModel.info.displayName
        return taskModel.name + "\n" + cameraModel.info.serialNumber + (name !== "" ? " [" + name + "]" : "")
    }
    iconSource: cameraModel ? CommonUtil.getCameraIconSource(cameraModel) : ""
    iconSize: 20
    iconMargin: 0
    showAlert: cameraModel !== null && (cameraModel.status.reopenRequired || cameraModel.status.dropFramesCount !== 0)
    alertIconSource: !cameraModel ? ""
                     : cameraModel.status.reopenRequired ? "qrc:/resources/images/update_warning_36dp.svg"
                     : "qrc:/resources/images/hide_image_amber_yellow_36dp.svg"
}

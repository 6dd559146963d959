import QtQuick 2.15
import QtQuick.Layouts 1.15
import "../graph/panels"
import "../components"

// The panel of a selected camera task: the camera's own panel, with where the task runs and its parameters
// after the buttons. Removing the camera removes this task first.
CameraContextMenu {
    id: panel

    property var taskModel: null

    function removeCamera() {
        var task = taskModel
        var camera = cameraModel
        var server = serverModel
        lumoraBackEnd.pipeline.userRemoveProcessingTask(task)
        server.userRemoveCameraFromSystem(camera)
    }

    cameraModel: taskModel ? taskModel.camera : null
    serverModel: taskModel ? taskModel.server : null

    TaskTargetSettingsView {
        id: targetSettings
        objectName: "targetSettings"
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: Style.standardMargin
        taskModel: panel.taskModel
        displayGpuSetting: true
    }
    TaskParameterRows {
        id: parameterRows
        Layout.fillWidth: true
        taskModel: panel.taskModel
    }

    // The task's rows follow the button row: what came after it in the camera panel moves below them.
    Component.onCompleted: {
        var moved = [panel.infoLines]
        for (var i = 0; i < panel.children.length; ++i) {
            if (panel.children[i].objectName === "lineReorderRow")
                moved.push(panel.children[i])
        }
        moved.forEach(function (item) {
            item.parent = null
            item.parent = panel
        })
        // The layout keeps its item order until it is rebuilt.
        Qt.callLater(function () {
            var visible = panel.infoLines.visible
            panel.infoLines.visible = !visible
            panel.infoLines.visible = visible
        })
    }
}

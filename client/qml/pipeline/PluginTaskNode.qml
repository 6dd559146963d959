import QtQuick 2.15

// A plug-in stage of the pipeline; warns while its plug-in cannot run on the server.
ProcessingTaskNode {
    panelFile: "PluginTaskContextMenu.qml"
    content: taskTitle
    showAlert: taskModel !== null && !taskModel.available
    alertIconSource: "qrc:/resources/images/warning_amber_yellow_36dg.svg"
}

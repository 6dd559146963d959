import QtQuick 2.15

// An encoder of the pipeline.
ProcessingTaskNode {
    panelFile: "NvencTaskContextMenu.qml"
    content: taskTitle
}

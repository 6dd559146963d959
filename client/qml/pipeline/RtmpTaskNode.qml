import QtQuick 2.15

// A stream sender of the pipeline.
ProcessingTaskNode {
    panelFile: "RtmpTaskContextMenu.qml"
    content: taskTitle
    iconSource: "qrc:/resources/images/cloud_white_36dp.svg"
}

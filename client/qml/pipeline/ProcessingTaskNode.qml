import QtQuick 2.15
import LumoraPro 1.0
import "../graph"

// The node of one pipeline task. The node itself takes no links: they start and end on its ports, one per
// task input on the left and one per task output on the right.
NodeBase {
    property var taskModel: null
    // The side-bar panel of the task's kind, a file beside this one.
    property string panelFile: ""
    readonly property string taskTitle: !taskModel ? ""
                                        : taskModel.name + (taskModel.alias !== "" ? " [" + taskModel.alias + "]" : "")

    nodeType: GraphCommon.ProcessingTask
    dropTarget: false
}

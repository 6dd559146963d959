#pragma once
// A processing task's parameters and its input and output ports, each in the order added, as object lists
// with their list models for QML (row item "itemData", `length`, `at(i)`). The part both kinds of task share:
// a pipeline task and a GPU task each derive from it next to QObject. The task owns the parameters and ports
// as its children; the lists only hold pointers to them. GUI thread only.

#include "devices/TaskIoParameter.h"
#include "devices/TaskParameter.h"

#include "platform/graph/ObjectList.h"

#include <QAbstractItemModel>

namespace vela {

class TaskParameterLists {
public:
    TaskParameterLists(const TaskParameterLists&) = delete;
    TaskParameterLists& operator=(const TaskParameterLists&) = delete;

    const platform::graph::ObjectList<TaskParameter>& parameterList() const { return parameters_; }
    const platform::graph::ObjectList<TaskIoParameter>& inputList() const { return inputs_; }
    const platform::graph::ObjectList<TaskIoParameter>& outputList() const { return outputs_; }
    // Made on first use and owned by their lists, never by QML.
    QAbstractItemModel* parametersModel();
    QAbstractItemModel* inputsModel();
    QAbstractItemModel* outputsModel();

protected:
    TaskParameterLists() = default;
    ~TaskParameterLists() = default;

    // Each object is already a child of the task.
    void appendParameter(TaskParameter* parameter) { parameters_.append(parameter); }
    void appendInput(TaskIoParameter* port) { inputs_.append(port); }
    void appendOutput(TaskIoParameter* port) { outputs_.append(port); }

private:
    platform::graph::ObjectList<TaskParameter> parameters_;
    platform::graph::ObjectList<TaskIoParameter> inputs_;
    platform::graph::ObjectList<TaskIoParameter> outputs_;
};

} // namespace vela

/*
 * Hands out each list's QML model, leaving its creation and ownership to ObjectList::model.
 */
#include "devices/TaskParameterLists.h"

#include "platform/graph/ObjectListModel.h"

namespace vela {

QAbstractItemModel* TaskParameterLists::parametersModel() {
    return parameters_.model();
}

QAbstractItemModel* TaskParameterLists::inputsModel() {
    return inputs_.model();
}

QAbstractItemModel* TaskParameterLists::outputsModel() {
    return outputs_.model();
}

} // namespace vela

/*
 * Presents an ObjectListBase as a flat list model with a single role, "itemData", holding the
 * object at each row. Every call reads the list directly and keeps no copy.
 */
#include "platform/graph/ObjectListModel.h"

#include "platform/graph/ObjectList.h"

namespace platform::graph {

ObjectListModel::ObjectListModel(const ObjectListBase& list) : list_(list) {}

int ObjectListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent has no rows, which keeps the model a flat list.
    return parent.isValid() ? 0 : list_.size();
}

QVariant ObjectListModel::data(const QModelIndex& index, int role) const {
    // Only the itemData role on a valid top-level index yields a value. Anything else yields an
    // empty QVariant.
    if (role != kItemDataRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return QVariant::fromValue(list_.objectAt(index.row()));
}

QObject* ObjectListModel::at(int row) const {
    return list_.objectAt(row);
}

int ObjectListModel::indexOf(QObject* object) const {
    return list_.indexOfObject(object);
}

QHash<int, QByteArray> ObjectListModel::roleNames() const {
    return {{kItemDataRole, "itemData"}};
}

} // namespace platform::graph

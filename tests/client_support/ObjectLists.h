#pragma once
// The client's object lists as the tests read them: a model's row the way QML delegates read it (the role
// named "itemData", whatever its number), and a list's objects as a vector to compare at once.

#include "platform/graph/ObjectList.h"

#include <QAbstractItemModel>
#include <QObject>

#include <vector>

namespace vela::test {

// The object of `row` under the role named "itemData"; null when the model has no such role or row.
inline QObject* itemDataAt(const QAbstractItemModel& model, int row) {
    const int role = model.roleNames().key(QByteArrayLiteral("itemData"), -1);
    if (role < 0) {
        return nullptr;
    }
    return model.data(model.index(row, 0), role).value<QObject*>();
}

// The list's pointers in order; the objects stay where they belong.
template <typename T> std::vector<T*> objectsOf(const platform::graph::ObjectList<T>& list) {
    return {list.begin(), list.end()};
}

} // namespace vela::test

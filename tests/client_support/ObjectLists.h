#pragma once
// The client's object lists as the tests read them: a model's row the way QML delegates read it (the role
// named "itemData", whatever its number).

#include <QAbstractItemModel>
#include <QObject>

namespace vela::test {

// The object of `row` under the role named "itemData"; null when the model has no such role or row.
inline QObject* itemDataAt(const QAbstractItemModel& model, int row) {
    const int role = model.roleNames().key(QByteArrayLiteral("itemData"), -1);
    if (role < 0) {
        return nullptr;
    }
    return model.data(model.index(row, 0), role).value<QObject*>();
}

} // namespace vela::test

/*
 * An ordered list of QObject pointers with an optional Qt item model over it. The model is created
 * only when model() is first called. After that, every insertion and removal is bracketed by the
 * model's begin/end calls and followed by lengthChanged. Before that, the list changes without any
 * notification. beginLayoutChange and endLayoutChange let callers wrap reorderings done elsewhere.
 */
#include "platform/graph/ObjectList.h"

#include "platform/graph/ObjectListModel.h"

#include <QQmlEngine>

namespace platform::graph {

ObjectListBase::ObjectListBase() = default;
ObjectListBase::~ObjectListBase() = default;

// The model keeps a reference to this list, and the list keeps the model alive, so the model lives
// exactly as long as the list.
ObjectListModel* ObjectListBase::model() {
    if (!model_) {
        model_ = std::make_unique<ObjectListModel>(*this);
        // A parentless object handed to QML through an invokable would otherwise become the engine's to
        // delete; the list deletes it.
        QQmlEngine::setObjectOwnership(model_.get(), QQmlEngine::CppOwnership);
    }
    return model_.get();
}

void ObjectListBase::appendObject(QObject* object) {
    insertObject(size(), object);
}

// `index` may equal size(), which appends. A null object or an out-of-range index is refused, and
// nothing changes.
bool ObjectListBase::insertObject(int index, QObject* object) {
    if (object == nullptr || index < 0 || index > size()) {
        return false;
    }
    if (model_) {
        model_->beginInsertRows(QModelIndex(), index, index);
    }
    items_.insert(index, object);
    if (model_) {
        model_->endInsertRows();
        emit model_->lengthChanged();
    }
    return true;
}

bool ObjectListBase::removeObject(const QObject* object) {
    if (object == nullptr) {
        return false;
    }
    bool removed = false;
    // Every occurrence of the object is removed, one row at a time, rescanning after each removal.
    // Each removal is announced with its own current row.
    for (int row = indexOfObject(object); row >= 0; row = indexOfObject(object)) {
        if (model_) {
            model_->beginRemoveRows(QModelIndex(), row, row);
        }
        items_.removeAt(row);
        if (model_) {
            model_->endRemoveRows();
            emit model_->lengthChanged();
        }
        removed = true;
    }
    return removed;
}

void ObjectListBase::clear() {
    if (items_.isEmpty()) {
        return;
    }
    if (model_) {
        // A single removal covers rows 0 to size()-1, so views see one change rather than one per
        // row.
        model_->beginRemoveRows(QModelIndex(), 0, size() - 1);
    }
    items_.clear();
    if (model_) {
        model_->endRemoveRows();
        emit model_->lengthChanged();
    }
}

// An out-of-range index yields nullptr rather than failing.
QObject* ObjectListBase::objectAt(int index) const {
    return index >= 0 && index < size() ? items_.at(index) : nullptr;
}

void ObjectListBase::beginLayoutChange() {
    if (model_) {
        emit model_->layoutAboutToBeChanged();
    }
}

void ObjectListBase::endLayoutChange() {
    if (model_) {
        emit model_->layoutChanged();
    }
}

} // namespace platform::graph

/*
 * Presents a borrowed LogMessageList as rows, turning the list's before and after signals into
 * Qt's row insert, remove and reset calls.
 */
#include "log/LogMessageListModel.h"

namespace vela {

LogMessageListModel::LogMessageListModel(QObject* parent) : QAbstractListModel(parent) {}

int LogMessageListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || list_ == nullptr) {
        return 0;
    }
    return list_->count();
}

QVariant LogMessageListModel::data(const QModelIndex& index, int role) const {
    // Rows beyond count() get no data, e.g. an index a view kept across a removal.
    if (!index.isValid() || list_ == nullptr || index.row() >= list_->count()) {
        return {};
    }
    const LogMessage& entry = list_->at(index.row());
    switch (role) {
    case TimeRole:
        return entry.time();
    case LevelRole:
        // Given as an unsigned number, which the level filter proxy compares with its level.
        return static_cast<uint>(entry.level());
    case LevelTextRole:
        return logLevelName(entry.level());
    case MessageRole:
        return entry.message();
    default:
        return {};
    }
}

QHash<int, QByteArray> LogMessageListModel::roleNames() const {
    return {{TimeRole, "time"}, {LevelRole, "level"}, {LevelTextRole, "levelText"}, {MessageRole, "message"}};
}

void LogMessageListModel::setMessageList(LogMessageList* list) {
    // The reset spans the switch, so views never see the old list's rows together with the new
    // one's count.
    beginResetModel();
    if (list_ != nullptr) {
        // Cuts every connection from the old list to this model, including the lambdas made below.
        list_->disconnect(this);
    }
    list_ = list;
    if (list_ != nullptr) {
        connect(list_, &LogMessageList::preItemAppended, this, [this] {
            // Sent before the push, so count() is the new row's index: a list of 10 entries
            // inserts row 10.
            const int row = list_->count();
            beginInsertRows(QModelIndex(), row, row);
        });
        connect(list_, &LogMessageList::postItemAppended, this, [this] { endInsertRows(); });
        connect(list_, &LogMessageList::preItemRemoved, this,
                [this](int index) { beginRemoveRows(QModelIndex(), index, index); });
        connect(list_, &LogMessageList::preAllItemsRemoved, this,
                [this](int lastItem) { beginRemoveRows(QModelIndex(), 0, lastItem); });
        connect(list_, &LogMessageList::postItemRemoved, this, [this] { endRemoveRows(); });
        // Turns the list's destruction into a reset, so views drop all rows at once.
        connect(list_, &QObject::destroyed, this, [this] {
            beginResetModel();
            list_ = nullptr;
            endResetModel();
        });
    }
    endResetModel();
}

} // namespace vela

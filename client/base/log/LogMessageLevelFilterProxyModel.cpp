/*
 * Hides log rows whose level value is above the chosen filter level.
 */
#include "log/LogMessageLevelFilterProxyModel.h"

#include "log/LogMessageListModel.h"

namespace vela {

LogMessageLevelFilterProxyModel::LogMessageLevelFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent) {}

void LogMessageLevelFilterProxyModel::setFilterLevel(int level) {
    // A repeated value neither signals nor makes the view refilter.
    if (level == filterLevel_) {
        return;
    }
    filterLevel_ = level;
    emit filterLevelChanged();
    invalidateFilter();
}

bool LogMessageLevelFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    // Keeps rows whose LevelRole is at most the filter level: at 2, an Error row (1) stays and an
    // Info row (3) goes.
    return filterLevel_ >= sourceModel()->data(index, LogMessageListModel::LevelRole).toInt();
}

} // namespace vela

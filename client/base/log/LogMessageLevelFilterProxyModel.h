#pragma once
// Shows the log entries at or above a severity: filterLevel 2 (the default) shows fatal, error and warning
// entries, 4 shows all, 0 fatal ones only.

#include "log/LogLevel.h"

#include <QSortFilterProxyModel>

namespace vela {

class LogMessageLevelFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(int filterLevel READ filterLevel WRITE setFilterLevel NOTIFY filterLevelChanged)

public:
    explicit LogMessageLevelFilterProxyModel(QObject* parent = nullptr);

    int filterLevel() const { return filterLevel_; }
    void setFilterLevel(int level);

signals:
    void filterLevelChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int filterLevel_ = static_cast<int>(LogLevel::Warning);
};

} // namespace vela

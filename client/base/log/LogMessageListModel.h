#pragma once
// The application log list as a flat list model for the log view. Borrows the list (owned by the settings
// manager); a list that goes away leaves the model empty.

#include "log/LogMessageList.h"

#include <QAbstractListModel>
#include <QPointer>

namespace vela {

class LogMessageListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(vela::LogMessageList* messageList READ messageList WRITE setMessageList)

public:
    enum Role {
        TimeRole = Qt::UserRole,          // QDateTime
        LevelRole = Qt::UserRole + 1,     // level as unsigned integer
        LevelTextRole = Qt::UserRole + 2, // level name
        MessageRole = Qt::UserRole + 3,   // text
    };

    explicit LogMessageListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    LogMessageList* messageList() const { return list_; }
    void setMessageList(LogMessageList* list);

private:
    QPointer<LogMessageList> list_;
};

} // namespace vela

#pragma once

#include <QAbstractListModel>

namespace platform::graph {

class ObjectListBase;

// The role under which an ObjectListModel gives a row's object (Qt::UserRole + 1, named "itemData" in QML).
inline constexpr int kItemDataRole = Qt::UserRole + 1;

// A flat list model over an ObjectList: one row per entry, the object under kItemDataRole. It is made and
// owned by its list (ObjectListBase::model) and follows the list's changes with row insert and remove
// signals; `length` is the number of rows.
class ObjectListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int length READ length NOTIFY lengthChanged)

public:
    // `list` is borrowed and outlives the model (it owns it).
    explicit ObjectListModel(const ObjectListBase& list);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int length() const { return rowCount(); }
    // The object of `row` (null outside 0..length-1) and the first row of `object` (-1 when absent), for
    // scripts that walk a list without a view.
    Q_INVOKABLE QObject* at(int row) const;
    Q_INVOKABLE int indexOf(QObject* object) const;

signals:
    void lengthChanged();

private:
    friend class ObjectListBase;

    const ObjectListBase& list_;
};

} // namespace platform::graph

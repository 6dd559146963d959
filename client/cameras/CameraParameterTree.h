#pragma once
// The selected camera's parameters arranged by their GenICam categories, as a read-only item model of one
// column for the parameter view. Each node's display data is its parameter object. The parameter objects
// belong to the camera's parameter list, so the tree is cleared before that list is replaced and rebuilt
// after. Lives on the GUI thread.

#include "cameras/CameraParameterTreeItem.h"

#include <QAbstractItemModel>
#include <QPersistentModelIndex>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vela {

class CameraParameterTree : public QAbstractItemModel {
    Q_OBJECT

public:
    // A node to place and the node it goes under: the root or a node placed earlier in the same list.
    using Placement = std::pair<CameraParameterTreeItem*, std::unique_ptr<CameraParameterTreeItem>>;

    explicit CameraParameterTree(QObject* parent = nullptr);
    ~CameraParameterTree() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // The parameter object for the display role; an invalid variant for any other role.
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The invalid index, which stands for the root.
    Q_INVOKABLE QModelIndex rootIndex() const { return QModelIndex(); }
    // The number of valid ancestors of the index; a top-level node has depth 0, and so has the root.
    Q_INVOKABLE int depth(QModelIndex index) const;

    CameraParameterTreeItem* root() const { return root_.get(); }
    // Deletes every node below the root.
    void clear();
    // Clears, then appends each node to its parent's children, in list order.
    void rebuild(std::vector<Placement> placements);

private:
    CameraParameterTreeItem* itemOf(const QModelIndex& index) const;

    std::unique_ptr<CameraParameterTreeItem> root_;
    std::map<const CameraParameterTreeItem*, QPersistentModelIndex> indexes_;
};

} // namespace vela

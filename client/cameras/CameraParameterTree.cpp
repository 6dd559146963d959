/*
 * Presents a tree of borrowed parameter objects as a one-column, read-only item model. rebuild
 * takes placements whose parents are the root or nodes placed earlier in the list. It finds each
 * parent's persistent index in a map, appends the node and records the node's own index, so later
 * placements can hang under it. clear empties the nodes and the map, then maps the root to the
 * invalid index again. index, parent and rowCount reach the nodes through the internal pointer
 * stored in each model index.
 */
#include "cameras/CameraParameterTree.h"

#include "cameras/CQmlCameraParameter.h"

#include <QMetaType>

namespace vela {

namespace {

// QML takes the display role's parameter object as it is; a view that wants text gets the display name.
void registerDisplayText() {
    // The static makes the converter register once per process, when the first tree is built.
    static const bool registered =
        QMetaType::registerConverter<CQmlCameraParameter*, QString>([](CQmlCameraParameter* parameter) {
            return parameter != nullptr ? parameter->displayName() : QString();
        });
    Q_UNUSED(registered)
}

} // namespace

CameraParameterTree::CameraParameterTree(QObject* parent)
    : QAbstractItemModel(parent), root_(std::make_unique<CameraParameterTreeItem>()) {
    // The root maps to the invalid index, so placements directly under the root find a parent
    // index.
    indexes_.emplace(root_.get(), QPersistentModelIndex());
    registerDisplayText();
}

CameraParameterTree::~CameraParameterTree() = default;

CameraParameterTreeItem* CameraParameterTree::itemOf(const QModelIndex& index) const {
    // The invalid index stands for the root.
    return index.isValid() ? static_cast<CameraParameterTreeItem*>(index.internalPointer()) : root_.get();
}

QModelIndex CameraParameterTree::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent)) {
        return QModelIndex();
    }
    CameraParameterTreeItem* child = itemOf(parent)->child(row);
    return child != nullptr ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex CameraParameterTree::parent(const QModelIndex& index) const {
    if (!index.isValid()) {
        return QModelIndex();
    }
    CameraParameterTreeItem* parentItem = itemOf(index)->parent();
    // Top-level nodes report the invalid parent, since the root has no index of its own.
    if (parentItem == nullptr || parentItem == root_.get()) {
        return QModelIndex();
    }
    return createIndex(parentItem->row(), 0, parentItem);
}

int CameraParameterTree::rowCount(const QModelIndex& parent) const {
    // Only the first column has children.
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return itemOf(parent)->childCount();
}

int CameraParameterTree::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant CameraParameterTree::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) {
        return QVariant();
    }
    return itemOf(index)->data();
}

bool CameraParameterTree::setData(const QModelIndex&, const QVariant&, int) {
    return false;
}

int CameraParameterTree::depth(QModelIndex index) const {
    int ancestors = 0;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        ++ancestors;
    }
    return ancestors;
}

void CameraParameterTree::clear() {
    emit layoutAboutToBeChanged();
    beginResetModel();
    root_->deleteChildren();
    indexes_.clear();
    // Re-added so that the next rebuild can place nodes under the root.
    indexes_.emplace(root_.get(), QPersistentModelIndex());
    endResetModel();
    emit layoutChanged();
}

void CameraParameterTree::rebuild(std::vector<Placement> placements) {
    clear();
    if (placements.empty()) {
        return;
    }
    emit layoutAboutToBeChanged();
    // The nodes are appended between the begin and end of the reset; index() reads the nodes
    // directly, so it finds each new child at once.
    beginResetModel();
    for (auto& [parentItem, item] : placements) {
        const auto parentEntry = indexes_.find(parentItem);
        if (parentEntry == indexes_.end()) {
            continue; // not in this tree: the node is dropped
        }
        const QModelIndex parentIndex = parentEntry->second;
        CameraParameterTreeItem* placed = parentItem->appendChild(std::move(item));
        // The new node is its parent's last child, so its row is childCount() - 1; the third node
        // under a category gets row 2.
        indexes_.emplace(placed, index(parentItem->childCount() - 1, 0, parentIndex));
    }
    endResetModel();
    emit layoutChanged();
}

} // namespace vela

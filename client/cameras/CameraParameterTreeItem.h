#pragma once
// One node of the camera parameter tree: its parent (none for the root), the parameter it stands for (an
// empty variant for the root) and its children, which it owns.

#include <QVariant>

#include <memory>
#include <vector>

namespace vela {

class CQmlCameraParameter;

class CameraParameterTreeItem {
public:
    // The parameter is borrowed from its camera's parameter list; the tree is cleared before that list is
    // replaced.
    explicit CameraParameterTreeItem(CQmlCameraParameter* parameter = nullptr);
    ~CameraParameterTreeItem();
    CameraParameterTreeItem(const CameraParameterTreeItem&) = delete;
    CameraParameterTreeItem& operator=(const CameraParameterTreeItem&) = delete;

    CameraParameterTreeItem* parent() const { return parent_; }
    const QVariant& data() const { return data_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    // Null when `row` is out of range.
    CameraParameterTreeItem* child(int row) const;
    // The position among the parent's children; 0 without a parent.
    int row() const;

    // Takes ownership and becomes the child's parent.
    CameraParameterTreeItem* appendChild(std::unique_ptr<CameraParameterTreeItem> child);
    void deleteChildren() { children_.clear(); }

private:
    CameraParameterTreeItem* parent_ = nullptr;
    QVariant data_;
    std::vector<std::unique_ptr<CameraParameterTreeItem>> children_;
};

} // namespace vela

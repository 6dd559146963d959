/*
 * Owns each node's children through unique pointers. appendChild sets the parent link, which the
 * model's parent() reads. A node finds its own row by searching its parent's children.
 */
#include "cameras/CameraParameterTreeItem.h"

#include "cameras/CQmlCameraParameter.h"

#include <algorithm>

namespace vela {

// With a null parameter the data stays an invalid variant, as the root's does.
CameraParameterTreeItem::CameraParameterTreeItem(CQmlCameraParameter* parameter) {
    if (parameter != nullptr) {
        data_ = QVariant::fromValue(parameter);
    }
}

CameraParameterTreeItem::~CameraParameterTreeItem() = default;

CameraParameterTreeItem* CameraParameterTreeItem::child(int row) const {
    if (row < 0 || row >= childCount()) {
        return nullptr;
    }
    return children_[static_cast<std::size_t>(row)].get();
}

int CameraParameterTreeItem::row() const {
    if (parent_ == nullptr) {
        return 0;
    }
    const auto& siblings = parent_->children_;
    const auto it = std::find_if(siblings.begin(), siblings.end(),
                                 [this](const auto& sibling) { return sibling.get() == this; });
    // Linear in the number of siblings, so each call costs a scan of the parent's children.
    return static_cast<int>(it - siblings.begin());
}

CameraParameterTreeItem*
CameraParameterTreeItem::appendChild(std::unique_ptr<CameraParameterTreeItem> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
    return children_.back().get();
}

} // namespace vela

/*
 * Holds the selected camera and turns its parameter list into a category tree. setCamera moves the
 * connections from the old camera to the new one and empties the tree. The camera's
 * parameterListAboutToUpdate signal clears the tree, and its parameterListUpdated signal runs
 * buildSelectedCameraTree. That method gathers every placement (a parent item and a new item) and
 * hands them to the tree's rebuild in one call. When the list has no Root category record,
 * addCategoriesOfParameters makes category objects from the parameters' category texts; those
 * objects belong to madeCategories_.
 */
#include "cameras/SelectedCamera.h"

#include "tessel/TextField.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <memory>
#include <utility>

namespace vela {

namespace {

// The name of the category record that stands for the tree's root, and the category text under
// which top-level categories are placed.
const QString kRootCategory = QStringLiteral("Root");

} // namespace

SelectedCamera::SelectedCamera(QObject* parent) : QObject(parent), tree_(new CameraParameterTree(this)) {}

void SelectedCamera::setCamera(Camera* camera) {
    // Selecting the same camera again keeps the tree as it is and emits nothing.
    if (camera == camera_) {
        return;
    }
    // camera_ is a QPointer, so a camera that was already destroyed reads as null and needs no
    // disconnecting.
    if (Camera* old = camera_) {
        old->setIsSelected(false);
        disconnect(old, nullptr, this, nullptr);
        disconnect(this, nullptr, old, nullptr);
        // The tree's own connection: the old camera's next list update would empty the new camera's tree.
        disconnect(old, nullptr, tree_, nullptr);
    }
    camera_ = camera;
    // The tree points into the old camera's parameter list, which may be replaced or destroyed from now on
    // without the tree hearing of it.
    tree_->clear();
    if (camera != nullptr) {
        camera->setIsSelected(true);
        // Closing goes through setCamera(nullptr), so a closed camera is unmarked and disconnected
        // like any other deselection.
        connect(camera, &Camera::cameraClosed, this, [this] { setCamera(nullptr); });
        connect(camera, &Camera::parameterListAboutToUpdate, tree_, &CameraParameterTree::clear);
        connect(camera, &Camera::parameterListUpdated, this, &SelectedCamera::buildSelectedCameraTree);
        connect(camera, &QObject::destroyed, this, &SelectedCamera::onCameraDestroyed);
    }
    emit selectedCameraChanged();
}

void SelectedCamera::onCameraDestroyed() {
    // The tree points into the destroyed camera's parameter list.
    tree_->clear();
    emit selectedCameraChanged();
}

// Any other removal leaves the selection and its tree untouched.
void SelectedCamera::camerasRemoved(std::vector<vela::Camera*> removed) {
    Camera* selected = camera_;
    if (selected == nullptr || std::find(removed.begin(), removed.end(), selected) == removed.end()) {
        return;
    }
    setCamera(nullptr);
}

void SelectedCamera::buildSelectedCameraTree() {
    Camera* camera = camera_;
    if (camera == nullptr) {
        return;
    }
    const auto& parameters = camera->qmlParamerterList()->parameters();
    QList<CQmlCameraParameter*> remaining;
    bool listsRoot = false;
    // First pass: keeps only category records. A Root record is not placed, because the tree's
    // root item already stands for it; it only marks that the server sent category records.
    for (CQmlCameraParameter* parameter : parameters) {
        if (parameter->dataType() != CQmlCameraParameter::ParamTypeCategory) {
            continue;
        }
        if (parameter->name() == kRootCategory) {
            listsRoot = true;
        } else {
            remaining.append(parameter);
        }
    }

    // Maps a category's display name to its item. A record's category() text is looked up here as
    // its parent's name.
    QHash<QString, CameraParameterTreeItem*> categories{{kRootCategory, tree_->root()}};
    std::vector<CameraParameterTree::Placement> placements;
    // A category goes in once its parent category is placed; each pass places the first that can go.
    while (!remaining.isEmpty()) {
        // The first category whose parent is already placed goes next. For example, with [B under
        // A, A under Root], the first pass places A and the second places B.
        const auto placeable =
            std::find_if(remaining.begin(), remaining.end(), [&](CQmlCameraParameter* category) {
                return categories.contains(category->category());
            });
        // No remaining category can find its parent, because the parent is missing or the
        // categories form a cycle. The build is abandoned, and the items made so far are freed
        // with placements.
        if (placeable == remaining.end()) {
            camera->sendToLog(LogLevel::Error, "Failed to populate parameter categories");
            tree_->clear();
            return;
        }
        CameraParameterTreeItem* parentItem = categories.value((*placeable)->category());
        // The raw pointer stored in the map stays valid after the unique_ptr moves into
        // placements, because the item itself does not move.
        auto item = std::make_unique<CameraParameterTreeItem>(*placeable);
        categories.insert((*placeable)->displayName(), item.get());
        placements.emplace_back(parentItem, std::move(item));
        remaining.erase(placeable);
    }
    if (!listsRoot) {
        addCategoriesOfParameters(parameters, categories, placements);
    }

    // Parameters come after every category in placements, so each parent item comes before its
    // children.
    for (CQmlCameraParameter* parameter : parameters) {
        if (parameter->dataType() == CQmlCameraParameter::ParamTypeCategory) {
            continue;
        }
        CameraParameterTreeItem* category = categories.value(parameter->category(), nullptr);
        if (category == nullptr) {
            // A parameter whose category is unknown is logged and left out, and the rest of the
            // tree is still built.
            camera->sendToLog(LogLevel::Error, "Failed to find category '{}' for parameter '{}'",
                              parameter->category(), parameter->name());
            continue;
        }
        placements.emplace_back(category, std::make_unique<CameraParameterTreeItem>(parameter));
    }
    tree_->rebuild(std::move(placements));
}

void SelectedCamera::addCategoriesOfParameters(
    const platform::graph::ObjectList<CQmlCameraParameter>& parameters,
    QHash<QString, CameraParameterTreeItem*>& categories,
    std::vector<CameraParameterTree::Placement>& placements) {
    // The last build's categories may still be shown until the new tree replaces them.
    if (madeCategories_ != nullptr) {
        madeCategories_->deleteLater();
    }
    // A fresh parent for this build's made categories; it is a child of this object, so it is
    // freed at the latest with it.
    madeCategories_ = new QObject(this);
    categories.insert(QString(), tree_->root());
    for (const CQmlCameraParameter* parameter : parameters) {
        const QString text = parameter->category();
        // Category records, texts already mapped (Root, the empty text, earlier made categories)
        // are skipped, so each text yields one category.
        if (parameter->dataType() == CQmlCameraParameter::ParamTypeCategory || categories.contains(text)) {
            continue;
        }
        tessel::CAMERA_PARAMETER record;
        GeneralUtility::CopyStringToCharArray(text.toStdString(), record.name);
        GeneralUtility::CopyStringToCharArray(text.toStdString(), record.displayName);
        // The made record names Root as its parent, which matches its placement under the root
        // item below.
        GeneralUtility::CopyStringToCharArray(kRootCategory.toStdString(), record.category);
        record.dataType = ParamTypeCategory;
        record.accessMode = tessel::ACCESS_READ_ONLY;
        auto item =
            std::make_unique<CameraParameterTreeItem>(new CQmlCameraParameter(record, madeCategories_));
        categories.insert(text, item.get());
        placements.emplace_back(tree_->root(), std::move(item));
    }
}

} // namespace vela

/*
 * Keeps the display groups in an ordered object list whose model QML shows, and sends every view
 * operation through it so that a camera stays in one group. New and renamed groups pass through
 * uniqueName. Moves call removeFromAllGroups before adding the camera. Removal hands the group's
 * cameras to firstOrDefaultGroup, which creates a "default" group when the list is empty. Groups
 * are children of the list and are deleted with deleteLater, both on removal and on clear.
 */
#include "cameras/DisplayGroupList.h"

#include "cameras/Camera.h"

#include "platform/graph/ObjectListModel.h"

#include <QQmlEngine>

#include <algorithm>

namespace vela {

namespace {

// Handed to QML without giving the engine the object: the list deletes its groups itself.
DisplayGroup* keptByCpp(DisplayGroup* group) {
    if (group != nullptr) {
        QQmlEngine::setObjectOwnership(group, QQmlEngine::CppOwnership);
    }
    return group;
}

} // namespace

DisplayGroupList::DisplayGroupList(QObject* parent) : QObject(parent) {}

QAbstractItemModel* DisplayGroupList::groupsModel() {
    return groups_.model();
}

bool DisplayGroupList::isGroupNameInList(QString name) const {
    // Compares each group's name exactly and case-sensitively.
    return std::any_of(groups_.begin(), groups_.end(),
                       [&name](const DisplayGroup* group) { return group->groupName() == name; });
}

QString DisplayGroupList::uniqueName(const QString& name, const DisplayGroup* except) const {
    for (const DisplayGroup* group : groups_) {
        // Renaming group "Lab" to "Lab" skips the group itself and keeps "Lab". If a second group
        // is already named "Lab", a new "Lab" becomes "Lab_cpy".
        if (group != except && group->groupName() == name) {
            return name + QLatin1String(kCopySuffix);
        }
    }
    return name;
}

DisplayGroup* DisplayGroupList::addNewGroup(QString newGroupName) {
    auto* group = new DisplayGroup(uniqueName(newGroupName, nullptr), this);
    groups_.append(group);
    return keptByCpp(group);
}

DisplayGroup* DisplayGroupList::getGroupForCamera(vela::Camera* camera) const {
    if (camera == nullptr) {
        return nullptr;
    }
    for (DisplayGroup* group : groups_) {
        if (group->contains(camera)) {
            return keptByCpp(group);
        }
    }
    return nullptr;
}

DisplayGroup* DisplayGroupList::firstOrDefaultGroup() {
    if (groups_.isEmpty()) {
        // This runs only when the list is empty, so the new group lands at index 0 and its name
        // needs no suffix.
        addNewGroup(QString::fromLatin1(kDefaultGroupName));
    }
    return groups_.at(0);
}

void DisplayGroupList::removeGroup(vela::DisplayGroup* group) {
    if (!holds(group)) {
        return;
    }
    // The group is taken out before its cameras move, so firstOrDefaultGroup cannot pick it. With
    // [A, B], removing A moves A's cameras to B. Removing the only group creates "default" for its
    // cameras.
    groups_.remove(group);
    const auto& cameras = group->cameraList();
    firstOrDefaultGroup()->addCameras({cameras.begin(), cameras.end()});
    // Deferred deletion keeps the pointer valid until control returns to the event loop.
    group->deleteLater();
}

void DisplayGroupList::addToGroup(vela::DisplayGroup* group, vela::Camera* camera) {
    if (!holds(group) || camera == nullptr) {
        return;
    }
    // This clears the camera from every group, including `group` itself, so the camera ends up
    // there once, at the end.
    removeFromAllGroups(camera);
    group->addCamera(camera);
}

void DisplayGroupList::renameGroup(vela::DisplayGroup* group, QString newName) {
    if (!holds(group) || newName.isEmpty()) {
        return;
    }
    group->setGroupName(uniqueName(newName, group));
}

QJsonArray DisplayGroupList::toJson() const {
    QJsonArray array;
    for (const DisplayGroup* group : groups_) {
        array.append(group->toJson());
    }
    return array;
}

void DisplayGroupList::addToFirstGroup(const std::vector<Camera*>& cameras) {
    if (cameras.empty()) {
        return;
    }
    firstOrDefaultGroup()->addCameras(cameras);
}

QStringList DisplayGroupList::allSerialNumbers() const {
    QStringList serials;
    for (const DisplayGroup* group : groups_) {
        serials << group->serialNumbers();
    }
    return serials;
}

void DisplayGroupList::removeFromAllGroups(Camera* camera) {
    for (DisplayGroup* group : groups_) {
        group->removeCamera(camera);
    }
}

void DisplayGroupList::removeListFromAll(std::vector<vela::Camera*> cameras) {
    for (Camera* camera : cameras) {
        removeFromAllGroups(camera);
    }
}

void DisplayGroupList::clear() {
    // The groups are copied out first, so the list and its model are empty before any group is
    // scheduled for deletion.
    const std::vector<DisplayGroup*> groups(groups_.begin(), groups_.end());
    groups_.clear();
    for (DisplayGroup* group : groups) {
        group->deleteLater();
    }
}

} // namespace vela

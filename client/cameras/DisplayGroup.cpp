/*
 * Keeps a display group's name, decimation factor and camera list, and turns them into JSON and
 * into actions on each camera. Cameras join through addCamera, which watches each one's destroyed
 * signal, so a camera freed without removeCamera drops out; removeCamera cuts that connection
 * first. The group-wide actions walk a copy of the list, since restarting, disabling or enabling a
 * camera may change membership while the loop runs.
 */
#include "cameras/DisplayGroup.h"

#include "cameras/Camera.h"

#include "platform/graph/ObjectListModel.h"

#include <QJsonArray>

namespace vela {

DisplayGroup::DisplayGroup(const QString& name, QObject* parent) : QObject(parent), groupName_(name) {}

void DisplayGroup::setGroupName(const QString& name) {
    if (name == groupName_) {
        return;
    }
    groupName_ = name;
    emit groupNameChanged();
}

void DisplayGroup::setThumbnailDecimationFactor(int factor) {
    if (factor < kMinDecimationFactor || factor > kMaxDecimationFactor) {
        return;
    }
    thumbnailDecimationFactor_ = factor;
    emit thumbnailDecimationFactorChanged();
}

QAbstractItemModel* DisplayGroup::camerasModel() {
    return cameras_.model();
}

void DisplayGroup::addCamera(Camera* camera) {
    // Duplicates are refused, so a camera appears at most once and has a single destroyed
    // connection.
    if (camera == nullptr || cameras_.contains(camera)) {
        return;
    }
    cameras_.append(camera);
    // The camera's QObject part is all that is left when this runs; the list only compares the pointer.
    connect(camera, &QObject::destroyed, this, [this, camera] { cameras_.remove(camera); });
}

void DisplayGroup::addCameras(const std::vector<Camera*>& cameras) {
    for (Camera* camera : cameras) {
        addCamera(camera);
    }
}

void DisplayGroup::removeCamera(Camera* camera) {
    if (camera == nullptr || !cameras_.contains(camera)) {
        return;
    }
    // Cutting the watch first keeps a later destruction of the camera from reaching this group
    // once the camera has left it.
    disconnect(camera, &QObject::destroyed, this, nullptr);
    cameras_.beginLayoutChange();
    cameras_.remove(camera);
    cameras_.endLayoutChange();
}

QStringList DisplayGroup::serialNumbers() const {
    QStringList serials;
    for (const Camera* camera : cameras_) {
        serials << camera->serialNumber();
    }
    return serials;
}

QJsonObject DisplayGroup::toJson() const {
    return {{QStringLiteral("name"), groupName_},
            {QStringLiteral("serialNumbers"), QJsonArray::fromStringList(serialNumbers())},
            {QStringLiteral("thumbnailDecimationFactor"), thumbnailDecimationFactor_}};
}

void DisplayGroup::move(int from, int to) {
    const int count = cameras_.size();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) {
        return;
    }
    // Removes, then reinserts at `to` counted in the shortened list: moving 0 to 2 in A,B,C,D
    // gives B,C,A,D.
    Camera* camera = cameras_.at(from);
    cameras_.remove(camera);
    cameras_.insert(to, camera);
}

std::vector<Camera*> DisplayGroup::snapshot() const {
    return {cameras_.begin(), cameras_.end()};
}

void DisplayGroup::userRestartAllCameras() {
    for (Camera* camera : snapshot()) {
        camera->restart();
    }
}

void DisplayGroup::userCloseAllCameras() {
    for (Camera* camera : snapshot()) {
        camera->userDisable();
    }
}

void DisplayGroup::userOpenAllCameras() {
    for (Camera* camera : snapshot()) {
        camera->userEnable();
    }
}

} // namespace vela

#include "servers/ServerList.h"

#include "settings/ApplicationContext.h"

#include "platform/graph/ObjectListModel.h"

namespace vela {

ServerList::ServerList(const ApplicationContext& context, QObject* parent)
    : QObject(parent), context_(context) {}

QAbstractItemModel* ServerList::servers() {
    return servers_.model();
}

void ServerList::fromJson(const QJsonObject& object) {
    systemInfo_ = object;
}

QJsonObject ServerList::toJson() const {
    return systemInfo_;
}

// With no servers in the list there is no camera to reach.
void ServerList::applyLutToAllCameras(std::vector<uint>) {}
void ServerList::applyLutToCamera(vela::Camera*, std::vector<uint>) {}
void ServerList::showAutoAlgorithmRegions(bool) {}
void ServerList::userResetAllCamerasErrors() {}
void ServerList::resetAllThumbnails() {}

} // namespace vela

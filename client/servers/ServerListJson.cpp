// The top level of systemInfo.json: the servers in list order, then the display groups. Groups name their
// cameras by serial number text, so they are read after every server has read its cameras.

#include "servers/ServerList.h"

#include "cameras/DisplayGroup.h"
#include "cameras/DisplayGroupList.h"
#include "servers/Server.h"

#include <QJsonArray>
#include <QJsonValue>

namespace vela {

namespace {

const QString kServers = QStringLiteral("servers");
const QString kDisplayGroups = QStringLiteral("displayGroups");
const QString kName = QStringLiteral("name");
const QString kSerialNumbers = QStringLiteral("serialNumbers");
const QString kDecimationFactor = QStringLiteral("thumbnailDecimationFactor");

} // namespace

void ServerList::fromJson(const QJsonObject& object) {
    const std::vector<Server*> previous(servers_.begin(), servers_.end());
    for (Server* server : previous) {
        dropServer(server);
    }

    for (const QJsonValue& element : object.value(kServers).toArray()) {
        // Not connected yet, so the cameras the entry brings are not handed to the first group one by one;
        // the groups below place them.
        appendServer(Server::fromJson(context_, element.toObject(), this));
    }

    displayGroups_->clear();
    for (const QJsonValue& element : object.value(kDisplayGroups).toArray()) {
        const QJsonObject groupObject = element.toObject();
        DisplayGroup* group = displayGroups_->addNewGroup(groupObject.value(kName).toString());
        QStringList serials;
        for (const QJsonValue& serial : groupObject.value(kSerialNumbers).toArray()) {
            serials << serial.toString();
        }
        // The texts are compared exactly: "123" names no camera whose serial number text is "00000123".
        group->addCameras(camerasFromSerials(serials));
        group->setThumbnailDecimationFactor(
            groupObject.value(kDecimationFactor).toInt(DisplayGroup::kDefaultDecimationFactor));
    }
    if (displayGroups_->groupList().isEmpty()) {
        displayGroups_->addNewGroup(QString::fromLatin1(DisplayGroupList::kDefaultGroupName))
            ->addCameras(allCameras());
    }
}

QJsonObject ServerList::toJson() const {
    QJsonObject object;
    object.insert(kServers, serversToJson({servers_.begin(), servers_.end()}));
    object.insert(kDisplayGroups, displayGroups_->toJson());
    return object;
}

} // namespace vela

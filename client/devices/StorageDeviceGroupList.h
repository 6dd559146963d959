#pragma once
// A capture server's storage groups in the order added. Lives on the GUI thread; a child of the server. The
// groups are its children. A disk the server removes from its system leaves every group first.

#include "devices/StorageDeviceGroup.h"
#include "settings/ApplicationContext.h"

#include "platform/graph/ObjectList.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QObject>

namespace vela {

class IDeviceHost;
class StorageDevice;
class StorageDeviceList;

class StorageDeviceGroupList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* storageDeviceGroups READ storageDeviceGroupsModel CONSTANT)

public:
    // `server` becomes the parent; it may be null where no disk is ever removed from a server.
    StorageDeviceGroupList(const ApplicationContext& context, IDeviceHost* server);

    IDeviceHost* server() const { return server_; }

    // Takes `group` as a child and appends it.
    void addGroup(StorageDeviceGroup* group);
    // Takes it out and deletes it once control returns to the event loop; its disks stay.
    void removeGroup(StorageDeviceGroup* group);
    const platform::graph::ObjectList<StorageDeviceGroup>& groups() const { return groups_; }
    QAbstractItemModel* storageDeviceGroupsModel();
    // The first group of exactly that name (case counts), or null.
    Q_INVOKABLE vela::StorageDeviceGroup* getByGroupName(QString groupName) const;

    // Replaces the groups by those of a server's "storageGroups" array, in its order; the members are
    // looked up in `storage`, which must be read first.
    void fromJson(const QJsonArray& array, const StorageDeviceList& storage);
    QJsonArray toJson() const;

public slots:
    void removeStorageDeviceFromGroups(vela::StorageDevice* device);

signals:
    void groupMembersChanged();
    void storageDeviceGroupAdded(vela::StorageDeviceGroup* group);
    void storageDeviceGroupRemoved();

private:
    ApplicationContext context_;
    IDeviceHost* server_; // parent
    platform::graph::ObjectList<StorageDeviceGroup> groups_;
};

} // namespace vela

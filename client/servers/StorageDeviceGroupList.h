#pragma once
// A capture server's storage groups in the order added. Lives on the GUI thread; a child of the server. The
// groups are its children.

#include "servers/StorageDeviceGroup.h"
#include "settings/ApplicationContext.h"

#include "platform/graph/ObjectList.h"

#include <QObject>

namespace vela {

class StorageDeviceGroupList : public QObject {
    Q_OBJECT
public:
    StorageDeviceGroupList(const ApplicationContext& context, QObject* parent = nullptr);

    // `group` must be a child of this list.
    void addGroup(StorageDeviceGroup* group);
    const platform::graph::ObjectList<StorageDeviceGroup>& groups() const { return groups_; }

signals:
    void storageDeviceGroupAdded(vela::StorageDeviceGroup* group);

private:
    ApplicationContext context_;
    platform::graph::ObjectList<StorageDeviceGroup> groups_;
};

} // namespace vela

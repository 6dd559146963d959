#pragma once
// One GPU task plug-in a capture server reported, as a whole copy of its description. The client never
// changes it; a new plug-in list from the server replaces every object. Lives on the GUI thread; a child
// of its server.

#include "tessel/SystemRecords.h"

#include <QObject>
#include <QString>

#include <memory>

namespace vela {

class IDeviceHost;

class Plugin : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString apiVersion READ apiVersion CONSTANT)
    Q_PROPERTY(bool isAvailable READ isAvailable CONSTANT)
    Q_PROPERTY(bool isLoaded READ isLoaded CONSTANT)
    Q_PROPERTY(bool isCompatible READ isCompatible CONSTANT)

public:
    // `server` becomes the parent; it may be null in tests.
    Plugin(const tessel::PluginInfo& info, IDeviceHost* server);

    QString name() const { return name_; }
    QString apiVersion() const { return apiVersion_; }
    bool isLoaded() const { return info_->isLoaded; }
    bool isCompatible() const { return info_->isCompatible; }
    // The server could load it and it was built for the plug-in interface the server supports.
    bool isAvailable() const { return isLoaded() && isCompatible(); }
    // The description as the server sent it.
    const tessel::PluginInfo& info() const { return *info_; }
    IDeviceHost* server() const { return server_; }

private:
    // On the heap: the record is some 31 KB.
    std::unique_ptr<const tessel::PluginInfo> info_;
    QString name_;
    QString apiVersion_;
    IDeviceHost* server_;
};

} // namespace vela

#pragma once
// Up to four disks of one capture server used together as one recording target: the server writes a
// camera's frames to the members in turn. Lives on the GUI thread; a child of its server's group list. It
// names its member disks and owns none of them (they belong to the server's storage list); its mount state,
// fullness and folder follow the members live.

#include "devices/IRecordingDevice.h"
#include "log/LogLevel.h"
#include "log/QtFormat.h"
#include "settings/ApplicationContext.h"

#include <QJsonObject>
#include <QList>

#include <fmt/format.h>

#include <string>
#include <utility>

namespace vela {

class StorageDevice;
class StorageDeviceGroupList;
class StorageDeviceList;

class StorageDeviceGroup : public IStorageDevice {
    Q_OBJECT
    Q_PROPERTY(QString groupName READ groupName WRITE setGroupName NOTIFY groupNameChanged)
    Q_PROPERTY(QList<QObject*> storageDevices READ storageDeviceObjects NOTIFY storageDevicesChanged)
    Q_PROPERTY(bool groupFull READ groupFull NOTIFY groupFullChanged)
    Q_PROPERTY(uint maxSize READ maxSize CONSTANT)

public:
    static constexpr uint kMaxSize = 4;

    // `list` becomes the parent; it may be null only where nothing is logged.
    StorageDeviceGroup(const ApplicationContext& context, StorageDeviceGroupList* list, const QString& name);
    // A group from one element of a server's "storageGroups" array; its members are looked up by name in
    // `storage`, which must be read first. Surplus and unknown names are skipped with a warning.
    static StorageDeviceGroup* fromJson(const ApplicationContext& context, const QJsonObject& object,
                                        StorageDeviceGroupList* list, const StorageDeviceList& storage);
    QJsonObject toJson() const;

    Type getRecordingDeviceType() const override { return IRecordingDevice::StorageDeviceGroup; }
    QString deviceName() const override { return name_; }
    // The first member's folder; empty without members.
    QString imageAbsoluteDir() const override;
    // Mounted when every member is (so also without members); else the state of the first member that
    // is not.
    MountState mountState() const override;
    QHostAddress serverAddress() const override;
    // When any member is full.
    bool isFull() const override;
    // One folder per member, in member order.
    QStringList recordingDirectories(const QString& subDir) const override;

    QString groupName() const { return name_; }
    // Stores and announces the name, also when it is unchanged.
    Q_INVOKABLE void setGroupName(QString groupName);
    // Inside this class StorageDevice names the device type of IRecordingDevice, so the class is qualified.
    // A member is not added twice. The four-disk limit is the caller's (the views offer adding only while
    // the group is not full).
    Q_INVOKABLE void addStorageDevice(vela::StorageDevice* device);
    Q_INVOKABLE void removeStorageDevice(vela::StorageDevice* device);
    bool containsStorageDevice(const vela::StorageDevice* device) const;
    const QList<vela::StorageDevice*>& storageDevices() const { return members_; }
    QList<QObject*> storageDeviceObjects() const;
    bool groupFull() const { return static_cast<uint>(members_.size()) >= kMaxSize; }
    uint maxSize() const { return kMaxSize; }

    // "[server:{address}] [storage group:{name}] {message}" at `level` in the application log.
    template <typename... Args> void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
        writeLog(level, fmt::format(format, std::forward<Args>(args)...));
    }

signals:
    void groupNameChanged();
    void storageDevicesChanged();
    void groupFullChanged();

private:
    void writeLog(LogLevel level, const std::string& message);

    ApplicationContext context_;
    StorageDeviceGroupList* list_; // parent
    QString name_;
    QList<vela::StorageDevice*> members_; // not owned
};

} // namespace vela

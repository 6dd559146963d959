#pragma once
// A capture server's disks in the system, in the order added, with their totals and worst health, and the
// storage requests to that server: mount, unmount, format with its progress poll, RAM disks, and emptying a
// disk's recording folder. Lives on the GUI thread; a child of the server. The devices are its children.
// Requests leave as the *RequestSend signals (queued to the server's request client); the answers come
// back to the *ReplyRecv slots.

#include "devices/StatusSeverityLevel.h"
#include "devices/StorageDevice.h"
#include "log/LogLevel.h"
#include "log/LogMessage.h"
#include "log/QtFormat.h"
#include "settings/ApplicationContext.h"

#include "platform/graph/ObjectList.h"
#include "tessel/Records.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QMessageBox>
#include <QObject>
#include <QStringList>

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vela {

class IDeviceHost;

class StorageDeviceList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* storageDevices READ storageDevicesModel CONSTANT)
    Q_PROPERTY(int totalSpaceMB READ totalSpaceMB NOTIFY totalStorageSpaceChanged)
    Q_PROPERTY(int freeSpaceMB READ freeSpaceMB NOTIFY totalFreeSpaceChanged)
    Q_PROPERTY(int lowestStorageStatus READ lowestStorageStatus NOTIFY lowestStorageStatusChanged)
    Q_PROPERTY(QStringList availableLetterDrives READ availableLetterDrives NOTIFY
                   availableLetterDriveBitMaskChanged)

public:
    // Between two format progress questions.
    static constexpr int kFormatProgressPollMs = 1000;

    // `server` becomes the parent; it may be null only where no request is ever made.
    StorageDeviceList(const ApplicationContext& context, IDeviceHost* server);
    ~StorageDeviceList() override;

    IDeviceHost* server() const { return server_; }

    // Takes `device` as a child, follows its space and health, and appends it.
    void addStorageDevice(StorageDevice* device);
    // Takes it out and deletes it once control returns to the event loop.
    void removeStorageDevice(StorageDevice* device);
    // None for an empty name; else the first device of exactly that name.
    StorageDevice* findByName(const QString& deviceName) const;
    const platform::graph::ObjectList<StorageDevice>& devices() const { return devices_; }
    QAbstractItemModel* storageDevicesModel();

    // Replaces the devices by those of a server's "storageDevices" array, in its order. The devices taken
    // out stay children of the list, as groups or cameras may still point at them.
    void fromJson(const QJsonArray& array);
    QJsonArray toJson() const;

    // Sums over the devices, in MiB.
    int totalSpaceMB() const;
    int freeSpaceMB() const;
    int lowestStorageStatus() const { return lowestStorageStatus_; }
    // Bit i: drive letter 'A' + i is free on the server's machine (Windows hosts only).
    void setAvailableLetterDriveBitMask(uint32_t mask);
    uint32_t availableLetterDriveBitMask() const { return availableLetterDriveBitMask_; }
    // The free letters, alphabetically, each as a one-letter text.
    QStringList availableLetterDrives() const;

    // The requests behind the devices' invokables. Each is refused with an error line, and nothing is sent,
    // when it would act on the server's own system disk; deleting takes also when the folder is not one
    // below the mount point.
    void mountStorageDevice(StorageDevice* device, const QString& mountPoint);
    void unmountStorageDevice(StorageDevice* device);
    void formatStorageDevice(StorageDevice* device);
    // True when the request went out.
    bool deleteAllCamerasTakes(StorageDevice* device);
    // Whether the mount point is the server's root folder, its system disk (a trailing "/" or "\\" aside).
    Q_INVOKABLE bool isRootDrive(const QString& mountPoint) const;
    // Why the takes folder of the device may not be emptied; nothing when it may.
    std::optional<std::string> deleteTakesRefusal(const StorageDevice& device) const;

    Q_INVOKABLE void userCreateRamDisk(QString name, QString mountPoint, uint sizeMB);

    // "[server:{address}] {message}" at `level` in the application log.
    template <typename... Args> void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
        writeLog(level, fmt::format(format, std::forward<Args>(args)...));
    }

public slots:
    void findLowsetStorageStatus();
    void mountStorageDeviceReplyRecv(bool success, tessel::StorageDeviceMount mountInfo);
    void unmountStorageDeviceReplyRecv(bool success, tessel::StorageDeviceMount mountInfo);
    void startFormatStorageDeviceReplyRecv(tessel::Result result, tessel::StorageDeviceMount mountInfo);
    void getFormatStorageDeviceProgressReplyRecv(tessel::StorageDeviceFormatProgress formatProgress);
    void createRamDiskReplyRecv(tessel::CreateRamDiskResponse response);

signals:
    void mountStorageDeviceRequestSend(tessel::StorageDeviceMount mountInfo);
    void unmountStorageDeviceRequestSend(tessel::StorageDeviceMount mountInfo);
    void startFormatStorageDeviceRequestSend(tessel::StorageDeviceMount mountInfo);
    void getFormatStorageDeviceProgressRequestSend(tessel::StorageDeviceMount mountInfo);
    void createRamDiskRequestSend(tessel::CreateRamDiskRequest request);
    void totalStorageSpaceChanged();
    void totalFreeSpaceChanged();
    void lowestStorageStatusChanged();
    void newLogMessage(vela::LogMessage message);
    void availableLetterDriveBitMaskChanged();
    // The server created the RAM disk asked for (a failure is logged only).
    void ramDiskCreated();
    void storageAdded(vela::StorageDevice* device);
    void storageRemoved();

private:
    void writeLog(LogLevel level, const std::string& message);
    void askFormatProgressLater(const tessel::StorageDeviceMount& mountInfo);

    ApplicationContext context_;
    IDeviceHost* server_; // parent
    platform::graph::ObjectList<StorageDevice> devices_;
    int lowestStorageStatus_ = StatusSeverityLevel::StatusNotAvailable;
    uint32_t availableLetterDriveBitMask_ = 0;
    // No parent; shows format failures, one at a time. Made on first use, so that a list can exist without
    // a widget application.
    std::unique_ptr<QMessageBox> warningBox_;
};

} // namespace vela

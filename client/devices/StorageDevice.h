#pragma once
// One disk (or RAM disk) of a capture server in the system: its name as the server reports it (its
// identity), where it is mounted, its file system, the folder recordings go to, and its free space graded
// against the disk thresholds. Lives on the GUI thread; a child of its server's storage list, which sends
// its requests.

#include "devices/IRecordingDevice.h"
#include "devices/StatusSeverityLevel.h"
#include "log/LogLevel.h"
#include "log/LogMessage.h"
#include "log/QtFormat.h"
#include "settings/ApplicationContext.h"

#include "tessel/SystemRecords.h"

#include <QJsonObject>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>

namespace vela {

class ITakeRecords;
class StorageDeviceList;

class StorageDevice : public IStorageDevice {
    Q_OBJECT
    Q_PROPERTY(QString mountPoint READ mountPoint NOTIFY mountPointChanged)
    Q_PROPERTY(QString imageRelativeDir READ imageRelativeDir NOTIFY imageRelativeDirChanged)
    Q_PROPERTY(QString fileSystemType READ fileSystemType NOTIFY fileSystemTypeChagned)
    Q_PROPERTY(bool isFormatting READ isFormatting NOTIFY isFormattingChanged)
    Q_PROPERTY(bool isFormatted READ isFormatted NOTIFY isFormattedChanged)
    Q_PROPERTY(QString partitionTypeName READ partitionTypeName NOTIFY partitionTypeNameChanged)
    Q_PROPERTY(QString partitionCustomLabel READ partitionCustomLabel NOTIFY partitionCustomLabelChanged)
    Q_PROPERTY(int freeSpaceMB READ freeSpaceMB NOTIFY freeSpaceChanged)
    Q_PROPERTY(int totalSpaceMB READ totalSpaceMB NOTIFY totalSpaceChanged)
    Q_PROPERTY(int temp READ temp NOTIFY tempChanged)
    Q_PROPERTY(vela::StatusSeverityLevel::Level storageStatus READ storageStatus NOTIFY statusChanged)

public:
    // `list` becomes the parent; it may be null only where no request is ever made.
    StorageDevice(const ApplicationContext& context, StorageDeviceList* list, const QString& deviceName,
                  const QString& mountPoint, const QString& fileSystemType, const QString& imageRelativeDir);
    // A device from one element of a server's "storageDevices" array; missing keys read as empty texts.
    static StorageDevice* fromJson(const ApplicationContext& context, const QJsonObject& object,
                                   StorageDeviceList* list);
    QJsonObject toJson() const;

    Type getRecordingDeviceType() const override { return IRecordingDevice::StorageDevice; }
    QString deviceName() const override { return deviceName_; }
    // Empty without a mount point; else the recording folder joined to the mount point.
    QString imageAbsoluteDir() const override;
    MountState mountState() const override { return mountState_; }
    QHostAddress serverAddress() const override;
    bool isFull() const override { return storageStatus_ == StatusSeverityLevel::StatusError; }
    // One folder: the sub-folder under imageAbsoluteDir.
    QStringList recordingDirectories(const QString& subDir) const override;

    StorageDeviceList* list() const { return list_; }
    QString mountPoint() const { return mountPoint_; }
    QString imageRelativeDir() const { return imageRelativeDir_; }
    QString fileSystemType() const { return fileSystemType_; }
    bool isFormatting() const { return isFormatting_; }
    bool isFormatted() const { return isFormatted_; }
    QString partitionTypeName() const { return partitionTypeName_; }
    QString partitionCustomLabel() const { return partitionCustomLabel_; }
    int freeSpaceMB() const { return freeSpaceMB_; }
    int totalSpaceMB() const { return totalSpaceMB_; }
    int temp() const { return temp_; }
    StatusSeverityLevel::Level storageStatus() const { return storageStatus_; }
    bool hasBeenUpdated() const { return hasBeenUpdated_; }

    // MountStateNotFound also drops both spaces to 0.
    void setMountState(MountState state);
    void setIsFormatting(bool formatting);
    // Applies one device report whose device name is this device's. On the first report only, a device
    // reported unmounted with a mount point is mounted there when the server mounts automatically.
    void update(const StorageDeviceInfo& record);
    // The request record: name, file system and mount point, mounted flag; every other byte 0.
    tessel::StorageDeviceMount toStorageDeviceMount() const;

    // "[server:{address}] [storage:{name}] {message}" at `level` in the application log.
    template <typename... Args> void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
        writeLog(level, fmt::format(format, std::forward<Args>(args)...));
    }

    // Each goes to the storage list, which checks it and sends the request.
    Q_INVOKABLE void userMount(QString mountPt);
    Q_INVOKABLE void userUnmount();
    // Empties the disk's takes folder. With `db` (not owned), every capture of it is marked deleted, but
    // only once the request went to a connected server: marked captures whose files stay would be lost
    // to the operator. Nothing is sent while the server is down.
    Q_INVOKABLE void userDeleteAllCamerasTakes(vela::ITakeRecords* db = nullptr);
    Q_INVOKABLE void userFormatStorageDevice();

public slots:
    // Grades the used fraction against the disk thresholds of the settings.
    void checkThreshold();

signals:
    void mountPointChanged();
    void imageRelativeDirChanged();
    void fileSystemTypeChagned();
    void isFormattingChanged();
    void isFormattedChanged();
    void partitionTypeNameChanged();
    void partitionCustomLabelChanged();
    void totalSpaceChanged();
    void freeSpaceChanged();
    void tempChanged();
    void statusChanged();
    void newLogMessage(vela::LogMessage message);

private:
    void setStorageStatus(StatusSeverityLevel::Level status);
    void writeLog(LogLevel level, const std::string& message);

    ApplicationContext context_;
    StorageDeviceList* list_; // parent
    bool hasBeenUpdated_ = false;
    QString deviceName_;
    QString mountPoint_;
    QString fileSystemType_;
    QString imageRelativeDir_;
    bool isFormatting_ = false;
    bool isFormatted_ = false;
    QString partitionTypeName_;
    QString partitionCustomLabel_;
    MountState mountState_ = MountStateNotFound;
    int32_t freeSpaceMB_ = 0;
    int32_t totalSpaceMB_ = 0;
    int32_t temp_ = -1;
    StatusSeverityLevel::Level storageStatus_ = StatusSeverityLevel::StatusNotAvailable;
};

} // namespace vela

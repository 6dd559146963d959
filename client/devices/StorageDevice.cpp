/*
 * Mirrors one disk of a capture server. update() copies each status report into fields and signals
 * only what changed. Free and total space changes regrade usage in checkThreshold, which reports
 * new warnings and errors to the log and may raise exceededStorageErrorLimit. Mount, unmount,
 * format and take deletion are passed to the owning StorageDeviceList. The device also saves and
 * restores its identity and graph locations as JSON.
 */
#include "devices/StorageDevice.h"

#include "devices/IDeviceHost.h"
#include "devices/ITakeRecords.h"
#include "devices/StorageDeviceList.h"
#include "files/ClientFiles.h"
#include "log/LogMessageList.h"
#include "settings/AppSettings.h"

#include "tessel/TextField.h"

#include <cstring>

namespace vela {

namespace {

template <typename T, typename Signal>
void assign(StorageDevice* device, T& field, const T& value, Signal changed) {
    // A field is stored and its signal emitted only when the value differs, so repeated identical
    // reports stay silent.
    if (field != value) {
        field = value;
        emit(device->*changed)();
    }
}

QString textOf(const char* field, std::size_t size) {
    // Reads at most `size` bytes and stops at the first NUL, so a field that fills its array is
    // still bounded. The bytes are decoded as UTF-8.
    return QString::fromUtf8(field, static_cast<int>(::strnlen(field, size)));
}

template <std::size_t N> QString textOf(const char (&field)[N]) {
    return textOf(field, N);
}

} // namespace

StorageDevice::StorageDevice(const ApplicationContext& context, StorageDeviceList* list,
                             const QString& deviceName, const QString& mountPoint,
                             const QString& fileSystemType, const QString& imageRelativeDir)
    : IStorageDevice(list), context_(context), list_(list), deviceName_(deviceName), mountPoint_(mountPoint),
      fileSystemType_(fileSystemType), imageRelativeDir_(imageRelativeDir) {
    // Both sizes feed the usage grade, so a change to either regrades it.
    connect(this, &StorageDevice::freeSpaceChanged, this, &StorageDevice::checkThreshold);
    connect(this, &StorageDevice::totalSpaceChanged, this, &StorageDevice::checkThreshold);
    // The absolute image directory is built from the mount point and the relative directory, so a
    // change to either changes it.
    connect(this, &StorageDevice::mountPointChanged, this, &IStorageDevice::imageAbsoluteDirChanged);
    connect(this, &StorageDevice::imageRelativeDirChanged, this, &IStorageDevice::imageAbsoluteDirChanged);
    // Checked on every status change, so a device that stays full is not announced again until its
    // status changes.
    connect(this, &StorageDevice::statusChanged, this, [this] {
        if (isFull()) {
            emit exceededStorageErrorLimit(this);
        }
    });
}

StorageDevice* StorageDevice::fromJson(const ApplicationContext& context, const QJsonObject& object,
                                       StorageDeviceList* list) {
    // Missing keys read as empty strings.
    auto* device = new StorageDevice(context, list, object.value(QLatin1String("deviceName")).toString(),
                                     object.value(QLatin1String("mountPoint")).toString(),
                                     object.value(QLatin1String("fileSystemType")).toString(),
                                     object.value(QLatin1String("imageRelativeDir")).toString());
    device->graphLocationsFromJson(object);
    return device;
}

QJsonObject StorageDevice::toJson() const {
    QJsonObject object;
    object.insert(QLatin1String("deviceName"), deviceName_);
    object.insert(QLatin1String("mountPoint"), mountPoint_);
    object.insert(QLatin1String("fileSystemType"), fileSystemType_);
    object.insert(QLatin1String("imageRelativeDir"), imageRelativeDir_);
    graphLocationsToJson(object);
    return object;
}

QString StorageDevice::imageAbsoluteDir() const {
    // A disk without a mount point has no image directory.
    if (mountPoint_.isEmpty()) {
        return {};
    }
    return joinPaths({mountPoint_, imageRelativeDir_});
}

QHostAddress StorageDevice::serverAddress() const {
    const IDeviceHost* server = list_ != nullptr ? list_->server() : nullptr;
    // Falls back to a default-constructed, null address when the device has no list or the list
    // has no server.
    return server != nullptr ? server->hostAddress() : QHostAddress();
}

QStringList StorageDevice::recordingDirectories(const QString& subDir) const {
    // Always exactly one directory: the subdirectory joined below the image directory.
    return {joinPaths({imageAbsoluteDir(), subDir})};
}

void StorageDevice::setMountState(MountState state) {
    if (mountState_ == state) {
        return;
    }
    // The state is stored before the signals, so the regrading started by freeSpaceChanged already
    // sees the new state.
    mountState_ = state;
    emit mountStateChanged();
    // A vanished disk has no usage. The free space signal fires even when it was already 0, so the
    // status is regraded to not available.
    if (state == MountStateNotFound) {
        freeSpaceMB_ = 0;
        emit freeSpaceChanged();
        assign(this, totalSpaceMB_, int32_t{0}, &StorageDevice::totalSpaceChanged);
    }
}

void StorageDevice::setIsFormatting(bool formatting) {
    assign(this, isFormatting_, formatting, &StorageDevice::isFormattingChanged);
}

void StorageDevice::update(const StorageDeviceInfo& record) {
    const tessel::StorageDeviceMount& mount = record.mount;
    // Mount state comes first, so the space signals below are graded against the reported state.
    setMountState(mount.isMounted ? MountStateMounted : MountStateUnMounted);
    // The mount point is stored before the auto-mount check, so that check uses the reported path.
    assign(this, mountPoint_, textOf(mount.mountPoint), &StorageDevice::mountPointChanged);

    // Only the first report mounts: a disk the operator unmounts later stays unmounted.
    const IDeviceHost* server = list_ != nullptr ? list_->server() : nullptr;
    // hasBeenUpdated_ is set only at the end of this method, which limits this to the first
    // report. Auto-mount also needs an unmounted disk with a known mount point and a host that
    // allows it.
    if (!hasBeenUpdated_ && !mount.isMounted && !mountPoint_.isEmpty() && server != nullptr &&
        server->hostAutoMount()) {
        list_->mountStorageDevice(this, mountPoint_);
    }

    assign(this, fileSystemType_, textOf(mount.fsType), &StorageDevice::fileSystemTypeChagned);
    assign(this, isFormatted_, mount.isFormatted, &StorageDevice::isFormattedChanged);
    assign(this, partitionTypeName_, textOf(mount.partitionTypeName),
           &StorageDevice::partitionTypeNameChanged);
    assign(this, partitionCustomLabel_, textOf(mount.partitionCustomLabel),
           &StorageDevice::partitionCustomLabelChanged);

    // Both spaces are stored before either is announced, so the grading never sees a new free space against
    // an old size.
    const int32_t oldTotal = totalSpaceMB_;
    // Both values are cast to 32-bit integers before being stored.
    freeSpaceMB_ = static_cast<int32_t>(static_cast<uint32_t>(record.usage.freeSpace));
    totalSpaceMB_ = static_cast<int32_t>(static_cast<uint32_t>(record.usage.totalSpace));
    // Always emitted, so usage is regraded on every report. totalSpaceChanged fires only when the
    // size changed, which avoids a second grading.
    emit freeSpaceChanged();
    if (totalSpaceMB_ != oldTotal) {
        emit totalSpaceChanged();
    }
    assign(this, temp_, record.temp, &StorageDevice::tempChanged);
    // Marks that the first report has been handled.
    hasBeenUpdated_ = true;
}

tessel::StorageDeviceMount StorageDevice::toStorageDeviceMount() const {
    tessel::StorageDeviceMount mount;
    GeneralUtility::CopyStringToCharArray(deviceName_.toStdString(), mount.device);
    GeneralUtility::CopyStringToCharArray(fileSystemType_.toStdString(), mount.fsType);
    GeneralUtility::CopyStringToCharArray(mountPoint_.toStdString(), mount.mountPoint);
    // Only a mounted state counts as mounted; unmounted and not-found both give false.
    mount.isMounted = mountState_ == MountStateMounted;
    return mount;
}

void StorageDevice::checkThreshold() {
    // Without a mount or a positive size, usage has no meaning; checking the size first also
    // avoids dividing by zero.
    if (mountState_ != MountStateMounted || totalSpaceMB_ <= 0) {
        setStorageStatus(StatusSeverityLevel::StatusNotAvailable);
        return;
    }
    // Used space as a fraction of the total: 750 MB used of 1000 MB gives 0.75, which is passed to
    // grade.
    const double used = static_cast<double>(totalSpaceMB_ - freeSpaceMB_) / totalSpaceMB_;
    const ThresholdPair thresholds =
        context_.settings != nullptr ? context_.settings->diskPercent : AppSettings{}.diskPercent;
    setStorageStatus(StatusSeverityLevel::grade(used, thresholds.warning, thresholds.error));
}

void StorageDevice::setStorageStatus(StatusSeverityLevel::Level status) {
    if (status == storageStatus_) {
        return;
    }
    // Logs only a step to a worse level that is a warning or an error. Acceptable to warning logs;
    // error to warning does not.
    if (status < storageStatus_ &&
        (status == StatusSeverityLevel::StatusWarning || status == StatusSeverityLevel::StatusError)) {
        // Computed in 64 bits. For example, 750 MB used of 1000 MB logs "usage = 750/1000 MB
        // (75.00%)".
        const int64_t usedMB = int64_t{totalSpaceMB_} - freeSpaceMB_;
        const double percent = totalSpaceMB_ > 0 ? static_cast<double>(usedMB) * 100.0 / totalSpaceMB_ : 0.0;
        log(status == StatusSeverityLevel::StatusError ? LogLevel::Error : LogLevel::Warning,
            "usage = {}/{} MB ({:.2f}%)", usedMB, totalSpaceMB_, percent);
    }
    storageStatus_ = status;
    emit statusChanged();
}

void StorageDevice::writeLog(LogLevel level, const std::string& message) {
    // Without a log list the message is dropped.
    if (context_.logList == nullptr) {
        return;
    }
    const IDeviceHost* server = list_ != nullptr ? list_->server() : nullptr;
    // Prefixed with the server's IP, which is empty without a server, and the device name, so
    // messages from several servers and disks can be told apart.
    context_.logList->addLog(level, fmt::format("[server:{}] [storage:{}] {}",
                                                server != nullptr ? server->hostIp() : QString(), deviceName_,
                                                message));
}

void StorageDevice::userMount(QString mountPt) {
    if (list_ != nullptr) {
        // Mount requests, including auto-mount from update, go through the list. Without a list
        // they do nothing.
        list_->mountStorageDevice(this, mountPt);
    }
}

void StorageDevice::userUnmount() {
    if (list_ != nullptr) {
        list_->unmountStorageDevice(this);
    }
}

void StorageDevice::userDeleteAllCamerasTakes(vela::ITakeRecords* db) {
    const IDeviceHost* server = list_ != nullptr ? list_->server() : nullptr;
    // Without a server there is nothing to delete from, and nothing is logged.
    if (server == nullptr) {
        return;
    }
    if (!server->hostConnected()) {
        log(LogLevel::Error, "Not connected, cannot delete the cameras takes; no capture is marked deleted");
        return;
    }
    // When the list reports that the deletion did not go through, the local records are left
    // alone.
    if (!list_->deleteAllCamerasTakes(this)) {
        return;
    }
    if (db != nullptr) {
        // Local take records are marked deleted only after the server-side deletion succeeded.
        db->markAllTakesAsDeleted();
    }
}

void StorageDevice::userFormatStorageDevice() {
    // Formatting goes through the list. setIsFormatting only records the state it is told.
    if (list_ != nullptr) {
        list_->formatStorageDevice(this);
    }
}

} // namespace vela

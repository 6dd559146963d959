/*
 * Holds one server's disks as children and turns user actions on them into request signals for the
 * server. It refuses any action that would touch the server's root folder or empty more than a
 * recording folder. It sums space over all disks, keeps the lowest status of any disk, and turns
 * the server's replies into log lines and formatting flags. Formatting runs as a loop: a
 * successful start reply schedules a progress request, and each in-progress reply schedules the
 * next one, until the server reports an error or completion.
 */
#include "devices/StorageDeviceList.h"

#include "devices/IDeviceHost.h"
#include "log/LogMessageList.h"

#include "platform/graph/ObjectListModel.h"
#include "tessel/TextField.h"

#include <QDir>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace vela {

namespace {

// One bit per letter: bit 0 for A through bit 25 for Z.
constexpr int kDriveLetters = 26;

// One spelling for comparing folders: forward slashes, no "." or ".." steps, no trailing slash but on a root.
QString normalFolder(const QString& path) {
    // Example: "/mnt/disk1/rec/../takes/" becomes "/mnt/disk1/takes". A lone "/" is kept.
    QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return folder;
}

bool isSameFolder(const QString& a, const QString& b) {
    // An empty path never matches, so a disk without a mount point never counts as the root drive.
    return !a.isEmpty() && !b.isEmpty() && normalFolder(a) == normalFolder(b);
}

int clampedSum(int64_t sum) {
    // Sums run in 64 bits and are clamped, so two disks of 2,000,000,000 MB give 2147483647
    // instead of wrapping.
    return static_cast<int>(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
}

} // namespace

StorageDeviceList::StorageDeviceList(const ApplicationContext& context, IDeviceHost* server)
    : QObject(server), context_(context), server_(server) {}

StorageDeviceList::~StorageDeviceList() = default;

void StorageDeviceList::writeLog(LogLevel level, const std::string& message) {
    if (context_.logList == nullptr) {
        return;
    }
    context_.logList->addLog(
        level, fmt::format("[server:{}] {}", server_ != nullptr ? server_->hostIp() : QString(), message));
}

void StorageDeviceList::addStorageDevice(StorageDevice* device) {
    if (device == nullptr) {
        return;
    }
    // The list owns each disk it holds, whoever created it.
    device->setParent(this);
    connect(device, &StorageDevice::freeSpaceChanged, this, &StorageDeviceList::totalFreeSpaceChanged);
    connect(device, &StorageDevice::totalSpaceChanged, this, &StorageDeviceList::totalStorageSpaceChanged);
    connect(device, &StorageDevice::newLogMessage, this, &StorageDeviceList::newLogMessage);
    // Any disk's status change recomputes the lowest status.
    connect(device, &StorageDevice::statusChanged, this, &StorageDeviceList::findLowsetStorageStatus);
    devices_.append(device);
    emit storageAdded(device);
}

void StorageDeviceList::removeStorageDevice(StorageDevice* device) {
    // A disk that is not in the list is left untouched, and no signals fire.
    if (device == nullptr || !devices_.remove(device)) {
        return;
    }
    // The forwarding is cut first, so the disk's signals before its deferred deletion no longer
    // move the totals or the status.
    device->disconnect(this);
    device->deleteLater();
    emit storageRemoved();
    // The removed device no longer counts.
    emit totalFreeSpaceChanged();
    emit totalStorageSpaceChanged();
    findLowsetStorageStatus();
}

StorageDevice* StorageDeviceList::findByName(const QString& deviceName) const {
    // An empty name never matches, even a disk that was reported with an empty name.
    if (deviceName.isEmpty()) {
        return nullptr;
    }
    const auto found = std::find_if(devices_.begin(), devices_.end(), [&deviceName](const StorageDevice* d) {
        return d->deviceName() == deviceName;
    });
    return found != devices_.end() ? *found : nullptr;
}

QAbstractItemModel* StorageDeviceList::storageDevicesModel() {
    return devices_.model();
}

void StorageDeviceList::fromJson(const QJsonArray& array) {
    // The old disks stop reaching the list. storageRemoved fires once, then each new disk fires
    // storageAdded through addStorageDevice.
    for (StorageDevice* device : devices_) {
        device->disconnect(this);
    }
    devices_.clear();
    emit storageRemoved();
    for (const QJsonValue& element : array) {
        addStorageDevice(StorageDevice::fromJson(context_, element.toObject(), this));
    }
}

QJsonArray StorageDeviceList::toJson() const {
    QJsonArray array;
    for (const StorageDevice* device : devices_) {
        array.append(device->toJson());
    }
    return array;
}

int StorageDeviceList::totalSpaceMB() const {
    int64_t sum = 0;
    for (const StorageDevice* device : devices_) {
        sum += device->totalSpaceMB();
    }
    return clampedSum(sum);
}

int StorageDeviceList::freeSpaceMB() const {
    int64_t sum = 0;
    for (const StorageDevice* device : devices_) {
        sum += device->freeSpaceMB();
    }
    return clampedSum(sum);
}

void StorageDeviceList::findLowsetStorageStatus() {
    // The search starts at StatusNotAvailable, so an empty list reports that value and no disk can
    // raise the result above it. The signal fires only when the value really changes.
    int lowest = StatusSeverityLevel::StatusNotAvailable;
    for (const StorageDevice* device : devices_) {
        lowest = std::min<int>(lowest, device->storageStatus());
    }
    if (lowest != lowestStorageStatus_) {
        lowestStorageStatus_ = lowest;
        emit lowestStorageStatusChanged();
    }
}

void StorageDeviceList::setAvailableLetterDriveBitMask(uint32_t mask) {
    // An unchanged mask emits nothing.
    if (mask != availableLetterDriveBitMask_) {
        availableLetterDriveBitMask_ = mask;
        emit availableLetterDriveBitMaskChanged();
    }
}

QStringList StorageDeviceList::availableLetterDrives() const {
    QStringList letters;
    for (int i = 0; i < kDriveLetters; ++i) {
        // Example: mask 0xA has bits 1 and 3 set, giving "B" and "D". Bits 26 to 31 are ignored.
        if ((availableLetterDriveBitMask_ >> i) & 1U) {
            letters << QString(QChar('A' + i));
        }
    }
    return letters;
}

bool StorageDeviceList::isRootDrive(const QString& mountPoint) const {
    // Both sides are compared in normalFolder spelling, so "/" and "/./" count as the same folder.
    // The result is false without a server.
    return server_ != nullptr && isSameFolder(mountPoint, server_->hostRootDir());
}

void StorageDeviceList::mountStorageDevice(StorageDevice* device, const QString& mountPoint) {
    if (device == nullptr) {
        return;
    }
    // The check is on the disk's current mount point, not the requested one.
    if (isRootDrive(device->mountPoint())) {
        log(LogLevel::Error, "Cannot change mount point of root drive {}", device->deviceName());
        return;
    }
    tessel::StorageDeviceMount mountInfo = device->toStorageDeviceMount();
    // The disk's own record is sent, with only the mount point replaced by the requested one.
    GeneralUtility::CopyStringToCharArray(mountPoint.toStdString(), mountInfo.mountPoint);
    emit mountStorageDeviceRequestSend(mountInfo);
}

void StorageDeviceList::unmountStorageDevice(StorageDevice* device) {
    if (device == nullptr) {
        return;
    }
    if (isRootDrive(device->mountPoint())) {
        log(LogLevel::Error, "Cannot change mount point of root drive {}", device->deviceName());
        return;
    }
    emit unmountStorageDeviceRequestSend(device->toStorageDeviceMount());
}

void StorageDeviceList::formatStorageDevice(StorageDevice* device) {
    if (device == nullptr) {
        return;
    }
    // Formatting the disk the server runs from would wipe its system.
    if (isRootDrive(device->mountPoint())) {
        log(LogLevel::Error, "Cannot format root drive {}", device->deviceName());
        return;
    }
    log(LogLevel::Debug, "Requesting to format storage device {}. MountPoint: {}", device->deviceName(),
        device->mountPoint());
    emit startFormatStorageDeviceRequestSend(device->toStorageDeviceMount());
}

std::optional<std::string> StorageDeviceList::deleteTakesRefusal(const StorageDevice& device) const {
    // The checks run in order, and the first one that fails names the reason. The folder is taken
    // once, in normalFolder spelling, for every later test.
    const QString folder = normalFolder(device.imageAbsoluteDir());
    if (device.mountPoint().isEmpty()) {
        return "the device has no mount point";
    }
    if (device.imageRelativeDir().isEmpty()) {
        return "the device has no recording folder";
    }
    // The server empties the folder it is given: the mount point itself, or a folder beside or above it,
    // would take everything else on the disk with it.
    QString mountPrefix = normalFolder(device.mountPoint());
    // The trailing slash keeps a sibling out: with mount point "/mnt/disk1", "/mnt/disk10/takes"
    // does not start with "/mnt/disk1/". A recording folder "takes" gives "/mnt/disk1/takes",
    // which passes; ".." gives "/mnt", which fails.
    if (!mountPrefix.endsWith(QLatin1Char('/'))) {
        mountPrefix += QLatin1Char('/');
    }
    // The size test catches a folder equal to the prefix itself, as with mount point "/" and
    // folder "/".
    if (!folder.startsWith(mountPrefix) || folder.size() == mountPrefix.size()) {
        return "it is not a folder below the device's mount point";
    }
    if (isRootDrive(folder)) {
        return "it is the server's root folder";
    }
    // A cut path would name a folder above the recording folder.
    if (folder.toStdString().size() >= sizeof(tessel::DeletePathRequestInfo::path)) {
        return "the path is too long for a request";
    }
    return std::nullopt;
}

bool StorageDeviceList::deleteAllCamerasTakes(StorageDevice* device) {
    if (device == nullptr) {
        return false;
    }
    if (const auto refusal = deleteTakesRefusal(*device)) {
        log(LogLevel::Error, "Not deleting the takes of device {} in \"{}\": {}", device->deviceName(),
            device->imageAbsoluteDir(), *refusal);
        return false;
    }
    // Without a server, nothing is sent and nothing is logged.
    if (server_ == nullptr) {
        return false;
    }
    // False when the folder was refused (a path too long for the request): nothing of it is deleted.
    return server_->deleteHostDirectories({normalFolder(device->imageAbsoluteDir())});
}

void StorageDeviceList::userCreateRamDisk(QString name, QString mountPoint, uint sizeMB) {
    tessel::CreateRamDiskRequest request;
    GeneralUtility::CopyStringToCharArray(name.toStdString(), request.name);
    GeneralUtility::CopyStringToCharArray(mountPoint.toStdString(), request.mountPoint);
    // The size is passed on unchecked; the server's reply reports the outcome.
    request.sizeMB = sizeMB;
    emit createRamDiskRequestSend(request);
}

void StorageDeviceList::mountStorageDeviceReplyRecv(bool success, tessel::StorageDeviceMount mountInfo) {
    const std::string name = tessel::readText(mountInfo.device);
    const std::string mountPoint = tessel::readText(mountInfo.mountPoint);
    // The mount and unmount replies only log; the disk's own fields are not touched here.
    if (success) {
        log(LogLevel::Info, "Successfully mounted device {} to {}", name, mountPoint);
    } else {
        log(LogLevel::Error, "Problem mounting device {} to {}", name, mountPoint);
    }
}

void StorageDeviceList::unmountStorageDeviceReplyRecv(bool success, tessel::StorageDeviceMount mountInfo) {
    const std::string name = tessel::readText(mountInfo.device);
    const std::string mountPoint = tessel::readText(mountInfo.mountPoint);
    if (success) {
        log(LogLevel::Info, "Successfully unmounted device {} from {}", name, mountPoint);
    } else {
        log(LogLevel::Error, "Problem unmounting device {} from {}", name, mountPoint);
    }
}

void StorageDeviceList::askFormatProgressLater(const tessel::StorageDeviceMount& mountInfo) {
    // The timer's context is this list, so a pending poll is dropped if the list is deleted. The
    // mount record is copied into the lambda.
    QTimer::singleShot(kFormatProgressPollMs, this,
                       [this, mountInfo] { emit getFormatStorageDeviceProgressRequestSend(mountInfo); });
}

void StorageDeviceList::startFormatStorageDeviceReplyRecv(tessel::Result result,
                                                          tessel::StorageDeviceMount mountInfo) {
    const std::string name = tessel::readText(mountInfo.device);
    if (result.error == tessel::SUCCESS) {
        log(LogLevel::Info, "Formatting device {} at {}", name, tessel::readText(mountInfo.mountPoint));
        // A reply that names no known disk still starts polling, only without a formatting flag.
        if (StorageDevice* device = findByName(QString::fromStdString(name))) {
            device->setIsFormatting(true);
        }
        askFormatProgressLater(mountInfo);
        return;
    }
    log(LogLevel::Error, "{}", tessel::readText(result.message));
    // One non-modal box is made on the first failure and reused after that.
    if (!warningBox_) {
        warningBox_ = std::make_unique<QMessageBox>();
        warningBox_->setIcon(QMessageBox::Warning);
        warningBox_->setModal(false);
    }
    // While the box is showing, further failures only log, so boxes do not pile up and the text
    // does not change under the reader.
    if (!warningBox_->isVisible()) {
        warningBox_->setText(QString::fromStdString(fmt::format(
            "Problem formatting one or more storage devices on server {}:{}. Please, check the log for more "
            "details!",
            server_ != nullptr ? server_->hostIp() : QString(),
            server_ != nullptr ? server_->hostPort() : 0)));
        warningBox_->show();
    }
}

void StorageDeviceList::getFormatStorageDeviceProgressReplyRecv(
    tessel::StorageDeviceFormatProgress formatProgress) {
    const tessel::StorageDeviceMount& mountInfo = formatProgress.device;
    StorageDevice* device = findByName(QString::fromStdString(tessel::readText(mountInfo.device)));
    // An error ends the polling, because no further request is scheduled.
    if (formatProgress.result.error != tessel::SUCCESS) {
        if (device != nullptr) {
            device->setIsFormatting(false);
        }
        log(LogLevel::Error, "{}", tessel::readText(formatProgress.result.message));
        return;
    }
    // While formatting is still running, the same record is asked about again after
    // kFormatProgressPollMs.
    if (formatProgress.inProgress) {
        askFormatProgressLater(mountInfo);
        return;
    }
    if (device != nullptr) {
        device->setIsFormatting(false);
    }
    log(LogLevel::Info, "Successfully formatted device {} at {}", tessel::readText(mountInfo.device),
        tessel::readText(mountInfo.mountPoint));
}

void StorageDeviceList::createRamDiskReplyRecv(tessel::CreateRamDiskResponse response) {
    const tessel::StorageDeviceMount& disk = response.device;
    // ramDiskCreated fires only on success.
    if (response.error == tessel::SUCCESS) {
        log(LogLevel::Info, "Added ram disk {} with file sytem type {} to location {}",
            tessel::readText(disk.device), tessel::readText(disk.fsType), tessel::readText(disk.mountPoint));
        emit ramDiskCreated();
    } else {
        log(LogLevel::Error, "Problem adding ram disk {} with file sytem type {} to location {}",
            tessel::readText(disk.device), tessel::readText(disk.fsType), tessel::readText(disk.mountPoint));
    }
}

} // namespace vela

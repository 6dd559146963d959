// The camera's object in a server's "cameras" array of systemInfo.json.

#include "cameras/Camera.h"

#include "cameras/CameraHost.h"
#include "devices/CudaProcessingTask.h"
#include "devices/Ipv4Subnets.h"

#include <QJsonArray>

#include <limits>

namespace vela {

namespace {

const QString kSerialNumber = QStringLiteral("serialNumber");
const QString kStaticIp = QStringLiteral("staticIp");
const QString kStaticSubnet = QStringLiteral("staticSubnet");
const QString kDisplayName = QStringLiteral("displayName");
const QString kStreamCpu = QStringLiteral("streamCpu");
const QString kThumbnailCpu = QStringLiteral("thumbnailCpu");
const QString kSaveCpu = QStringLiteral("saveCpu");
const QString kSysGraphLocation = QStringLiteral("sysGraphLocation");
const QString kDataGraphLocation = QStringLiteral("dataGraphLocation");
const QString kLoadSettingsFromFile = QStringLiteral("loadSettingsFromFile");
const QString kStorageDevice = QStringLiteral("storageDevice");
const QString kCudaTasksId = QStringLiteral("cudaTasksId");
const QString kLineReorder = QStringLiteral("lineReorder");

} // namespace

Camera* Camera::fromJson(const ApplicationContext& context, const QJsonObject& object, CameraHost* host) {
    // A hand-edited number outside the id's range names no camera, and converting it would be undefined: no
    // camera (null) and an error line in the server's log.
    const double storedSerial = object.value(kSerialNumber).toDouble();
    // A missing or non-numeric value reads as 0 and loads as serial 0. The negated range test also
    // rejects NaN.
    if (!(storedSerial >= 0 && storedSerial <= std::numeric_limits<tessel::serial_id_t>::max())) {
        host->hostLog(LogLevel::Error,
                      fmt::format("Camera with serial number {} out of range not loaded", storedSerial));
        return nullptr;
    }
    // A fractional value is truncated, e.g. 12.7 gives 12.
    const auto serialId = static_cast<tessel::serial_id_t>(storedSerial);
    auto* camera = new Camera(context, serialId, host);
    CameraInfo* info = camera->info();

    const QString savedIp = object.value(kStaticIp).toString();
    const QString savedNetmask = object.value(kStaticSubnet).toString();
    // Both must be valid; otherwise the saved entry stays null and the target is left unset.
    if (isValidIpv4Address(savedIp) && isValidNetmask(savedNetmask)) {
        info->setSavedIp(QHostAddress(savedIp));
        info->setSavedSubnetMask(QHostAddress(savedNetmask));
        // The target copies the saved entry, so the next open gives the camera this address.
        info->setTargetToSaved();
    }
    info->setDisplayName(object.value(kDisplayName).toString());
    // A missing key gives true. setReorderLines always signals, so loading it also emits
    // reopenRequired.
    info->setReorderLines(object.value(kLineReorder).toBool(true));
    // A missing CPU key gives 0.
    info->setCpuAssignment(object.value(kStreamCpu).toInt(), object.value(kThumbnailCpu).toInt(),
                           object.value(kSaveCpu).toInt());
    info->sysGraphLocation()->fromJson(object.value(kSysGraphLocation).toObject());
    info->dataGraphLocation()->fromJson(object.value(kDataGraphLocation).toObject());
    info->setLoadSettingsOnStart(object.value(kLoadSettingsFromFile).toBool(false));
    info->setStorageDeviceName(object.value(kStorageDevice).toString());
    QStringList taskIds;
    // Only numeric entries are kept; they are turned into text for later resolution.
    for (const QJsonValue& id : object.value(kCudaTasksId).toArray()) {
        if (id.isDouble()) {
            taskIds << QString::number(id.toInt());
        }
    }
    info->setCudaTaskIds(taskIds);
    return camera;
}

QJsonObject Camera::toJson() const {
    QJsonObject object;
    // Written as a 64-bit integer, so every serial id fits.
    object.insert(kSerialNumber, static_cast<qint64>(serialId()));
    object.insert(kStaticIp, info_->savedIp());
    object.insert(kStaticSubnet, info_->savedSubnetMask());
    object.insert(kDisplayName, info_->displayName());
    object.insert(kStreamCpu, info_->streamCpu());
    object.insert(kThumbnailCpu, info_->thumbnailCpu());
    object.insert(kSaveCpu, info_->saveCpu());
    object.insert(kSysGraphLocation, info_->sysGraphLocation()->toJson());
    object.insert(kDataGraphLocation, info_->dataGraphLocation()->toJson());
    object.insert(kLoadSettingsFromFile, info_->loadSettingsOnStart());
    // Uses recordingStorageDevice, so the disk a GPU task records to is saved here too. No device
    // gives an empty string.
    object.insert(kStorageDevice, recordingStorageDeviceName());
    QJsonArray taskIds;
    for (const CudaProcessingTask* task : cudaProcessingTasks_) {
        // The task's index over all of the host's GPU task lists, or -1 when none holds it;
        // fromJson reads these back as numbers.
        taskIds.append(host_->gpuTaskIndex(task));
    }
    object.insert(kCudaTasksId, taskIds);
    // Written only for cameras that support it; a missing key loads as true.
    if (info_->supportsLineReorder()) {
        object.insert(kLineReorder, info_->reorderLines());
    }
    return object;
}

QJsonArray Camera::listToJson(const std::vector<Camera*>& cameras) {
    QJsonArray array;
    // Keeps the order of the given cameras.
    for (const Camera* camera : cameras) {
        array.append(camera->toJson());
    }
    return array;
}

} // namespace vela

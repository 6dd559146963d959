/*
 * Implements the encoder task on top of the named TaskParameters of CudaProcessingTask: each
 * setting lives in a parameter, and the getters read its value back. The constructor adds the
 * parameters with their option lists and display functions. It then subscribes to the server's
 * disk model, group membership and RTMP endpoint model, so that any row insertion, removal or
 * membership change rebuilds the recording-device options. Choosing a device means setting the
 * option value of the recording-device parameter; its valChanged handler records the device's type
 * and emits recordingDeviceChanged. fromJson reads each setting, falling back to the value the
 * parameter already has.
 */
#include "devices/CudaNvencTask.h"

#include "devices/EncoderOptions.h"
#include "devices/IDeviceHost.h"
#include "devices/IRecordingDevice.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"
#include "devices/TaskParameterDefinitions.h"

#include <QAbstractItemModel>

namespace vela {

namespace {

// An option value as an integer: a plain integer, or a codec held as tessel::NvencCodec; 0 otherwise.
int optionNumber(const QVariant& option) {
    // A variant holding the codec enum is read by value; any other variant goes through toInt,
    // which gives 0 when it cannot convert.
    if (option.userType() == qMetaTypeId<tessel::NvencCodec>()) {
        return static_cast<int>(option.value<tessel::NvencCodec>());
    }
    return option.toInt();
}

QString framerateText(const QVariant& option) {
    const int rate = optionNumber(option);
    // -1 means the full input rate, so -1 shows as "Full" and 30 shows as "30".
    return rate == -1 ? QStringLiteral("Full") : QString::number(rate);
}

int readInt(const QJsonObject& object, const char* key, int fallback) {
    const QJsonValue value = object.value(QLatin1String(key));
    // A missing key or a value that is not a number, such as the string "8000", yields the
    // fallback.
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

} // namespace

CudaNvencTask::CudaNvencTask(CudaDevice* device, IDeviceHost* server)
    : CudaProcessingTask(Nvenc, QStringLiteral("NVENC Compression"), true, true, device), server_(server) {
    initEditableParameters();
    // Without a server nothing is connected, and updateRecordingDeviceOptions below returns at
    // once.
    if (server != nullptr) {
        storageDevices_ = server->storageDeviceList();
        storageGroups_ = server->storageDeviceGroupList();
        QAbstractItemModel* disks = server->storageDeviceList()->storageDevicesModel();
        QAbstractItemModel* endpoints = server->rtmpEndpointsModel();
        connect(disks, &QAbstractItemModel::rowsInserted, this, &CudaNvencTask::updateRecordingDeviceOptions);
        connect(disks, &QAbstractItemModel::rowsRemoved, this, &CudaNvencTask::updateRecordingDeviceOptions);
        connect(server->storageDeviceGroupList(), &StorageDeviceGroupList::groupMembersChanged, this,
                &CudaNvencTask::updateRecordingDeviceOptions);
        connect(endpoints, &QAbstractItemModel::rowsInserted, this,
                &CudaNvencTask::updateRecordingDeviceOptions);
        connect(endpoints, &QAbstractItemModel::rowsRemoved, this,
                &CudaNvencTask::updateRecordingDeviceOptions);
    }
    // Builds the first options now, since the connected signals fire only on later changes.
    updateRecordingDeviceOptions();
}

CudaNvencTask::~CudaNvencTask() = default;

void CudaNvencTask::initEditableParameters() {
    for (const TaskParameterDefinition& definition : gpuNvencParameterDefinitions()) {
        addParameter(definition);
    }
    TaskParameter* codec = parameterByName(kCodecParameter);
    codec->setOptions(nvencCodecOptions());
    codec->setOptionStrFunction(codecOptionText);
    TaskParameter* resolution = parameterByName(kOutputResolutionParameter);
    resolution->setOptions(nvencResolutionOptions());
    resolution->setOptionStrFunction(resolutionOptionText);
    TaskParameter* framerate = parameterByName(kOutputFramerateParameter);
    framerate->setOptions(nvencFramerateOptions());
    framerate->setOptionStrFunction(framerateText);

    TaskParameter* device = parameterByName(kRecordingDeviceParameter);
    device->setOptionStrFunction(recordingDeviceOptionText);
    connect(device, &TaskParameter::valChanged, this, [this, device] {
        // The type changes only when the new option resolves to a device. recordingDeviceChanged
        // is emitted in either case.
        if (const IRecordingDevice* recordingDevice = recordingDeviceOf(device->valOption())) {
            recordingDeviceType_ = recordingDevice->getRecordingDeviceType();
        }
        emit recordingDeviceChanged();
    });
}

void CudaNvencTask::updateRecordingDeviceOptions() {
    // Any of the QPointers reads null once its object begins to go away, and the options are then
    // left as they are.
    if (server_ == nullptr || storageDevices_ == nullptr || storageGroups_ == nullptr) {
        return;
    }
    refreshRecordingDeviceOptions(*parameterByName(kRecordingDeviceParameter), server_);
}

void CudaNvencTask::setRecordingDevice(IRecordingDevice* device) {
    parameterByName(kRecordingDeviceParameter)->setValOption(QVariant::fromValue(device));
}

CudaNvencTask* CudaNvencTask::fromJson(const QJsonObject& object, CudaDevice* device, IDeviceHost* server) {
    auto* task = new CudaNvencTask(device, server);
    // Each fallback is the parameter's current value, or the first option for resolution and
    // framerate.
    task->parameterByName(kBitrateParameter)->setValInt(readInt(object, "bitrate", task->bitrate()));
    const int codec = readInt(object, "codec", task->codec());
    task->parameterByName(kCodecParameter)
        ->setValOption(QVariant::fromValue(static_cast<tessel::NvencCodec>(codec)));
    task->parameterByName(kOutputResolutionParameter)
        ->setValOption(readInt(object, "resolutionDecimation", nvencResolutionOptions().first()));
    task->parameterByName(kOutputFramerateParameter)
        ->setValOption(readInt(object, "outputFramerate", nvencFramerateOptions().first()));

    const QString deviceName = object.value(QLatin1String("recordingDevice")).toString();
    IRecordingDevice* found = nullptr;
    if (!deviceName.isEmpty()) {
        // The type is read only when a device is named, matching toJson, which writes it only
        // then.
        task->recordingDeviceType_ = readInt(object, "recordingDeviceType", 0);
        for (const QVariant& option : task->parameterByName(kRecordingDeviceParameter)->options()) {
            IRecordingDevice* candidate = recordingDeviceOf(option);
            // Both the name and the type must match, so a disk and an RTMP endpoint with the same
            // name are not confused.
            if (candidate != nullptr && candidate->deviceName() == deviceName &&
                candidate->getRecordingDeviceType() == task->recordingDeviceType_) {
                found = candidate;
                break;
            }
        }
    }
    // A missing name or one with no matching option sets no device.
    task->setRecordingDevice(found);
    return task;
}

int CudaNvencTask::bitrate() const {
    return parameterByName(kBitrateParameter)->valInt();
}

tessel::NvencCodec CudaNvencTask::codec() const {
    return static_cast<tessel::NvencCodec>(optionNumber(parameterByName(kCodecParameter)->valOption()));
}

int CudaNvencTask::resolutionDecimation() const {
    return optionNumber(parameterByName(kOutputResolutionParameter)->valOption());
}

int CudaNvencTask::outputFramerate() const {
    return optionNumber(parameterByName(kOutputFramerateParameter)->valOption());
}

IRecordingDevice* CudaNvencTask::recordingDevice() const {
    return recordingDeviceOf(parameterByName(kRecordingDeviceParameter)->valOption());
}

tessel::RecordingFileExtension CudaNvencTask::recordingFileExtension() const {
    // An RTMP stream has no file extension, whatever the codec.
    if (recordingDeviceType_ == IRecordingDevice::RtmpEndpoint) {
        return tessel::EXTENSION_NONE;
    }
    switch (codec()) {
    case tessel::H264_AVC:
        return tessel::EXTENSION_H264;
    case tessel::H265_HEVC:
        return tessel::EXTENSION_H265;
    }
    // A codec value outside the two cases also gets no extension.
    return tessel::EXTENSION_NONE;
}

void CudaNvencTask::userAssignRecordingDevice(vela::IRecordingDevice* recordingDevice) {
    // A storage group is refused; null is let through and clears the device.
    if (recordingDevice != nullptr &&
        recordingDevice->getRecordingDeviceType() == IRecordingDevice::StorageDeviceGroup) {
        return;
    }
    setRecordingDevice(recordingDevice);
}

QJsonObject CudaNvencTask::toJson() const {
    QJsonObject object = CudaProcessingTask::toJson();
    const IRecordingDevice* device = recordingDevice();
    const QString deviceName = device != nullptr ? device->deviceName() : QString();
    object.insert(QLatin1String("bitrate"), bitrate());
    object.insert(QLatin1String("codec"), static_cast<int>(codec()));
    object.insert(QLatin1String("recordingDevice"), deviceName);
    object.insert(QLatin1String("resolutionDecimation"), resolutionDecimation());
    object.insert(QLatin1String("outputFramerate"), outputFramerate());
    if (!deviceName.isEmpty()) {
        object.insert(QLatin1String("recordingDeviceType"), recordingDeviceType_);
    }
    return object;
}

} // namespace vela

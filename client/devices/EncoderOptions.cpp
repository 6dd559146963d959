/*
 * Maps encoder option values to the texts shown for them and builds the list of recording devices
 * an encoder may use. optionNumber is the shared reader of numeric options.
 * refreshRecordingDeviceOptions rebuilds a parameter's choices from recordingDeviceOptions and
 * then rechecks its value against them.
 */
#include "devices/EncoderOptions.h"

#include "devices/IDeviceHost.h"
#include "devices/IRecordingDevice.h"
#include "devices/RtmpEndpoint.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceList.h"
#include "devices/TaskParameterDefinitions.h"

#include <algorithm>
#include <cstdint>

namespace vela {

namespace {

// A codec held as tessel::NvencCodec, or a plain number; nothing else is a number here.
bool optionNumber(const QVariant& option, int& number) {
    // The codec enum type is tested before the generic int conversion, so a value held as that
    // type yields its number directly.
    if (option.userType() == qMetaTypeId<tessel::NvencCodec>()) {
        number = static_cast<int>(option.value<tessel::NvencCodec>());
        return true;
    }
    if (!option.canConvert<int>()) {
        return false;
    }
    bool ok = false;
    number = option.toInt(&ok);
    return ok;
}

} // namespace

QString codecOptionText(const QVariant& option) {
    int codec = 0;
    if (!optionNumber(option, codec)) {
        return QStringLiteral("H.264 (AVC)");
    }
    switch (codec) {
    case tessel::H264_AVC:
        return QStringLiteral("H.264 (AVC)");
    case tessel::H265_HEVC:
        return QStringLiteral("H.265 (HEVC)");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

QString resolutionOptionText(const QVariant& option) {
    constexpr int kLargestExponent = 31; // 4^31 still fits the count
    int exponent = 0;
    if (!optionNumber(option, exponent) || exponent < 1 || exponent > kLargestExponent) {
        return QStringLiteral("Full");
    }
    // The shift uses 64 bits because 4 to the 31st needs 62 of them; exponent 2 gives 1 << 4 = 16,
    // so the text is "1/16".
    return QStringLiteral("1/%1").arg(std::uint64_t{1} << (2 * exponent));
}

IRecordingDevice* recordingDeviceOf(const QVariant& option) {
    return qobject_cast<IRecordingDevice*>(option.value<QObject*>());
}

QString recordingDeviceOptionText(const QVariant& option) {
    const IRecordingDevice* device = recordingDeviceOf(option);
    return device != nullptr ? device->deviceName() : QString();
}

QVariantList recordingDeviceOptions(IDeviceHost* server) {
    QVariantList options{QVariant::fromValue<IRecordingDevice*>(nullptr)};
    if (server == nullptr) {
        return options;
    }
    for (StorageDevice* disk : server->storageDeviceList()->devices()) {
        if (server->groupContaining(disk) == nullptr) {
            options.append(QVariant::fromValue(disk));
        }
    }
    for (RtmpEndpoint* endpoint : server->hostRtmpEndpoints()) {
        options.append(QVariant::fromValue(endpoint));
    }
    return options;
}

void refreshRecordingDeviceOptions(TaskParameter& parameter, IDeviceHost* server) {
    IRecordingDevice* current = recordingDeviceOf(parameter.valOption());
    const QVariantList options = recordingDeviceOptions(server);
    // A held null device matches the leading "no device" option and so stays no device. A disk
    // that has since joined a group or left the server is no longer offered and is replaced.
    const bool offered = std::any_of(options.begin(), options.end(), [current](const QVariant& option) {
        return recordingDeviceOf(option) == current;
    });
    // Options are set before the value so that the value written is one of the new options.
    parameter.setOptions(options);
    parameter.setValOption(QVariant::fromValue(offered ? current : nullptr));
}

} // namespace vela

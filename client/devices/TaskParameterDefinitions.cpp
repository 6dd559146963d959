/*
 * Builds the encoder and RTMP parameter tables and their option lists as function-local statics.
 * Each is made once, on the first call, and returned by reference, so all callers share one copy.
 * Each table's default is the first entry of the matching option list, so a fresh parameter starts
 * on a listed choice; the recording device is the exception and starts on a typed null pointer.
 * The GPU table keeps its codec as tessel::NvencCodec, while the pipeline table uses the plain
 * ints 0 and 1.
 */
#include "devices/TaskParameterDefinitions.h"

#include "devices/IRecordingDevice.h"
#include "devices/RtmpEndpoint.h"

namespace vela {

namespace {

const QString kBitrateTooltip =
    QStringLiteral("The target output bitrate in Kilobits per second of the encoded stream.");
const QString kCodecTooltip = QStringLiteral("The codec to use for encoding.");
const QString kRecordingDeviceTooltip = QStringLiteral("The recording device to send the encoded stream.");
const QString kOutputResolutionTooltip = QStringLiteral(
    "The output resolution of the encoded stream. 1/4 will produce images with 1/4 as many pixels as the "
    "input. Ie, 1/2 the height and 1/2 the width.");
const QString kOutputFramerateTooltip = QStringLiteral("The output framerate of the encoded stream.");

// A typed null IRecordingDevice* stands for no device chosen; because it is not a plain int,
// TaskParameter::toJson gives it no JSON value.
QVariant noRecordingDevice() {
    return QVariant::fromValue<IRecordingDevice*>(nullptr);
}

} // namespace

const QVariantList& nvencCodecOptions() {
    static const QVariantList options{QVariant::fromValue(tessel::H264_AVC),
                                      QVariant::fromValue(tessel::H265_HEVC)};
    return options;
}

const QList<int>& nvencResolutionOptions() {
    static const QList<int> options{0, 1, 2, 3, 4};
    return options;
}

const QList<int>& nvencFramerateOptions() {
    // Order matters: the tables take first() as the default, so a new GPU encoder task starts on
    // -1, the camera's own rate.
    static const QList<int> options{-1, 15, 30, 60};
    return options;
}

const QList<int>& pipelineNvencCodecOptions() {
    static const QList<int> options{0, 1};
    return options;
}

const QList<int>& pipelineNvencResolutionOptions() {
    // Holds the same values as nvencResolutionOptions but is kept separate. The exponent 2 gives
    // (1/4)^2 = 1/16 of the input pixels, a quarter of the width and of the height.
    static const QList<int> options{0, 1, 2, 3, 4};
    return options;
}

const std::vector<TaskParameterDefinition>& gpuNvencParameterDefinitions() {
    static const std::vector<TaskParameterDefinition> table{
        {kBitrateParameter, TaskParameter::INT32, kBitrateTooltip, int32_t{10000}},
        {kCodecParameter, TaskParameter::OPTIONS, kCodecTooltip, nvencCodecOptions().first()},
        {kRecordingDeviceParameter, TaskParameter::OPTIONS, kRecordingDeviceTooltip, noRecordingDevice()},
        {kOutputResolutionParameter, TaskParameter::OPTIONS, kOutputResolutionTooltip,
         QVariant(nvencResolutionOptions().first())},
        {kOutputFramerateParameter, TaskParameter::OPTIONS, kOutputFramerateTooltip,
         QVariant(nvencFramerateOptions().first())},
    };
    return table;
}

const std::vector<TaskParameterDefinition>& pipelineNvencParameterDefinitions() {
    static const std::vector<TaskParameterDefinition> table{
        {kBitrateParameter, TaskParameter::INT32, kBitrateTooltip, int32_t{10000}},
        {kCodecParameter, TaskParameter::OPTIONS, kCodecTooltip,
         QVariant(pipelineNvencCodecOptions().first())},
        {kRecordingDeviceParameter, TaskParameter::OPTIONS, kRecordingDeviceTooltip, noRecordingDevice()},
        {kOutputResolutionParameter, TaskParameter::OPTIONS, kOutputResolutionTooltip,
         QVariant(pipelineNvencResolutionOptions().first())},
    };
    return table;
}

const std::vector<TaskParameterDefinition>& rtmpTaskParameterDefinitions() {
    static const std::vector<TaskParameterDefinition> table{
        {kUrlParameter, TaskParameter::STRING, QStringLiteral("The endpoint URL"),
         QString::fromLatin1(RtmpEndpoint::kDefaultUrl)},
    };
    return table;
}

} // namespace vela

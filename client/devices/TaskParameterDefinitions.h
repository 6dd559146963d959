#pragma once
// The fixed parameter tables of the encoder and RTMP tasks, and the option lists of the GPU encoder task.
// Built on first use and never changed.

#include "devices/TaskParameter.h"

#include "tessel/Enums.h"

#include <QList>
#include <QMetaType>
#include <QVariantList>

#include <vector>

Q_DECLARE_METATYPE(tessel::NvencCodec)

namespace vela {

// The names under which the encoder tasks find their parameters.
inline constexpr const char* kBitrateParameter = "Bitrate (Kbps)";
inline constexpr const char* kCodecParameter = "Codec";
inline constexpr const char* kRecordingDeviceParameter = "Recording Device";
inline constexpr const char* kOutputResolutionParameter = "Output Resolution";
inline constexpr const char* kOutputFramerateParameter = "Output Framerate";
inline constexpr const char* kUrlParameter = "URL";

// Bit rate, codec, recording device, output resolution and output frame rate of the GPU encoder task.
const std::vector<TaskParameterDefinition>& gpuNvencParameterDefinitions();
// The same without the frame rate, and with the codec as a plain integer, for the pipeline encoder task.
const std::vector<TaskParameterDefinition>& pipelineNvencParameterDefinitions();
// The URL of the pipeline RTMP task.
const std::vector<TaskParameterDefinition>& rtmpTaskParameterDefinitions();

// H.264 and H.265, held as tessel::NvencCodec.
const QVariantList& nvencCodecOptions();
// Exponents of the resolution reduction: the output has 1/4 to that power as many pixels.
const QList<int>& nvencResolutionOptions();
// -1 keeps the camera's own frame rate.
const QList<int>& nvencFramerateOptions();
// The pipeline encoder's plain-integer codecs 0 and 1, and its own copy of the resolution exponents.
const QList<int>& pipelineNvencCodecOptions();
const QList<int>& pipelineNvencResolutionOptions();

} // namespace vela

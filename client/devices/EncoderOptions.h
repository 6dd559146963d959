#pragma once
// What the GPU encoder task and the pipeline's encoder task share about their options: the texts shown for
// codecs and output resolutions, and the recording devices a server offers an encoder.

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace vela {

class IRecordingDevice;
class IDeviceHost;
class TaskParameter;

// 0 "H.264 (AVC)", 1 "H.265 (HEVC)", any other number "UNKNOWN"; a value that is not a number (nor a
// tessel::NvencCodec) reads as the first codec.
QString codecOptionText(const QVariant& option);
// 0 "Full"; an exponent n >= 1 "1/" followed by 4 to the power n ("1/4", "1/16", ...). A value that is not
// a number, a negative one, or one too large for the count to mean anything (above 31) reads "Full".
QString resolutionOptionText(const QVariant& option);

// The recording device an option holds; null for the "no device" option or any other value.
IRecordingDevice* recordingDeviceOf(const QVariant& option);
// The device's name; empty for no device.
QString recordingDeviceOptionText(const QVariant& option);
// No device, then the server's disks that belong to no storage group (a compressed stream is not split
// across drives), in list order, then its RTMP endpoints in list order. Only "no device" without a server.
QVariantList recordingDeviceOptions(IDeviceHost* server);
// Gives the parameter the server's recording-device options (setOptions signals) and writes its value again:
// the device it held when that is still offered, else no device. The write signals every time.
void refreshRecordingDeviceOptions(TaskParameter& parameter, IDeviceHost* server);

} // namespace vela

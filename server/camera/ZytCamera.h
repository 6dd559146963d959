#pragma once
// One camera of the SDK as the request handlers see it.

#include "tessel/Records.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CZytCamera {
public:
    explicit CZytCamera(tessel::serial_id_t serial) : serial_(serial) {}

    tessel::serial_id_t getId() const { return serial_; }

    int32_t close();
    void resetErrors();
    // The camera's 64-byte entry of the status reply.
    tessel::THUMBNAIL_CAMERA_STATUS getStatus();
    bool hasLineReorder() const;
    // Fills at most parameters.size() records; the count filled goes to count.
    int32_t getParameterList(std::span<tessel::CAMERA_PARAMETER> parameters, int32_t& count);
    std::vector<GetParameterResponseInfo> getParameters(std::span<const char[32]> names);
    tessel::SetParametersResponseInfo setParameters(std::span<const tessel::CAMERA_PARAMETER> parameters);
    tessel::StreamingResponseInfo startStreaming(const tessel::StreamingRequestInfo& request);
    tessel::StopStreamingResponseInfo stopStreaming();
    int32_t startImagePreview(const std::string& peerAddress, uint16_t udpPort, int32_t decimationExponent,
                              int32_t maxFrameRate);
    int32_t stopImagePreview();
    tessel::FirmwareUpdateStatus getUpdateStatus();
    int32_t setPersistentIp(const char (&address)[16], const char (&mask)[16]);
    tessel::GetCurrentTimestampResponseInfo getCurrentTimestamp();
    tessel::StopRecordingResponseInfo stopRecording();
    tessel::RecordingProgressUpdate getCurrentRecordInfo();

private:
    tessel::serial_id_t serial_;
};

#pragma once
// Records with realistic contents, shared by the tests that write and read them.

#include "tessel/GeneralUtility.h"
#include "tessel/RecordingRecords.h"
#include "tessel/Records.h"

#include <cstring>

namespace testing_support {

// One unsigned 32-bit camera parameter for SET_PARAMETERS.
inline tessel::CAMERA_PARAMETER uint32Parameter(const char* name, uint32_t value) {
    tessel::CAMERA_PARAMETER p;
    GeneralUtility::CopyStringToCharArray(name, p.name);
    p.dataType = ParamTypeUInt32;
    std::memcpy(p.value, &value, sizeof value);
    return p;
}

// The metadata of a three-frame Mono8 recording of a 2048x1536 camera; tests/data/recording/meta.json holds
// exactly this record.
inline tessel::RecordingMetadata sampleRecordingMetadata() {
    tessel::RecordingMetadata m;
    m.timestamp = {2024, 3, 5, 7, 8, 9, 10};
    GeneralUtility::CopyStringToCharArray("Quorvane", m.cameraVendor);
    GeneralUtility::CopyStringToCharArray("QX-2048M", m.cameraModel);
    m.width = 2048;
    m.height = 1536;
    m.pixelFormat = 17301505;
    m.averageTimestampDelta = 10000;
    m.countFrames = 3;
    m.badFrames = 1;
    m.clockHz = 1000000000;
    m.recordingExtension = tessel::EXTENSION_RAW;
    return m;
}

// One SET_NIC_CONFIG entry.
inline tessel::SetNicConfigRequest nicEntry(const char* name, const char* ip, const char* mask,
                                            uint32_t mtu) {
    tessel::SetNicConfigRequest entry;
    GeneralUtility::CopyStringToCharArray(name, entry.name);
    GeneralUtility::CopyStringToCharArray(ip, entry.ip);
    GeneralUtility::CopyStringToCharArray(mask, entry.netmask);
    entry.mtu = mtu;
    return entry;
}

} // namespace testing_support

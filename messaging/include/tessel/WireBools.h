#pragma once
// A bool field of a record received from a peer holds whatever byte the peer sent, and loading a bool whose
// byte is neither 0 nor 1 is undefined: the compiler may take it as true and as false in the same function.
// normalizeBools rewrites every bool field of a received request record to 0 or 1 (any other byte is true)
// before the record is read; records without bool fields are left as they are.

#include "tessel/Records.h"

#include <cstdint>
#include <cstring>

namespace tessel {

inline void normalizeBool(bool& field) noexcept {
    uint8_t byte = 0;
    std::memcpy(&byte, &field, sizeof(byte));
    const bool value = byte != 0;
    std::memcpy(&field, &value, sizeof(field));
}

// The request records that carry bool fields, directly or in their parts.
void normalizeBools(StorageDeviceMount& record) noexcept;
void normalizeBools(CAMERA_CONFIGURATION& record) noexcept;
void normalizeBools(OpenCameraRequestInfo& record) noexcept;
void normalizeBools(CAMERA_PARAMETER& record) noexcept;
void normalizeBools(::SetParametersRequestInfo& record) noexcept;
void normalizeBools(::BroadcastParametersRequestInfo& record) noexcept;
void normalizeBools(StreamingRequestInfo& record) noexcept;
void normalizeBools(StartRecordingRequestInfo& record) noexcept;
void normalizeBools(PlaybackPropertyInfo& record) noexcept;
void normalizeBools(::StartPlaybackRequestInfo& record) noexcept;
void normalizeBools(::ChangePlaybackRequestInfo& record) noexcept;

// Records without bool fields.
template <typename T> void normalizeBools(T& /*record*/) noexcept {}

// Every slot of a list, counted or not: the count is the peer's too.
template <typename T, std::size_t N> void normalizeBools(StaticVector<T, N>& list) noexcept {
    for (std::size_t i = 0; i < N; ++i) {
        normalizeBools(list[i]);
    }
}

inline void normalizeBools(StorageDeviceMount& record) noexcept {
    normalizeBool(record.isMounted);
    normalizeBool(record.isFormatted);
}
inline void normalizeBools(CAMERA_CONFIGURATION& record) noexcept {
    normalizeBool(record.reorderLines);
    normalizeBool(record.gpuDirect);
}
inline void normalizeBools(OpenCameraRequestInfo& record) noexcept {
    normalizeBools(record.configuration);
}
inline void normalizeBools(CAMERA_PARAMETER& record) noexcept {
    normalizeBool(record.isCachable);
}
inline void normalizeBools(::SetParametersRequestInfo& record) noexcept {
    normalizeBools(record.parameters);
}
inline void normalizeBools(::BroadcastParametersRequestInfo& record) noexcept {
    normalizeBools(record.parameters);
}
inline void normalizeBools(StreamingRequestInfo& record) noexcept {
    normalizeBool(record.hasGateTime);
}
inline void normalizeBools(StartRecordingRequestInfo& record) noexcept {
    normalizeBools(record.streaming);
}
inline void normalizeBools(PlaybackPropertyInfo& record) noexcept {
    normalizeBool(record.loop);
    normalizeBool(record.hold);
}
inline void normalizeBools(::StartPlaybackRequestInfo& record) noexcept {
    normalizeBools(record.properties);
}
inline void normalizeBools(::ChangePlaybackRequestInfo& record) noexcept {
    normalizeBools(record.properties);
}

} // namespace tessel

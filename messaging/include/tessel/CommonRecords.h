#pragma once
// Small records every other record is built from. All wire records are copied to and from the socket and
// to files byte for byte: little-endian, natural alignment, no encoding step and no version field, so both
// programs must agree on every offset. Each record states its size and key offsets next to its definition,
// and spells out its padding as fields so that no byte of it is left undefined on the wire.

#include "tessel/Enums.h"
#include "tessel/Protocol.h"
#include "tessel/StaticVector.h"
#include "tessel/TextField.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tessel {

// Copyable to the wire with one memcpy, and laid out by the language's rules so offsetof is meaningful.
template <class T>
inline constexpr bool isWireRecord = std::is_trivially_copyable_v<T>&& std::is_standard_layout_v<T>;

// Every byte belongs to a named field (no compiler padding). Records with a union of differently sized
// members cannot show this; their default bytes are checked by the tests instead.
template <class T> inline constexpr bool hasNoHiddenPadding = std::has_unique_object_representations_v<T>;

// Camera lists of requests and replies hold at most this many cameras.
inline constexpr std::size_t kMaxCameras = 64;

// Status of an operation. The reply header starts with the same two fields.
struct Result {
    Error error = GENERAL;
    char message[256] = {};

    Result() = default;
    template <class Text> Result(Error code, const Text& text) noexcept : error(code) {
        GeneralUtility::CopyStringToCharArray(text, message);
    }
};
static_assert(sizeof(Result) == 260 && alignof(Result) == 4);
static_assert(offsetof(Result, message) == 4);
static_assert(isWireRecord<Result> && hasNoHiddenPadding<Result>);

// Reply of START_PIPELINE.
using StartPipelineResponseInfo = Result;

// Per-camera status of a command applied to a list of cameras.
struct ResponseInfo {
    Error error = GENERAL;
    serial_id_t serial = 0;
};
static_assert(sizeof(ResponseInfo) == 8);
static_assert(offsetof(ResponseInfo, serial) == 4);
static_assert(isWireRecord<ResponseInfo> && hasNoHiddenPadding<ResponseInfo>);

// Reply of STOP_STREAMING and element of the STOP_STREAMING_LIST reply.
using StopStreamingResponseInfo = ResponseInfo;

// One queued log message for the client. Slots of a message list that were never filled read as an empty
// text at error level.
struct SystemMessage {
    char text[256] = {};
    LogLevel level = LOG_ERROR;

    SystemMessage() = default;
    template <class Text>
    SystemMessage(const Text& message, LogLevel messageLevel) noexcept : level(messageLevel) {
        GeneralUtility::CopyStringToCharArray(message, text);
    }
};
static_assert(sizeof(SystemMessage) == 260);
static_assert(offsetof(SystemMessage, level) == 256);
static_assert(isWireRecord<SystemMessage> && hasNoHiddenPadding<SystemMessage>);

} // namespace tessel

// Cameras named by a list request.
using SerialList = tessel::StaticVector<tessel::serial_id_t, tessel::kMaxCameras>;
static_assert(sizeof(SerialList) == 264);
static_assert(tessel::isWireRecord<SerialList> && tessel::hasNoHiddenPadding<SerialList>);

namespace tessel {

static_assert(sizeof(StaticVector<ResponseInfo, kMaxCameras>) == 520);
static_assert(sizeof(StaticVector<StopStreamingResponseInfo, kMaxCameras>) == 520);

} // namespace tessel

#pragma once
// The capture controller's list commands over its own camera registry: the fan-out of CameraFanOut.h with the
// camera looked up by the entry's serial and the one answer every list gives a camera it does not have.
// Included by the source files of the list commands only.

#include "control/CameraFanOut.h"
#include "control/CaptureController.h"

namespace control::detail {

inline tessel::serial_id_t serialOf(tessel::serial_id_t serial) {
    return serial;
}
inline tessel::serial_id_t serialOf(const tessel::StreamingRequestInfo& request) {
    return request.serial;
}
inline tessel::serial_id_t serialOf(const tessel::StartRecordingRequestInfo& request) {
    return request.streaming.serial;
}

// OUT_OF_RANGE with an empty message, the camera's serial where the reply has one, every other field at its
// default (no PTP gate, no metadata, no invalid names).
template <typename Reply> Reply unknownCameraReply(tessel::serial_id_t serial) {
    Reply reply;
    if constexpr (requires { reply.result; }) {
        reply.result = tessel::Result(tessel::OUT_OF_RANGE, "");
    } else {
        reply.error = tessel::OUT_OF_RANGE;
    }
    if constexpr (requires { reply.serial; }) {
        reply.serial = serial;
    }
    return reply;
}

} // namespace control::detail

template <typename Reply, typename Entry, typename Run>
std::vector<Reply> CCaptureController::forEachListedCamera(std::span<const Entry> entries,
                                                           control::ReplyOrder order, Run run) {
    // The registry does not change while the tasks run: requests are served one at a time and this one
    // waits for its tasks.
    return control::fanOutToCameras<Reply>(
        entries, order, [this](const Entry& entry) { return getCamera(control::detail::serialOf(entry)); },
        std::move(run),
        [](const Entry& entry) {
            return control::detail::unknownCameraReply<Reply>(control::detail::serialOf(entry));
        });
}

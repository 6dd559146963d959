#pragma once
// The one way a list command runs a camera operation on many cameras at once: one task per entry whose camera
// the server has, all started before any is waited for, so a list takes about as long as its slowest camera.

#include <cstddef>
#include <future>
#include <span>
#include <utility>
#include <vector>

namespace control {

// Where the answers for cameras the server does not have go in a list reply. Clients have been built
// against both, so each command keeps the order it has always answered in.
enum class ReplyOrder {
    // Every answer at its entry's index (SET_LUT, SET_PARAMETERS_BROADCAST, START_RECORD_LIST).
    RequestOrder,
    // First the unknown cameras' answers, then the known cameras' ones, each group in request order
    // (START_STREAMING_LIST, STOP_STREAMING_LIST, STOP_RECORD_LIST).
    UnknownCamerasFirst,
};

// For each entry, `findCamera(entry)` gives the camera or null. A known camera's answer is `run(camera,
// entry)`, on a thread of its own (never deferred); an unknown camera's is `unknown(entry)`, on the calling
// thread. The tasks are waited for in request order. A task's exception is raised here, but only once every
// task has ended: no task outlives the call.
//
// Ownership: the entries, the cameras and whatever `run` captures stay the caller's; the tasks only borrow
// them, which is safe because the call returns only after the last task.
template <typename Reply, typename Entry, typename FindCamera, typename Run, typename Unknown>
std::vector<Reply> fanOutToCameras(std::span<const Entry> entries, ReplyOrder order, FindCamera findCamera,
                                   Run run, Unknown unknown) {
    std::vector<std::pair<std::size_t, Reply>> unknownAnswers;
    std::vector<std::pair<std::size_t, std::future<Reply>>> tasks;
    tasks.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (auto* camera = findCamera(entry); camera != nullptr) {
            tasks.emplace_back(
                i, std::async(std::launch::async, [&run, camera, &entry] { return run(*camera, entry); }));
        } else {
            unknownAnswers.emplace_back(i, unknown(entry));
        }
    }

    std::vector<Reply> replies(entries.size());
    std::size_t next = 0;
    const auto slotOf = [order, &next](std::size_t index) {
        return order == ReplyOrder::RequestOrder ? index : next++;
    };
    for (auto& [index, answer] : unknownAnswers) {
        replies[slotOf(index)] = std::move(answer);
    }
    // Should get() raise, the futures still to be read block in their destructors until their tasks end.
    for (auto& [index, task] : tasks) {
        replies[slotOf(index)] = task.get();
    }
    return replies;
}

} // namespace control

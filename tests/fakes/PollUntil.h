#pragma once
// The tests' one way to wait for a state that nothing announces (a counter reached, a file written, a reply
// that says so): ask again and again until it holds or the time-out passes. The time-out is a bound for a
// stalled peer, not a speed target, so the wait ends as soon as the condition holds.

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// Checks `condition` at once, then every `pace` until it holds or `timeout` has passed; whether it held. The
// last check comes after the deadline, so a zero time-out checks once and a condition met on the last pace
// counts. `condition` runs on the caller's thread and may do work of its own (ask the server, take results).
inline bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                      std::chrono::microseconds pace = std::chrono::milliseconds(1)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // The poll's pace: the only sleep, so a condition that asks a peer does not flood it.
        std::this_thread::sleep_for(pace);
    }
    return true;
}

} // namespace testing_support

#pragma once
// The last step of the close protocol: a take still recording when the operator closes the window is ended
// first, so that its camera data reaches its project (and the project file) before the client exits.

#include <QObject>

#include <chrono>
#include <functional>

namespace vela {

class RecordingManager;

// At most this long from the close to the take's end: the end timer of the recording is cut to it, and a
// camera that has not reported its end by then is given up on as the end timer does.
inline constexpr std::chrono::milliseconds kTakeEndBeforeCloseBound{15000};

// Calls `close` once `recording` holds no take: at once when it is stopped, else after it has stopped the
// take, on a later turn of the event loop (so the capture's save, queued at its end, runs first). `context`
// ends the wait when it goes. `recording` and `context` are borrowed.
void closeWhenTakeEnded(RecordingManager& recording, QObject* context, std::function<void()> close,
                        std::chrono::milliseconds bound = kTakeEndBeforeCloseBound);

} // namespace vela

#pragma once
// Tells the GUI thread that thumbnail receivers kept new images, so painters take them when they arrive
// rather than on a clock of their own. The first image after the listeners looked calls each listener's
// wake once; later images only mark, until a listener calls `rearm` before it looks again. Qt-free: a
// listener's wake posts to its own thread.

#include <cstdint>
#include <functional>

namespace vela {

class NewImageNotice {
public:
    using Wake = std::function<void()>;

    // Any thread. Adds a listener; its wake runs on a receive thread, under the notice's lock, and must only
    // post (never wait, never call back here). Returns the handle for `stopListening`.
    static uint64_t listen(Wake wake);
    // Any thread. Once it returns, the listener's wake is not running and never runs again.
    static void stopListening(uint64_t handle);

    // Receive threads: a new image was kept.
    static void post();
    // A listener, before it looks for new images: the next image wakes the listeners again.
    static void rearm();
};

} // namespace vela

/*
 * Every method holds the one mutex. So abort() cannot shut down a socket between detach() and that
 * socket's close, and attach() refuses a socket once abort has run.
 */
#include "LinkAbort.h"

#include <sys/socket.h>

namespace vela {

void LinkAbort::abort() {
    const std::lock_guard lock(mutex_);
    aborted_ = true;
    if (socket_ >= 0) {
        ::shutdown(socket_, SHUT_RDWR);
    }
}

bool LinkAbort::aborted() const {
    const std::lock_guard lock(mutex_);
    return aborted_;
}

bool LinkAbort::attach(int socket) {
    const std::lock_guard lock(mutex_);
    if (aborted_) {
        return false;
    }
    socket_ = socket;
    return true;
}

void LinkAbort::detach() {
    const std::lock_guard lock(mutex_);
    socket_ = -1;
}

} // namespace vela

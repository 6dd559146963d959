#pragma once
// Lets a thread other than the request thread end the request connection's waits: a connect, send or receive
// blocked on the request thread returns at once with a failure, and every later connection attempt fails.
// Shared by the request client and its server object, which may each outlive the other while shutting down.

#include <mutex>

namespace vela {

class LinkAbort {
public:
    // Any thread. Shuts the attached socket down; its descriptor stays open for its owner to close.
    void abort();
    bool aborted() const;

    // The request thread, around the life of each socket: abort() shuts down only an attached socket, and a
    // socket is detached before it is closed, so no closed (and perhaps reused) descriptor is touched.
    // attach is false once aborted: the socket must not be used.
    bool attach(int socket);
    void detach();

private:
    mutable std::mutex mutex_;
    int socket_ = -1;
    bool aborted_ = false;
};

} // namespace vela

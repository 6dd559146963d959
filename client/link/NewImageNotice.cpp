#include "NewImageNotice.h"

#include <atomic>
#include <map>
#include <mutex>

namespace vela {

namespace {

struct Listeners {
    std::mutex mutex;
    std::map<uint64_t, NewImageNotice::Wake> wakes;
    uint64_t nextHandle = 1;
    // Set by the first image after a rearm: every later image until the next rearm costs one exchange.
    std::atomic<bool> pending{false};
};

Listeners& listeners() {
    static Listeners instance;
    return instance;
}

} // namespace

uint64_t NewImageNotice::listen(Wake wake) {
    Listeners& all = listeners();
    std::lock_guard lock(all.mutex);
    const uint64_t handle = all.nextHandle++;
    all.wakes.emplace(handle, std::move(wake));
    // A listener that joins while an image is marked would wait for the next rearm of another listener.
    all.pending.store(false);
    return handle;
}

void NewImageNotice::stopListening(uint64_t handle) {
    Listeners& all = listeners();
    std::lock_guard lock(all.mutex);
    all.wakes.erase(handle);
}

void NewImageNotice::post() {
    Listeners& all = listeners();
    if (all.pending.exchange(true)) {
        return;
    }
    std::lock_guard lock(all.mutex);
    for (const auto& [handle, wake] : all.wakes) {
        wake();
    }
}

void NewImageNotice::rearm() {
    listeners().pending.store(false);
}

} // namespace vela

#pragma once
// Process-wide counts of live thumbnails on their way from the servers to the screen, read by the live-view
// benchmark (bench/client_live). Each is one relaxed increment where it happens; nothing else reads them.

#include <atomic>
#include <cstdint>

namespace vela {

struct LiveImageCounters {
    // Images the servers sent, by the sequence numbers they give their images: the gap between one received
    // image and the receiver's previous one, so images lost on the way count too.
    static inline std::atomic<uint64_t> sent{0};
    // Images assembled and kept as the newest by the thumbnail receivers.
    static inline std::atomic<uint64_t> received{0};
    // Images a painter took that it did not show before (by frame number).
    static inline std::atomic<uint64_t> taken{0};
    // Paints of an image not painted before (by frame number), by any painter.
    static inline std::atomic<uint64_t> painted{0};

    static void add(std::atomic<uint64_t>& counter, uint64_t n = 1) {
        counter.fetch_add(n, std::memory_order_relaxed);
    }
};

} // namespace vela

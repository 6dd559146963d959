/*
 * Runs one camera's thumbnail reception on a thread of its own. The thread opens a UDP socket and
 * reports the result through a promise that start waits on. It then receives datagrams into the
 * buffer's slots, assembles each completed frame and converts it into one of two alternating Mats.
 * Each converted image goes into the store, where painters take or share it.
 */
#include "ThumbnailReceiver.h"

#include "LiveImageCounters.h"
#include "NewImageNotice.h"
#include "ThumbnailBuffer.h"

#include "tessel/UdpSocket.h"

#include <opencv2/core.hpp>
#include <spdlog/spdlog.h>

namespace vela {

namespace {
// A stop is noticed within one time-out.
constexpr timeval kReceiveTimeout{0, 50000};
} // namespace

ThumbnailReceiver::~ThumbnailReceiver() {
    stop();
}

// The promise is fulfilled by the new thread as soon as its socket is open or has failed, so
// result.get() blocks until then. The old thread is moved out first so that thread_ can hold the
// new one, and it is stopped only after the new one is launched.
RecieveStartResult ThumbnailReceiver::start(const ImageReceiverSettings& settings) {
    std::promise<RecieveStartResult> started;
    std::future<RecieveStartResult> result = started.get_future();
    std::jthread previous = std::move(thread_);
    thread_ = std::jthread([this, settings, promise = std::move(started)](std::stop_token stop) mutable {
        receive(std::move(stop), std::move(settings), std::move(promise));
    });
    if (previous.joinable()) {
        previous.request_stop();
        previous.join();
    }
    return result.get();
}

void ThumbnailReceiver::stop() {
    // Joining only a thread with no stop requested makes a second stop, such as the destructor's
    // after an explicit one, do nothing.
    if (thread_.joinable() && !thread_.get_stop_token().stop_requested()) {
        thread_.request_stop();
        thread_.join();
    }
}

bool ThumbnailReceiver::takeImage(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
                                  THUMBNAIL_OVERLAY& overlay) {
    return store_.take(image, frameId, decimationExponent, overlay);
}

bool ThumbnailReceiver::shareImage(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
                                   THUMBNAIL_OVERLAY& overlay) {
    // Every conversion the receive thread makes is 8-bit BGRA with opaque alpha.
    return store_.share(image, frameId, decimationExponent, overlay);
}

void ThumbnailReceiver::receive(std::stop_token stop, ImageReceiverSettings settings,
                                std::promise<RecieveStartResult> started) {
    tessel::CUdpComm socket;
    const tessel::Error opened = openImageSocket(socket, settings, "thumbnail receiver");
    // Set before the early return on failure so start never waits forever; the port is 0 when
    // opening failed.
    started.set_value({opened, opened == tessel::SUCCESS ? socket.localPort() : uint16_t{0}});
    if (opened != tessel::SUCCESS) {
        return;
    }

    // The pixel format given here is overwritten by each header datagram. resetFrame points
    // nextPacket at slot 0; without it the slot stays null and acceptPacket returns null for every
    // receive.
    CThumbnailBuffer buffer(settings.maxWidth, settings.maxHeight, 0);
    buffer.resetFrame();
    // The Mat just put is held by the store, so the next image is converted into the other one.
    // fill alternates between 0 and 1.
    cv::Mat images[2];
    int fill = 0;
    int32_t lastSequence = -1;
    THUMBNAIL_DATA_PACKET* slot = buffer.nextPacket();
    while (!stop.stop_requested()) {
        const int32_t received = socket.receive(slot, sizeof(THUMBNAIL_DATA_PACKET), kReceiveTimeout);
        // A non-null slot means the frame is still in progress (or was dropped and restarts at
        // slot 0), so receiving goes on.
        slot = buffer.acceptPacket(received);
        if (slot != nullptr) {
            continue;
        }
        const THUMBNAIL_HEADER& header = buffer.header();
        // A frame ended by a header announcing zero packets, or with no geometry, is skipped
        // without assembly.
        if (header.packetCount != 0 && header.width != 0 && header.height != 0 && buffer.assembleImage()) {
            // A sender that started again numbers from 0 again.
            const int32_t sequence = header.sequenceId;
            // Counts the images the sender sent, lost ones included: from last 7 to 10 adds 3. The
            // first image, or a sequence that did not grow, adds 1.
            LiveImageCounters::add(LiveImageCounters::sent,
                                   lastSequence >= 0 && sequence > lastSequence
                                       ? static_cast<uint64_t>(sequence - lastSequence)
                                       : 1);
            lastSequence = sequence;
            // Checked against the configured maximum even though assembly succeeded, since the
            // buffer checks only packet count and byte size.
            if (header.height > settings.maxHeight || header.width > settings.maxWidth) {
                spdlog::debug("error thumbnail unexpectedly large: h={}, w={}. maxh={}, maxw={}",
                              header.height, header.width, settings.maxHeight, settings.maxWidth);
            } else {
                // Pixels a painter still shows are left to it: this image is converted into new ones.
                if (ThumbnailStore::isShared(images[fill])) {
                    // Releasing drops only this Mat's reference, so toMat allocates new pixels
                    // instead of writing into ones a painter still reads.
                    images[fill].release();
                }
                if (buffer.toMat(images[fill])) {
                    store_.put(images[fill], header.frameId, header.decimation, header.overlay);
                    LiveImageCounters::add(LiveImageCounters::received);
                    NewImageNotice::post();
                    // Switched only after a put, so a failed conversion reuses the same Mat.
                    fill = 1 - fill;
                }
            }
        }
        // Reset after every frame, whether shown or skipped, so the next datagram lands in slot 0
        // and a new header is expected.
        buffer.resetFrame();
        slot = buffer.nextPacket();
    }
    // On exit the store drops its pixel reference and its stamp returns to 0.
    store_.clear();
}

} // namespace vela

#pragma once
// One camera object's connection to a real GigE Vision device through Aravis: control, the heartbeat (Aravis
// keeps it and reports its loss), the device's node tree and the stream into the SDK's own frame buffers.

#include "aravis/GvcpDiscovery.h"
#include "camera/Stream.h"
#include "genicam/NodeMap.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

typedef struct _ArvDevice ArvDevice;
typedef struct _ArvStream ArvStream;

namespace Quorvane::detail {

class AravisSession {
public:
    // Connects to the device at its discovered address through the interface that found it and takes
    // control. onLost runs once, on Aravis's heartbeat thread, when the device stops answering.
    static ZYT_ERROR open(const GvcpDevice& device, std::function<void()> onLost,
                          std::unique_ptr<AravisSession>& session);
    // Closes the stream, stops every further node access and leaves control.
    ~AravisSession();
    AravisSession(const AravisSession&) = delete;
    AravisSession& operator=(const AravisSession&) = delete;

    const std::shared_ptr<NodeMap>& nodeMap() const { return map_; }
    const std::shared_ptr<AccessToken>& token() const { return token_; }
    bool lost() const { return token_->state.load() == ZYT_ERR_DEVICE_LOST; }
    const GvcpDevice& device() const { return device_; }

    // The stream's receive thread starts on the calling thread, so it takes the caller's CPU affinity.
    ZYT_ERROR openStream();
    // Buffers still in the stream come back to the caller's hands (their state is the caller's to reset).
    ZYT_ERROR closeStream();
    bool streamOpen() const;

    // Lends the buffer's memory to the stream: frames land in it without a copy. The buffer stays the
    // caller's; it must stay allocated until it is taken or the stream closes (see forget).
    ZYT_ERROR queue(StreamBuffer* buffer);
    // The oldest buffer the stream has finished, its frame fields filled; a frame that arrived incomplete has
    // a failed status.
    ZYT_ERROR take(uint32_t waitMs, StreamBuffer*& buffer);
    // The buffer is about to be freed while the stream may still hold it: its memory is kept until the
    // stream closes, and the stream's frame in it is dropped.
    void forget(StreamBuffer* buffer);

    // Reboots the device through its "DeviceReset" command over a connection of its own (the device must not
    // be controlled by another application); ZYT_ERR_NOT_SUPPORTED when the device has no such command.
    static ZYT_ERROR resetDevice(const GvcpDevice& device);

    ZYT_ERROR readIpConfig(bool& dhcp, bool& persistent, std::string& ip, std::string& mask,
                           std::string& gateway) const;
    ZYT_ERROR writeIpConfig(bool persistent, const std::string& ip, const std::string& mask,
                            const std::string& gateway);

private:
    AravisSession() = default;
    static void onControlLost(ArvDevice* device, void* self);
    // The SDK's frame id of a block id: 1 for the first frame after each acquisition start, then counting
    // with the device (gaps stay gaps), 1 .. 65535 without 0; with streamMutex_ held. Block id 0 is none: the
    // frame's leader never came.
    uint16_t frameIdOf(uint64_t blockId);
    ZYT_ERROR readRegister(uint64_t address, uint32_t& value) const;

    GvcpDevice device_;
    ArvDevice* arv_ = nullptr; // owned
    unsigned long lostHandler_ = 0;
    std::function<void()> onLost_;
    std::shared_ptr<NodeMap> map_;
    std::shared_ptr<AccessToken> token_ = std::make_shared<AccessToken>();

    mutable std::mutex streamMutex_;
    ArvStream* stream_ = nullptr;                      // owned
    std::unordered_set<StreamBuffer*> lent_;           // buffers the stream holds
    std::vector<std::unique_ptr<PageBuffer>> retired_; // memory of freed buffers the stream may still fill
    std::atomic<bool> newAcquisition_{true};
    int64_t firstBlockId_ = 0; // of the current acquisition, less the frames handed out before it
    bool firstBlockKnown_ = false;
    uint16_t lastFrameId_ = 0; // handed out last in the current acquisition, 0 before the first
    uint64_t tickHz_ = 0;      // the device's timestamp ticks a second, read when the stream opens
};

} // namespace Quorvane::detail

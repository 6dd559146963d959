#pragma once
// One camera stream: the queues of SDK buffers and the producer thread that fills them at the camera's rate.

#include "gigevision/PageBuffer.h"
#include "gigevision/SimDevice.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace Quorvane::detail {

// An SDK frame buffer. Its queue state and delivered-frame fields belong to the stream while one is open.
struct StreamBuffer {
    enum class State { Idle, Queued, Filled, Taken };

    std::unique_ptr<PageBuffer> memory;
    uint64_t sizeBytes = 0; // as requested (the mapping is rounded up to pages)
    State state = State::Idle;

    uint32_t pixelFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t offsetX = 0;
    uint32_t offsetY = 0;
    uint64_t payloadBytes = 0;
    uint64_t timestamp = 0;
    uint16_t frameId = 0;
    ZYT_ERROR status = ZYT_SUCCESS;
};

class Stream {
public:
    explicit Stream(std::shared_ptr<SimDevice> device);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Starts the producer thread on the calling thread (it inherits the caller's CPU affinity).
    void start();
    // Stops and joins the producer; every buffer returns to Idle.
    void stop();

    // Device events (see DeviceLink).
    void acquisitionStarted(const AcquisitionPlan& plan);
    void acquisitionStopped();
    void framePeriodChanged(uint64_t periodPs);
    void softwareTrigger();
    void deviceLost();

    ZYT_ERROR queue(StreamBuffer* buffer);
    ZYT_ERROR take(uint32_t waitMs, StreamBuffer*& buffer);
    // Takes a buffer out of the queues before it is freed.
    void remove(StreamBuffer* buffer);

private:
    void run(std::stop_token stop);
    // With `lock` held; releases it while the image lands in the buffer.
    void produce(std::unique_lock<std::mutex>& lock, int64_t clockNs);
    uint16_t takeFrameId();
    // Publishes the queue lengths to the device's counters (SimControl::streamStats); with mutex_ held.
    void publishQueueLengths();

    std::shared_ptr<SimDevice> device_;
    std::mutex mutex_;
    std::condition_variable producerWake_;
    std::condition_variable frameReady_;
    std::condition_variable fillDone_;
    std::deque<StreamBuffer*> input_;
    std::deque<StreamBuffer*> output_;
    StreamBuffer* filling_ = nullptr; // taken from input_, its image landing outside the lock
    bool stopping_ = false;
    bool lost_ = false;
    bool acquiring_ = false;
    AcquisitionPlan plan_;
    int64_t clockOffsetNs_ = 0; // camera clock minus steady clock, taken at acquisition start
    int64_t anchorNs_ = 0;      // camera time of frame `index_ = 0` of the current schedule
    uint64_t index_ = 0;
    bool heldUpLogged_ = false; // this hold-up was logged; cleared once the producer is on time again
    uint32_t pendingTriggers_ = 0;
    uint16_t nextId_ = 1;
    std::jthread thread_;
};

} // namespace Quorvane::detail

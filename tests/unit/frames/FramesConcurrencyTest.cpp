// The frame plumbing under its real threads: a streaming thread dispatching and collecting, sequential
// handlers' workers, and a request thread adding, starting, stopping and removing handlers and reading the
// status record and the recording progress. Meant to run under ThreadSanitizer as well (preset "tsan").
#include "FrameTestSupport.h"
#include "frames/CameraStatusInfo.h"
#include "frames/Dispatcher.h"
#include "frames/ISequentialFrameHandler.h"

#include "LogCapture.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using frames_test::makeFrame;
using namespace std::chrono_literals;

class WorkingHandler final : public ISequentialFrameHandler {
public:
    WorkingHandler(const CameraGeometry* geometry, int32_t queueLimit, bool recording, uint32_t target,
                   std::chrono::microseconds workTime)
        : ISequentialFrameHandler(1, geometry, queueLimit, 0), recording_(recording), workTime_(workTime) {
        progress_.targetFrameCount = target;
    }
    ~WorkingHandler() override { stop(); }
    bool isRecordingHandler() const override { return recording_; }
    std::string getName() const override { return recording_ ? "Encoder" : "ImagePreview"; }
    std::atomic<uint32_t> processedCount{0};

protected:
    void onWorkerStarted() override {}
    void processFrame(const Quorvane::CQuorvaneFrame& frame) override {
        // Reads the lent descriptor and the camera's geometry as a real handler would.
        volatile uint64_t sink = frame.GetTimestamp() + getGeometry()->pixelFormat.load();
        (void)sink;
        // The handler's work takes time, so frames queue behind it.
        std::this_thread::sleep_for(workTime_);
        ++processedCount;
    }
    void onWorkerFinished() override {}
    bool acceptsFrame(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo) override {
        return frame.GetFrameId() % 7 != 0; // a rate gate
    }

private:
    const bool recording_;
    const std::chrono::microseconds workTime_;
};

TEST(FramesConcurrency, EveryFrameComesBackExactlyOnceUnderRealThreads) {
    testing_support::LogCapture log; // before any thread starts, removed after all are joined
    CameraGeometry geometry;
    geometry.width = 8;
    geometry.height = 8;
    geometry.pixelFormat = frames_test::kMono8;
    geometry.tickFrequencyHz = 1'000'000'000;

    Dispatcher dispatcher(1);
    CameraStatusInfo status;
    status.setCameraId(1);
    dispatcher.setFrameLimit(8);

    auto recorder = std::make_shared<WorkingHandler>(&geometry, 8, true, 1500, 50us);
    dispatcher.addHandler(recorder, [&status](IFrameHandler&) { status.addWriteErrors(0); });
    recorder->start();

    constexpr uint16_t kFrames = 3000;
    std::mutex returnedMutex;
    std::map<uint16_t, int> returned;
    std::atomic<bool> streamingDone{false};

    std::thread streaming([&] {
        std::vector<std::size_t> freeBuffers;
        for (std::size_t b = 0; b < 12; ++b) {
            freeBuffers.push_back(b);
        }
        std::map<uint16_t, std::size_t> bufferOf;
        uint16_t nextId = 1;
        auto collect = [&] {
            for (const auto& frame : dispatcher.collectReturnedFrames()) {
                freeBuffers.push_back(bufferOf.at(frame.GetFrameId()));
                std::lock_guard lock(returnedMutex);
                ++returned[frame.GetFrameId()];
            }
        };
        while (nextId <= kFrames) {
            collect();
            if (freeBuffers.empty()) {
                std::this_thread::sleep_for(10us); // the poll's pace
                continue;
            }
            const std::size_t buffer = freeBuffers.back();
            freeBuffers.pop_back();
            bufferOf[nextId] = buffer;
            geometry.pixelFormat.store(frames_test::kMono8);
            if (!dispatcher.dispatch(makeFrame(nextId, buffer, uint64_t{nextId} * 1000),
                                     {nextId % 50 == 0 ? 1u : 0u, true})) {
                status.addMissedFrames(1);
            }
            if (RecordingProgress* progress = dispatcher.getRecordingProgress()) {
                (void)progress->frameCount.load();
            }
            ++nextId;
            std::this_thread::sleep_for(20us); // roughly a camera's pace, so previews come and go mid-stream
        }
        // Keep collecting until the request thread has removed every handler.
        while (!streamingDone) {
            collect();
            std::this_thread::sleep_for(100us); // the poll's pace
        }
        collect();
    });

    // The request thread: previews come and go while the recording runs.
    for (int round = 0; round < 20; ++round) {
        auto preview = std::make_shared<WorkingHandler>(&geometry, 2, false, 0, 200us);
        dispatcher.addHandler(preview, {});
        preview->start();
        // The preview runs a little mid-stream before the next round.
        std::this_thread::sleep_for(2ms);
        (void)status.get();
        (void)recorder->getRecordingProgress()->frameCount.load();
        preview->stop();
        dispatcher.removeHandler(preview);
    }
    // Let the stream finish, then stop the recording and remove it.
    while (true) {
        {
            std::lock_guard lock(returnedMutex);
            if (!returned.empty() && returned.rbegin()->first == kFrames) {
                break;
            }
        }
        std::this_thread::sleep_for(1ms); // the poll's pace
    }
    recorder->stop();
    dispatcher.removeHandler(recorder);
    streamingDone = true;
    streaming.join();

    EXPECT_EQ(dispatcher.lentBufferCount(), 0u);
    EXPECT_TRUE(dispatcher.collectReturnedFrames().empty());
    ASSERT_EQ(returned.size(), kFrames);
    for (const auto& [id, count] : returned) {
        ASSERT_EQ(count, 1) << "frame " << id;
    }
    // Many frames meet the limit (the workers are slower than the stream): what counts is that they all come
    // back once and the counts stay consistent.
    EXPECT_GT(recorder->processedCount.load(), 0u);
    EXPECT_LE(recorder->getRecordingProgress()->frameCount.load(), 1501u);
    EXPECT_GT(status.get().missedFrames, 0);
    EXPECT_EQ(recorder->getRecordingProgress()->timestamps.size(),
              recorder->getRecordingProgress()->frameCount.load());
}

} // namespace

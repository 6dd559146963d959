#include "recording/RawRecordingFrameHandler.h"

#include "LogCapture.h"
#include "PollUntil.h"
#include "TempDir.h"
#include "frames/TarnException.h"
#include "recording/RecordingLayout.h"
#include "tessel/TextField.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::LogCapture;
using testing_support::TempDir;

constexpr uint32_t kMono8 = 0x01080001;
constexpr int32_t kCameraId = 7;
constexpr uint32_t kSide = 8;

// SDK-like buffers the test owns; frame descriptors point into them.
class FrameSource {
public:
    explicit FrameSource(std::size_t count) : buffers_(count, std::vector<uint8_t>(kSide * kSide)) {}

    // Buffer `index`, stamped with its index; timestamp in ticks of a 1 MHz clock (microseconds).
    Quorvane::CQuorvaneFrame frame(std::size_t index, uint64_t timestampUs, uint32_t side = kSide) {
        auto& buffer = buffers_.at(index);
        std::fill(buffer.begin(), buffer.end(), static_cast<uint8_t>(index));
        Quorvane::CQuorvaneFrame frame;
        frame.SetFrame(kMono8, side, side, buffer.data(), buffer.size());
        frame.SetTimestamp(timestampUs);
        return frame;
    }

private:
    std::vector<std::vector<uint8_t>> buffers_;
};

class RawRecordingFrameHandlerTest : public ::testing::Test {
protected:
    RawRecordingFrameHandlerTest() {
        geometry_.width = kSide;
        geometry_.height = kSide;
        geometry_.tickFrequencyHz = 1'000'000;
    }

    std::unique_ptr<RawRecordingFrameHandler> makeHandler(const std::vector<fs::path>& storagePaths,
                                                          uint32_t target, int32_t queueSize,
                                                          FileWriteType type = Standard,
                                                          int32_t firstCpu = 0) {
        tessel::CommonRecordingInfo common;
        common.framesToSave = target;
        tessel::FileSavingStartInfo saving;
        saving.writeType = type;
        for (const auto& path : storagePaths) {
            auto& field = saving.paths.emplace_back();
            GeneralUtility::CopyStringToCharArray(path.string(), field);
        }
        return std::make_unique<RawRecordingFrameHandler>(kCameraId, &geometry_, firstCpu, common, saving,
                                                          queueSize, [this](DirLinkParam param) {
                                                              links_.push_back(param);
                                                              return DirLinkRet{2, 0};
                                                          });
    }

    // Takes finished frames until `count` have come back in all (the savers write meanwhile).
    void takeBack(RawRecordingFrameHandler& handler, std::size_t count) {
        testing_support::pollUntil(
            [&] {
                if (returned_.size() < count) {
                    for (const auto& frame : handler.takeFinishedFrames()) {
                        returned_.push_back(frame.GetImage());
                    }
                }
                return returned_.size() >= count;
            },
            5s);
        ASSERT_EQ(returned_.size(), count);
    }

    std::string line(const std::string& level, const std::string& message) const {
        return fmt::format("[{}] [{}] Frame handler 'RawRecording'. {}", level, kCameraId, message);
    }

    TempDir dir_;
    LogCapture log_;
    CameraGeometry geometry_;
    FrameSource source_{64};
    std::vector<DirLinkParam> links_;
    std::vector<const void*> returned_;
};

FrameLossInfo lost(uint32_t frames) {
    return FrameLossInfo{frames, true};
}

// Two storage paths: each gets its own root, even frames go to the first and odd to the second, lost frames
// are numbered with the next frame's timestamp, and at stop both roots' groups are linked into the first
// path.
TEST_F(RawRecordingFrameHandlerTest, SpreadsFramesOverTwoRootsAndLinksThemAtStop) {
    const fs::path a = dir_.path() / "a";
    const fs::path b = dir_.path() / "b";
    const int32_t lastCpu = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())) - 1;
    auto handler = makeHandler({a, b}, 100, 18, Standard, lastCpu);
    const fs::path a0 = dir_.path() / "a-0";
    const fs::path b1 = dir_.path() / "b-1";
    EXPECT_EQ(handler->rootPaths(), (std::vector<fs::path>{a0, b1}));
    EXPECT_TRUE(fs::is_directory(a) && fs::is_directory(a0) && fs::is_directory(b1));
    EXPECT_FALSE(handler->isReady());
    handler->start();
    EXPECT_TRUE(handler->isReady());
    EXPECT_TRUE(log_.hasLine(line("debug", fmt::format("Started frame saver 0, on CPU {}", lastCpu))));
    EXPECT_TRUE(log_.hasLine(line("debug", "Started frame saver 1, on CPU 0")));
    EXPECT_TRUE(log_.hasLine(line("info", "Recording storage path 1 = " + b1.string())));

    EXPECT_TRUE(handler->handleFrame(source_.frame(0, 100), {}));
    EXPECT_TRUE(handler->handleFrame(source_.frame(1, 200), lost(0)));
    EXPECT_TRUE(handler->handleFrame(source_.frame(2, 300), {}));
    EXPECT_TRUE(handler->handleFrame(source_.frame(3, 700), lost(3))); // 3, 4, 5 lost; this is 6
    EXPECT_TRUE(handler->handleFrame(source_.frame(4, 800), {}));
    takeBack(*handler, 5);

    auto* progress = handler->getRecordingProgress();
    EXPECT_EQ(progress->frameCount.load(), 8u);
    EXPECT_EQ(progress->badFrameCount.load(), 3u);
    EXPECT_EQ(progress->directory, a);
    const std::vector<FrameTimestamp> timestamps = {{0, 100}, {1, 200}, {2, 300}, {3, 700},
                                                    {4, 700}, {5, 700}, {6, 700}, {7, 800}};
    EXPECT_EQ(progress->timestamps.copy(), timestamps);
    for (const auto& [number, root, stamp] : std::vector<std::tuple<uint32_t, fs::path, uint8_t>>{
             {0, a0, 0}, {1, b1, 1}, {2, a0, 2}, {6, a0, 3}, {7, b1, 4}}) {
        std::ifstream file(recording::rawFramePath(root, number), std::ios::binary);
        ASSERT_TRUE(file) << number;
        EXPECT_EQ(file.get(), stamp) << number;
    }
    for (const uint32_t number : {3u, 4u, 5u}) {
        EXPECT_FALSE(fs::exists(recording::rawFramePath(a0, number)));
        EXPECT_FALSE(fs::exists(recording::rawFramePath(b1, number)));
    }
    EXPECT_FALSE(fs::exists(recording::rawFramePath(b1, 0)));

    handler->stop();
    EXPECT_FALSE(handler->isReady());
    ASSERT_EQ(links_.size(), 2u);
    EXPECT_EQ(links_[0].source, recording::frameGroupDirectory(a0, 0));
    EXPECT_EQ(links_[1].source, recording::frameGroupDirectory(b1, 0));
    EXPECT_EQ(links_[0].destination, a / "0000000");
    EXPECT_EQ(links_[1].destination, a / "0000000");
    EXPECT_TRUE(fs::is_directory(a / "0000000"));
    EXPECT_TRUE(log_.hasLine(line("debug", "Linked 2 entries. Failed linking 0 entries")));
    EXPECT_TRUE(handler->takeFinishedFrames().empty());
}

// Queue 3 with two roots leaves one slot: while it is out, the next frame is dropped, counted and handed
// back, yet keeps its number and timestamp.
TEST_F(RawRecordingFrameHandlerTest, AFullSlotPoolDropsAndCountsTheFrame) {
    auto handler = makeHandler({dir_.path() / "a", dir_.path() / "b"}, 100, 3);
    handler->start();
    EXPECT_TRUE(handler->handleFrame(source_.frame(0, 10), {}));
    EXPECT_FALSE(handler->handleFrame(source_.frame(1, 20), {}));
    EXPECT_TRUE(log_.hasLine(line("warning", "Saving queue full dropping frame")));
    auto* progress = handler->getRecordingProgress();
    EXPECT_EQ(progress->badFrameCount.load(), 1u);
    EXPECT_EQ(progress->timestamps.copy(), (std::vector<FrameTimestamp>{{0, 10}, {1, 20}}));
    takeBack(*handler, 2);

    EXPECT_TRUE(handler->handleFrame(source_.frame(2, 30), {})); // the slot is free again: number 2, odd root
    takeBack(*handler, 3);
    handler->stop();
    EXPECT_TRUE(fs::exists(recording::rawFramePath(dir_.path() / "a-0", 2)));
    EXPECT_FALSE(fs::exists(recording::rawFramePath(dir_.path() / "b-1", 1)));
}

TEST_F(RawRecordingFrameHandlerTest, ReachingTheTargetMakesTheHandlerUnready) {
    auto handler = makeHandler({dir_.path() / "rec"}, 12, 16);
    handler->start();
    for (std::size_t i = 0; i < 10; ++i) {
        ASSERT_TRUE(handler->handleFrame(source_.frame(i, i), {}));
    }
    // Two of the three lost frames fit; the frame itself is handed back unsaved.
    EXPECT_TRUE(handler->handleFrame(source_.frame(10, 50), lost(3)));
    auto* progress = handler->getRecordingProgress();
    EXPECT_EQ(progress->frameCount.load(), 12u);
    EXPECT_EQ(progress->badFrameCount.load(), 2u);
    EXPECT_FALSE(handler->isReady());
    const auto timestamps = progress->timestamps.copy();
    ASSERT_EQ(timestamps.size(), 12u);
    EXPECT_EQ(timestamps[10], (FrameTimestamp{10, 50}));
    EXPECT_EQ(timestamps[11], (FrameTimestamp{11, 50}));
    // Offered anyway (the Dispatcher asks isReady first): handed straight back, not counted.
    EXPECT_TRUE(handler->handleFrame(source_.frame(11, 60), {}));
    EXPECT_EQ(progress->frameCount.load(), 12u);
    takeBack(*handler, 12);
    handler->stop();
    EXPECT_FALSE(fs::exists(recording::rawFramePath(dir_.path() / "rec", 10)));
    EXPECT_TRUE(fs::exists(recording::rawFramePath(dir_.path() / "rec", 9)));
    EXPECT_TRUE(links_.empty()); // one root: nothing to link
}

// Each saver makes its root's group folders: the one a frame needs before writing it (also after a lost-frame
// jump over groups), and the next one ahead, but none at or beyond the recording's target.
TEST_F(RawRecordingFrameHandlerTest, SaversMakeGroupFoldersAsFrameNumbersReachThem) {
    const fs::path root = dir_.path() / "rec";
    auto handler = makeHandler({root}, 3000, 8);
    handler->start();
    EXPECT_TRUE(handler->handleFrame(source_.frame(0, 0), {}));
    EXPECT_TRUE(handler->handleFrame(source_.frame(1, 1), lost(998)));  // 1..998 lost, this is 999
    EXPECT_TRUE(handler->handleFrame(source_.frame(2, 2), lost(1500))); // 1000..2499 lost, this is 2500
    takeBack(*handler, 3);
    handler->stop();
    for (const uint32_t number : {0u, 999u, 2500u}) {
        EXPECT_TRUE(fs::exists(recording::rawFramePath(root, number))) << number;
    }
    EXPECT_TRUE(fs::is_directory(root / "0001000")); // made ahead while group 0 was written
    EXPECT_FALSE(fs::exists(root / "0003000"));      // the target ends the recording inside group 2000
    EXPECT_TRUE(log_.hasLine(line("debug", "Created new capture directory: " + (root / "0002000").string())));
    EXPECT_EQ(handler->getRecordingProgress()->badFrameCount.load(), 2498u);
}

// handleFrame runs on the streaming thread under the Dispatcher's lock: a storage root that takes long to
// make a folder must hold up only its saver, never the frames being offered.
TEST_F(RawRecordingFrameHandlerTest, ASlowFolderNeverHoldsUpTheStreamingThread) {
    const fs::path root = dir_.path() / "rec";
    auto handler = makeHandler({root}, 5000, 8);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Marked on the streaming thread itself: a thread id could be reused by a saver thread started after
    // the streaming thread ended.
    static thread_local bool onStreamingThread = false;
    std::mutex makersLock;
    std::vector<bool> makers; // whether each folder was made on the streaming thread
    handler->setFolderMaker([&](const fs::path& directory) {
        {
            std::lock_guard lock(makersLock);
            makers.push_back(onStreamingThread);
        }
        released.wait();
        return fs::create_directory(directory) || fs::is_directory(directory);
    });
    handler->start();
    auto offered = std::async(std::launch::async, [&] {
        onStreamingThread = true;
        EXPECT_TRUE(handler->handleFrame(source_.frame(0, 0), {}));
        EXPECT_TRUE(handler->handleFrame(source_.frame(1, 1), lost(999))); // a new group: 1000
        EXPECT_TRUE(handler->handleFrame(source_.frame(2, 2), {}));
    });
    const bool streamingWaited = offered.wait_for(5s) != std::future_status::ready;
    release.set_value();
    offered.get();
    EXPECT_FALSE(streamingWaited) << "the streaming thread waited for a folder";
    takeBack(*handler, 3);
    handler->stop();
    for (const uint32_t number : {0u, 1000u, 1001u}) {
        EXPECT_TRUE(fs::exists(recording::rawFramePath(root, number))) << number;
    }
    std::lock_guard lock(makersLock);
    ASSERT_FALSE(makers.empty());
    for (const bool madeOnStreamingThread : makers) {
        EXPECT_FALSE(madeOnStreamingThread);
    }
}

TEST_F(RawRecordingFrameHandlerTest, DummyWriterCreatesNothing) {
    auto handler = makeHandler({}, 10, 4, Dummy);
    EXPECT_EQ(handler->rootPaths(), (std::vector<fs::path>{fs::path{}}));
    auto* progress = handler->getRecordingProgress();
    EXPECT_TRUE(progress->noFiles);
    EXPECT_EQ(progress->fileExtension, tessel::EXTENSION_NONE);
    EXPECT_TRUE(progress->directory.empty());
    handler->start();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(handler->handleFrame(source_.frame(i, i), {}));
    }
    takeBack(*handler, 3);
    handler->stop();
    EXPECT_EQ(progress->badFrameCount.load(), 0u);
    EXPECT_EQ(handler->takeMissedSaveCount(), 0u);
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(RawRecordingFrameHandlerTest, AFailedSaveIsCountedOnceWhenItsSlotComesBack) {
    auto handler = makeHandler({dir_.path() / "rec"}, 10, 4);
    handler->start();
    EXPECT_TRUE(handler->handleFrame(source_.frame(0, 0, kSide / 2), {})); // wrong size: the saver refuses it
    takeBack(*handler, 1);
    EXPECT_EQ(handler->getRecordingProgress()->badFrameCount.load(), 1u);
    EXPECT_EQ(handler->takeMissedSaveCount(), 1u);
    EXPECT_EQ(handler->takeMissedSaveCount(), 0u);
    handler->stop();
}

TEST_F(RawRecordingFrameHandlerTest, AFolderThatCannotBeMadeAbortsTheRecording) {
    const fs::path blocker = dir_.path() / "file";
    std::ofstream(blocker) << "x";
    try {
        makeHandler({blocker / "rec"}, 10, 4);
        FAIL() << "no exception";
    } catch (const TarnException& e) {
        EXPECT_EQ(e.code, tessel::FILE_IO);
        EXPECT_EQ(std::string(e.what()), fmt::format("Cannot create recording folder {}. Recording aborted",
                                                     (blocker / "rec").string()));
    }
}

// Stop runs on the request thread while the streaming thread keeps offering frames and taking finished ones:
// every offered frame still comes back exactly once, and nothing is collected from a saver being torn down.
TEST_F(RawRecordingFrameHandlerTest, StopWhileTheStreamingThreadRunsReturnsEveryFrameOnce) {
    for (int round = 0; round < 20; ++round) {
        auto handler =
            makeHandler({dir_.path() / fmt::format("p{}", round), dir_.path() / fmt::format("q{}", round)},
                        1'000'000, 10, Dummy);
        handler->start();
        std::atomic<bool> streaming{true};
        std::atomic<int> offered{0};
        std::map<const void*, int> outstanding; // streaming thread only
        std::thread streamer([&] {
            std::size_t next = 0;
            while (streaming) {
                const auto frame = source_.frame(next % 64, next);
                if (outstanding[frame.GetImage()] == 0) {
                    ++outstanding[frame.GetImage()];
                    handler->handleFrame(frame, {});
                    ++offered;
                    ++next;
                }
                for (const auto& back : handler->takeFinishedFrames()) {
                    --outstanding[back.GetImage()];
                }
            }
        });
        while (offered < 50) {
            std::this_thread::yield();
        }
        handler->stop();
        streaming = false;
        streamer.join();
        for (const auto& back : handler->takeFinishedFrames()) {
            --outstanding[back.GetImage()];
        }
        for (const auto& [buffer, count] : outstanding) {
            ASSERT_EQ(count, 0) << "round " << round;
        }
    }
}

} // namespace

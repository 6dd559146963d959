// The records that travel across the frame-handler interface and the unit conversions of
// frame pacing.
#include "FrameTestSupport.h"
#include "LogCapture.h"
#include "frames/FrameUnits.h"
#include "frames/IFrameHandler.h"

#include <gtest/gtest.h>
#include <type_traits>

namespace {

using testing_support::LogCapture;

// Stub handler whose only meaningful override is getName, returning "RawRecording" so the log test
// can match the prefix exactly; every other override returns an empty or false default.
class NamedHandler final : public IFrameHandler {
public:
    NamedHandler(int32_t cameraId, const CameraGeometry* geometry) : IFrameHandler(cameraId, geometry) {}
    void start() override {}
    void stop() override {}
    bool isReady() const override { return false; }
    bool handleFrame(const Quorvane::CQuorvaneFrame&, FrameLossInfo) override { return false; }
    FrameQueue takeFinishedFrames() override { return {}; }
    bool isRecordingHandler() const override { return false; }
    RecordingProgress* getRecordingProgress() override { return nullptr; }
    std::string getName() const override { return "RawRecording"; }
};

// lost() reports the count only when the flag is set: {4, true} gives 4, while {4, false} and a
// default record give 0. The size and copyability checks matter because handleFrame takes the
// record by value.
TEST(FrameHandlerRecords, FrameLossInfoIsEightBytesAndInvalidMeansNoLoss) {
    static_assert(sizeof(FrameLossInfo) == 8);
    static_assert(std::is_trivially_copyable_v<FrameLossInfo>);
    EXPECT_EQ((FrameLossInfo{4, true}).lost(), 4u);
    EXPECT_EQ((FrameLossInfo{4, false}).lost(), 0u);
    EXPECT_EQ(FrameLossInfo{}.lost(), 0u);
}

// A default RecordingProgress has inactive, zero counters, no directory, no timestamps, a default
// start time and no file extension; timestamps keep append order, and copy() returns them as a
// vector.
TEST(FrameHandlerRecords, RecordingProgressStartsEmpty) {
    RecordingProgress progress;
    EXPECT_FALSE(progress.active.load());
    EXPECT_FALSE(progress.noFiles);
    EXPECT_EQ(progress.targetFrameCount.load(), 0u);
    EXPECT_EQ(progress.frameCount.load(), 0u);
    EXPECT_EQ(progress.badFrameCount.load(), 0u);
    EXPECT_TRUE(progress.directory.empty());
    EXPECT_EQ(progress.timestamps.size(), 0u);
    EXPECT_EQ(progress.startTime, tessel::RecordingTimestamp{});
    EXPECT_EQ(progress.fileExtension, tessel::EXTENSION_NONE);

    progress.timestamps.append({0, 10});
    progress.timestamps.append({1, 20});
    EXPECT_EQ(progress.timestamps.copy(), (std::vector<FrameTimestamp>{{0, 10}, {1, 20}}));
}

// Each log line is built as "[level] [cameraId] Frame handler '<name>'. " followed by the
// formatted message; spdlog's err level prints as "error", and log works on a const handler.
TEST(FrameHandlerRecords, LogLinesCarryCameraIdAndHandlerName) {
    LogCapture log;
    CameraGeometry geometry;
    const NamedHandler handler(12, &geometry);
    EXPECT_EQ(handler.getCameraId(), 12);
    EXPECT_EQ(handler.getGeometry(), &geometry);
    handler.log(spdlog::level::info, "Configuring frame savers with queue size {}", 8);
    handler.log(spdlog::level::err, "plain text");
    EXPECT_TRUE(
        log.hasLine("[info] [12] Frame handler 'RawRecording'. Configuring frame savers with queue size 8"));
    EXPECT_TRUE(log.hasLine("[error] [12] Frame handler 'RawRecording'. plain text"));
}

// frameBufferKey uses the image address until a buffer handle is set, then the handle's address.
TEST(FrameHandlerRecords, BufferKeyIsTheHandleOrElseTheImageAddress) {
    auto frame = frames_test::makeFrame(1, 3);
    EXPECT_EQ(frameBufferKey(frame), reinterpret_cast<uint64_t>(frame.GetImage()));
    auto copy = frame;
    copy.SetFrameId(2);
    // The copy differs only in its frame id, so both descriptors still name the same buffer.
    EXPECT_EQ(frameBufferKey(copy), frameBufferKey(frame)) << "descriptors of one buffer share the key";
    int handle = 0;
    frame.SetBufferHandle(&handle, ZYT_BUFFER_FOREIGN);
    EXPECT_EQ(frameBufferKey(frame), reinterpret_cast<uint64_t>(&handle));
    // The GPU ring replaces the image address; the key stays the SDK buffer's handle.
    frame.SetImage(nullptr, 0);
    EXPECT_EQ(frameBufferKey(frame), reinterpret_cast<uint64_t>(&handle));
}

TEST(FrameUnits, TicksToMicroseconds) {
    // The frequency is divided down to ticks per microsecond first: at 1 GHz that is 1000, so
    // 5,000,000 ticks give 5000 µs; at 999,999 Hz or 0 Hz it is 0, and the result is 0 rather than
    // a division by zero.
    EXPECT_EQ(ticksToMicroseconds(5'000'000, 1'000'000'000), 5000u);
    EXPECT_EQ(ticksToMicroseconds(5'000'000, 999'999), 0u);
    EXPECT_EQ(ticksToMicroseconds(5'000'000, 0), 0u);
    EXPECT_EQ(ticksToMicroseconds(5'000'000, 1'000'000), 5'000'000u);
    // Integer division of the frequency first: 1.5 MHz counts as 1 tick per microsecond.
    EXPECT_EQ(ticksToMicroseconds(3'000'000, 1'500'000), 3'000'000u);
    // The conversion is constexpr, so it can be checked at compile time.
    static_assert(ticksToMicroseconds(125'000'000, 125'000'000) == 1'000'000);
}

TEST(FrameUnits, BytesToMegabytes) {
    // Whole mebibytes, floored: 1,048,575 bytes is 0, 2^20 bytes is 1, and 8 << 30 bytes is 8192.
    EXPECT_EQ(bytesToMegabytes(0), 0u);
    EXPECT_EQ(bytesToMegabytes(1'048'575), 0u);
    EXPECT_EQ(bytesToMegabytes(1'048'576), 1u);
    EXPECT_EQ(bytesToMegabytes(8ull << 30), 8192u);
}

} // namespace

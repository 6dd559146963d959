// The live preview on its own: the rate gate on an injected clock, previews sent to a UDP receiver on
// 127.0.0.1, the preview handler's queue rule, and the GPU decimator on the emulated device against the CPU
// decimator.

#include "PollUntil.h"
#include "files/FrameFiles.h"
#include "frames/TarnException.h"
#include "media/CudaBuffer.h"
#include "media/GpuThumbnailDecimator.h"
#include "media/ImagePreviewFrameHandler.h"
#include "media/ImagePreviewProcessor.h"
#include "media/ThumbnailDecimator.h"
#include "platform/gpu/DeviceServices.h"
#include "tessel/ImagePacketReceiver.h"
#include "tessel/Protocol.h"

#include <Quorvane/ZytTypes.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <latch>
#include <random>
#include <vector>

using namespace std::chrono_literals;
using tessel::UdpImageReceiver;

namespace {

// maxBytes is sized for a 64 x 32 RGB12 frame, so every decimated 64 x 32 preview in these tests
// fits the packets. The peer is loopback on the given port.
ImagePreviewSettings settingsFor(uint16_t port, int32_t maxFps, int32_t exponent = 0) {
    ImagePreviewSettings settings;
    settings.maxFps = maxFps;
    settings.exponent = exponent;
    settings.maxBytes = GeneralUtility::FrameSizeInBytes(64, 32, GVSP_PIX_RGB12_PACKED);
    settings.peerAddress = "127.0.0.1";
    settings.port = port;
    return settings;
}

// Each byte is the low 8 bits of one mt19937 draw, so the same seed always gives the same image.
std::vector<uint8_t> randomBytes(std::size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

// A clock the test moves by hand, in microseconds.
struct ManualClock {
    // The time is held in a shared_ptr, so the lambda the processor keeps reads the value the test
    // changes later. It starts at 5 s so construction is not at time zero. The clock reports
    // nanoseconds: microseconds × 1000.
    std::shared_ptr<int64_t> nowUs = std::make_shared<int64_t>(5'000'000);
    ImagePreviewProcessor::Clock clock() const {
        return [now = nowUs] { return *now * 1000; };
    }
};

// The period is 1,000,000 / maxFps microseconds, truncated. A frame is due once the time since
// construction reaches the next multiple of the period not yet used. At 10 fps, 120000 is due
// (past 100000) but 190000 is not, because the next slot is 200000, not 220000. At 59 fps the
// period is 16949 us. A rate at or above cameraFps, or with a period of 0 us, passes every frame.
// A cameraFps of 0 is the default.
TEST(ImagePreviewRateGate, PreviewsFallOnMultiplesOfThePeriodFromConstruction) {
    struct Case {
        int32_t maxFps;
        std::vector<std::pair<int64_t, bool>> arrivals; // microseconds since construction, due?
        uint32_t cameraFps = 0;
    };
    const std::vector<std::pair<int64_t, bool>> everyFrame = {
        {0, true}, {1, true}, {1, true}, {16'666, true}};
    const Case cases[] = {
        // At or above the camera's own rate, or with a period below a microsecond: every frame.
        {60, everyFrame, 60},
        {100, everyFrame, 60},
        {1'000'001, everyFrame},
        {2'000'000'000, everyFrame, 60},
        {59, {{0, true}, {16'666, false}, {16'949, true}}, 60},
        {10, {{0, true}, {30'000, false}, {120'000, true}, {190'000, false}, {200'000, true}}},
        // One a second, the first at once; a late frame does not push the next one back.
        {1, {{0, true}, {999'999, false}, {1'500'000, true}, {1'999'999, false}, {2'000'000, true}}},
        // 1000000 / 3 truncated: 333333 us.
        {3, {{0, true}, {333'332, false}, {333'333, true}, {666'665, false}, {666'666, true}}},
    };
    for (const Case& c : cases) {
        ManualClock time;
        // Arrivals are given relative to construction, so the 5 s start offset cancels out.
        const int64_t start = *time.nowUs;
        auto settings = settingsFor(9, c.maxFps);
        settings.cameraFps = c.cameraFps;
        // Only isPreviewDue is exercised, so nothing is ever sent to port 9.
        ImagePreviewProcessor processor(64, 32, settings, time.clock());
        for (const auto& [at, due] : c.arrivals) {
            *time.nowUs = start + at;
            EXPECT_EQ(processor.isPreviewDue(), due) << c.maxFps << " fps at " << at << " us";
        }
    }
}

// The frame is set up over the test's vector by pointer and size, so the vector must outlive every
// use of the frame.
Quorvane::CQuorvaneFrame frameOver(std::vector<uint8_t>& image, uint32_t format, uint32_t width,
                                   uint32_t height, uint16_t frameId) {
    Quorvane::CQuorvaneFrame frame;
    frame.SetFrame(format, width, height, image.data(), image.size());
    frame.SetImageSize(image.size());
    frame.SetFrameId(frameId);
    return frame;
}

// Exponent 1 halves each side: 64 x 32 Mono8 becomes 32 x 16. The expected pixels come from the
// CPU decimator with the same exponent. Session is always 1, sequence counts 0, 1, 2, and only the
// second preview carries the overlay.
TEST(ImagePreviewProcessor, SendsDecimatedPreviewsWithSessionOneAndRunningSequence) {
    UdpImageReceiver receiver;
    ImagePreviewProcessor processor(64, 32, settingsFor(receiver.port(), 10, 1));
    auto image = randomBytes(64 * 32, 7);
    ThumbnailDecimator cpu(64, 32);
    const ThumbnailImageInfo expected = cpu.decimate(image.data(), {32, 64, GVSP_PIX_MONO8}, 1);
    const std::vector<uint8_t> expectedPixels(cpu.getBuffer(), cpu.getBuffer() + expected.byteSize());

    THUMBNAIL_OVERLAY boxes{};
    std::strcpy(boxes.entries[0].label, "person");
    boxes.entries[0].boxWidth = 12;
    boxes.count = 1;
    // sendPreview is called directly, not through the rate gate, so all three sends go out with no
    // clock movement. Each datagram is awaited before the next send, which checks their order.
    for (int32_t i = 0; i < 3; ++i) {
        auto frame = frameOver(image, GVSP_PIX_MONO8, 64, 32, static_cast<uint16_t>(100 + i));
        ASSERT_EQ(processor.sendPreview(frame, i == 1 ? &boxes : nullptr), tessel::SUCCESS);
        const auto received = receiver.waitImage(5s);
        ASSERT_TRUE(received) << i;
        EXPECT_EQ(received->header.sessionId, 1);
        EXPECT_EQ(received->header.sequenceId, i);
        EXPECT_EQ(received->header.frameId, 100 + i);
        EXPECT_EQ(received->header.decimation, 1);
        EXPECT_EQ(received->header.width, 32u);
        EXPECT_EQ(received->header.height, 16u);
        EXPECT_EQ(received->header.pixelFormat, GVSP_PIX_MONO8);
        EXPECT_EQ(received->header.timestamp, 0u);
        EXPECT_EQ(received->header.elapsedMs, 0u);
        EXPECT_EQ(received->header.overlay.count, i == 1 ? 1u : 0u);
        if (i == 1) {
            EXPECT_STREQ(received->header.overlay.entries[0].label, "person");
            EXPECT_EQ(received->header.overlay.entries[0].boxWidth, 12);
        }
        EXPECT_EQ(received->pixels, expectedPixels);
    }
}

TEST(ImagePreviewProcessor, SequenceAdvancesWhenASendFails) {
    UdpImageReceiver receiver;
    ImagePreviewProcessor processor(64, 32, settingsFor(receiver.port(), 10));
    auto image = randomBytes(64 * 32, 3);
    auto frame = frameOver(image, GVSP_PIX_MONO8, 64, 32, 1);
    ASSERT_EQ(processor.sendPreview(frame, nullptr), tessel::SUCCESS);
    ASSERT_TRUE(receiver.waitImage(5s));
    // A decimation failure throws before anything is counted; a frame too large for the packets is refused
    // by the fill. Neither is a send failure, so break the send itself: the packet fits but the datagram
    // cannot leave a socket whose destination port is 0.
    ImagePreviewProcessor toNowhere(64, 32, settingsFor(0, 10));
    EXPECT_NE(toNowhere.sendPreview(frame, nullptr), tessel::SUCCESS);
    // The failed send still used sequence 0, so the counter moved to 1.
    EXPECT_EQ(toNowhere.sequence(), 1);
}

// The SDK RGB24 code is not a format the decimator takes. It throws before any datagram is built,
// so the receiver gets nothing within 200 ms.
TEST(ImagePreviewProcessor, UnsupportedFormatThrowsAndSendsNothing) {
    UdpImageReceiver receiver;
    ImagePreviewProcessor processor(64, 32, settingsFor(receiver.port(), 10));
    auto image = randomBytes(64 * 32 * 3, 1);
    auto frame = frameOver(image, ZYT_PIX_RGB24, 64, 32, 1);
    EXPECT_THROW(processor.sendPreview(frame, nullptr), ThumbnailException);
    EXPECT_TRUE(receiver.nothingArrives(200ms));
}

// Every descriptor the process may still open is taken away for the life of the object.
class NoFreeDescriptors {
public:
    NoFreeDescriptors() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &none);
    }
    ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

// Both failures carry the same text, but the code differs: CREATE when no socket can be opened,
// and INVALID when the peer is not an IP address.
TEST(ImagePreviewProcessor, SocketThatCannotBeOpenedThrowsTarnException) {
    struct Case {
        const char* address;
        bool noDescriptors;
        int32_t code;
    };
    const Case cases[] = {
        {"127.0.0.1", true, tessel::CREATE},
        {"camera-pc", false, tessel::INVALID}, // never resolved as a name
    };
    for (const Case& c : cases) {
        auto settings = settingsFor(5000, 10);
        settings.peerAddress = c.address;
        try {
            // The limit lives inside the try, so unwinding from the throwing constructor restores
            // the descriptors before the catch body runs.
            std::optional<NoFreeDescriptors> limit;
            if (c.noDescriptors) {
                limit.emplace();
            }
            ImagePreviewProcessor processor(64, 32, settings);
            ADD_FAILURE() << c.address;
        } catch (const TarnException& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string(
                          "Failed to create an UDP connection for sending images to the network. Peer IP ") +
                          c.address + "; Port: 5000");
            EXPECT_EQ(e.code, c.code);
        }
    }
}

// The first callback blocks until the latch is released. The second frame waits in the queue, and
// a third offered meanwhile is not queued: it comes straight back through takeFinishedFrames while
// handleFrame still returns true. After release and stop, two callbacks have run and the first two
// frames are handed back.
TEST(ImagePreviewFrameHandler, AFrameOfferedWhileOneWaitsIsHandedBackAtOnce) {
    CameraGeometry geometry;
    std::latch release(1);
    std::atomic<int> calls{0};
    ImagePreviewFrameHandler handler(
        7, &geometry, -1, 0,
        [&](IFrameHandler* source, const Quorvane::CQuorvaneFrame&, const THUMBNAIL_OVERLAY* overlay) {
            EXPECT_NE(source, nullptr);
            EXPECT_EQ(overlay, nullptr);
            if (calls.fetch_add(1) == 0) {
                release.wait();
            }
        });
    EXPECT_EQ(handler.getName(), "ImagePreview");
    EXPECT_EQ(handler.getRecordingProgress(), nullptr);
    handler.start();
    std::vector<uint8_t> image(16);
    Quorvane::CQuorvaneFrame frames[3];
    for (uint16_t i = 0; i < 3; ++i) {
        // Every frame points one byte further into the same buffer. They are told apart by frame
        // id.
        frames[i].SetFrame(GVSP_PIX_MONO8, 4, 4, image.data() + i, 1);
        frames[i].SetFrameId(static_cast<uint16_t>(i + 1));
    }
    ASSERT_TRUE(handler.handleFrame(frames[0], {}));
    // The worker takes the first frame and stays in the callback; the second waits in the queue.
    testing_support::pollUntil([&] { return calls.load() != 0; }, 5s);
    ASSERT_EQ(calls.load(), 1);
    ASSERT_TRUE(handler.handleFrame(frames[1], {}));
    EXPECT_TRUE(handler.handleFrame(frames[2], {})); // refused by the gate, not a full queue
    auto back = handler.takeFinishedFrames();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.front().GetFrameId(), 3);
    release.count_down();
    handler.stop();
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(handler.takeFinishedFrames().size(), 2u);
}

// --- GPU decimation on the emulated device ---

struct SourceFormatCase {
    uint32_t code;
    const char* name;
};
// Every source format under test, with the GVSP and SDK codes of the same layout listed
// separately.
constexpr SourceFormatCase kSourceFormats[] = {
    {GVSP_PIX_MONO8, "Mono8"},
    {ZYT_PIX_MONO8, "SDK Mono8"},
    {GVSP_PIX_MONO10, "Mono10"},
    {GVSP_PIX_MONO12, "Mono12"},
    {ZYT_PIX_MONO16, "SDK Mono16"},
    {GVSP_PIX_MONO10_PACKED, "Mono10Packed"},
    {GVSP_PIX_MONO12_PACKED, "Mono12Packed"},
    {GVSP_PIX_BAYGR8, "BayerGR8"},
    {GVSP_PIX_BAYRG8, "BayerRG8"},
    {GVSP_PIX_BAYGB8, "BayerGB8"},
    {GVSP_PIX_BAYBG8, "BayerBG8"},
    {ZYT_PIX_BAYGR8, "SDK BayerGR8"},
    {ZYT_PIX_BAYRG8, "SDK BayerRG8"},
    {ZYT_PIX_BAYGB8, "SDK BayerGB8"},
    {GVSP_PIX_BAYGR10, "BayerGR10"},
    {GVSP_PIX_BAYRG10, "BayerRG10"},
    {GVSP_PIX_BAYGB10, "BayerGB10"},
    {GVSP_PIX_BAYBG10, "BayerBG10"},
    {GVSP_PIX_BAYGR12, "BayerGR12"},
    {GVSP_PIX_BAYRG12, "BayerRG12"},
    {GVSP_PIX_BAYGB12, "BayerGB12"},
    {GVSP_PIX_BAYBG12, "BayerBG12"},
    {GVSP_PIX_BAYGR10_PACKED, "BayerGR10Packed"},
    {GVSP_PIX_BAYRG10_PACKED, "BayerRG10Packed"},
    {GVSP_PIX_BAYGB10_PACKED, "BayerGB10Packed"},
    {GVSP_PIX_BAYBG10_PACKED, "BayerBG10Packed"},
    {GVSP_PIX_BAYGR12_PACKED, "BayerGR12Packed"},
    {GVSP_PIX_BAYRG12_PACKED, "BayerRG12Packed"},
    {GVSP_PIX_BAYGB12_PACKED, "BayerGB12Packed"},
    {GVSP_PIX_BAYBG12_PACKED, "BayerBG12Packed"},
    {ZYT_PIX_BAYGR16, "SDK BayerGR16"},
    {ZYT_PIX_BAYRG16, "SDK BayerRG16"},
    {ZYT_PIX_BAYGB16, "SDK BayerGB16"},
    {GVSP_PIX_RGB8_PACKED, "RGB8"},
    {GVSP_PIX_BGR8_PACKED, "BGR8"},
    {GVSP_PIX_YUV444_PACKED, "YUV444"},
    {GVSP_PIX_RGB10_PACKED, "RGB10"},
    {GVSP_PIX_BGR10_PACKED, "BGR10"},
    {GVSP_PIX_RGB12_PACKED, "RGB12"},
    {GVSP_PIX_BGR12_PACKED, "BGR12"},
    {GVSP_PIX_YUV411_PACKED, "YUV411"},
    {GVSP_PIX_YUV422_PACKED, "YUV422"},
};

// The source image in "device" memory (host memory on the emulated device).
std::shared_ptr<uint8_t> onDevice(const std::vector<uint8_t>& bytes) {
    // The copy's result is not checked. A failure would show up later as a pixel mismatch.
    auto buffer = allocateCudaBuffer(bytes.size());
    platform::gpu::deviceServices().copy(buffer.get(), bytes.data(), bytes.size(),
                                         platform::gpu::CopyKind::HostToDevice);
    return buffer;
}

// The GPU keeps pixel pairs of packed mono images where the CPU keeps single pixels: at e >= 1, pixels
// c x k and c x k + 1 (c = 2^(e+1)) of every 2^e-th row, each the top byte of its 3-byte group.
std::vector<uint8_t> packedMonoPairs(const std::vector<uint8_t>& src, uint32_t width, uint32_t height,
                                     int32_t e) {
    const uint32_t s = 1u << e;
    const uint32_t c = 2u << e;
    const uint32_t outWidth = (width + s - 1) / s;
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < height; y += s) {
        for (uint32_t k = 0; 2 * k + 1 < outWidth; ++k) {
            const uint64_t group = (uint64_t{y} * width + c * k) / 2 * 3;
            out.push_back(src[group]);
            out.push_back(src[group + 2]);
        }
    }
    return out;
}

// For every format and exponents 0 to 2, the GPU must report the same output info as the CPU and
// the same pixels. The only exception is packed mono at e ≥ 1, where packedMonoPairs gives the
// expected bytes. Each format's source is seeded by its own code.
TEST(GpuThumbnailDecimator, MatchesTheCpuDecimatorForEveryFormatAndExponent) {
    ASSERT_TRUE(platform::gpu::gpuEmulationRequested());
    constexpr uint32_t kWidth = 64, kHeight = 32;
    ThumbnailDecimator cpu(kWidth, kHeight);
    ThumbnailDecimatorCuda gpu(0, kWidth, kHeight);
    for (const auto& format : kSourceFormats) {
        const ThumbnailImageInfo info{kHeight, kWidth, format.code};
        const auto source = randomBytes(info.byteSize(), format.code);
        const auto device = onDevice(source);
        for (int32_t e = 0; e <= 2; ++e) {
            const ThumbnailImageInfo cpuInfo = cpu.decimate(source.data(), info, e);
            const ThumbnailImageInfo gpuInfo = gpu.decimate(device.get(), info, e);
            ASSERT_EQ(gpuInfo, cpuInfo) << format.name << " e=" << e;
            const std::vector<uint8_t> got(gpu.getBuffer(), gpu.getBuffer() + gpuInfo.byteSize());
            const bool pairs =
                e >= 1 && (format.code == GVSP_PIX_MONO10_PACKED || format.code == GVSP_PIX_MONO12_PACKED);
            const std::vector<uint8_t> expected =
                pairs ? packedMonoPairs(source, kWidth, kHeight, e)
                      : std::vector<uint8_t>(cpu.getBuffer(), cpu.getBuffer() + cpuInfo.byteSize());
            EXPECT_EQ(got, expected) << format.name << " e=" << e;
        }
    }
}

// A full-size 4096 x 3000 BayerRG12 frame at e = 1 gives 2048 x 1500 BayerRG8. Comparing all of
// its bytes with the CPU result shows that no output row is left unwritten.
TEST(GpuThumbnailDecimator, BayerRG12AtExponentOneWritesEveryRow) {
    constexpr uint32_t kWidth = 4096, kHeight = 3000;
    const ThumbnailImageInfo info{kHeight, kWidth, GVSP_PIX_BAYRG12};
    const auto source = randomBytes(info.byteSize(), 12);
    const auto device = onDevice(source);
    ThumbnailDecimatorCuda gpu(0, kWidth, kHeight);
    ThumbnailDecimator cpu(kWidth, kHeight);
    const auto result = gpu.decimate(device.get(), info, 1);
    EXPECT_EQ(result, (ThumbnailImageInfo{1500, 2048, GVSP_PIX_BAYRG8}));
    cpu.decimate(source.data(), info, 1);
    EXPECT_EQ(std::memcmp(gpu.getBuffer(), cpu.getBuffer(), result.byteSize()), 0);
}

// An unsupported format is reported with its code in decimal. An unknown device id gives a fixed
// prefix followed by the device's own error text, so only the prefix is compared.
TEST(GpuThumbnailDecimator, FailuresGiveTheirTexts) {
    ThumbnailDecimatorCuda gpu(0, 64, 32);
    std::vector<uint8_t> image(64 * 32 * 3);
    EXPECT_THROW(
        {
            try {
                gpu.decimate(image.data(), {32, 64, ZYT_PIX_RGB24}, 0);
            } catch (const ThumbnailException& e) {
                EXPECT_STREQ(e.what(), "Unsupported pixel format 587759621");
                throw;
            }
        },
        ThumbnailException);

    try {
        ThumbnailDecimatorCuda other(3, 64, 32);
        ADD_FAILURE() << "device 3 does not exist";
    } catch (const ThumbnailException& e) {
        EXPECT_EQ(
            std::string(e.what()).rfind("Failed to set cuda device id 3 for ThumbnailDecimatorCuda. ", 0), 0u)
            << e.what();
    }
}

// Each case asks for 65536 blocks in y, one over the limit. The launch error is reported with the
// kernel's name and the device text, and then cleared.
TEST(GpuThumbnailDecimator, ALaunchTheDeviceRefusesGivesTheKernelAndTheErrorText) {
    // One thumbnail row per thread row and 32 rows a block: these heights need more blocks than a grid may
    // hold in y (65535).
    struct Case {
        uint32_t format;
        uint32_t width;
        uint32_t height;
        const char* kernel;
    };
    const Case cases[] = {
        {GVSP_PIX_MONO8, 1, 65535u * 32 + 1, "decimateAndConvertGroup_kernel"},
        {GVSP_PIX_BAYRG8, 2, (65535u * 32 + 1) * 2, "decimateAndConvertBayer_kernel"},
    };
    auto& devices = platform::gpu::deviceServices();
    // The error text is taken from the device services, so the expected message matches whatever
    // the emulated device says for this error.
    const std::string errorText = devices.errorText(platform::gpu::GpuError::InvalidConfiguration);
    for (const Case& c : cases) {
        const ThumbnailImageInfo info{c.height, c.width, c.format};
        ThumbnailDecimatorCuda gpu(0, c.width, c.height);
        // The buffer is never filled. The launch is refused before any pixel is read.
        const auto device = allocateCudaBuffer(info.byteSize());
        try {
            gpu.decimate(device.get(), info, 0);
            ADD_FAILURE() << c.kernel;
        } catch (const ThumbnailException& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Failed to launch ") + c.kernel + " (error code: '" + errorText + "')");
        }
        EXPECT_EQ(devices.peekAtLastError(), platform::gpu::GpuError::Success)
            << "reported, not left pending";
    }
}

// Each case cuts one side of 64 x 32 by one or two pixels: an odd height for BayerRG8, an odd
// width for BayerRG12, Mono12Packed and YUV422, and width 62 for YUV411. Each must throw instead
// of launching a kernel.
TEST(GpuThumbnailDecimator, RefusesSidesTheKernelsWouldReadPast) {
    ThumbnailDecimatorCuda gpu(0, 64, 32);
    std::vector<uint8_t> image(64 * 32 * 2);
    const auto device = onDevice(image);
    const ThumbnailImageInfo cases[] = {
        {31, 64, GVSP_PIX_BAYRG8},        {32, 63, GVSP_PIX_BAYRG12},       {32, 63, GVSP_PIX_MONO12_PACKED},
        {32, 62, GVSP_PIX_YUV411_PACKED}, {32, 63, GVSP_PIX_YUV422_PACKED},
    };
    for (const auto& info : cases) {
        EXPECT_THROW(gpu.decimate(device.get(), info, 0), ThumbnailException) << info.pixelFormat;
    }
}

} // namespace

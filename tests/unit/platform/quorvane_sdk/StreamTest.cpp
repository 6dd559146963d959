#include "SimTestSupport.h"
#include "SimulatedPattern.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace sim_test;
using Quorvane::CQuorvaneCamera;
using Quorvane::CQuorvaneFrame;

class Stream : public SimRigTest {};

TEST_F(Stream, FramesArriveAtTheConfiguredRateWithTickTimestampsAndConsecutiveIds) {
    // More buffers than frames read: a reader held up by a busy machine finds its frames waiting, and the
    // camera never lacks a buffer to land one in (a frame due without one is lost with its id).
    constexpr size_t kFrames = 100;
    StreamingCamera cam(kMono, kFrames + 28);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetUInt32(&cam.camera, "FrameRate", 200), ZYT_SUCCESS);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(cam.start(), ZYT_SUCCESS);

    CQuorvaneFrame frame;
    std::vector<uint16_t> ids;
    std::vector<uint64_t> timestamps;
    while (ids.size() < kFrames) {
        ASSERT_EQ(cam.next(frame), ZYT_SUCCESS);
        ids.push_back(frame.GetFrameId());
        timestamps.push_back(frame.GetTimestamp());
        ASSERT_TRUE(cam.lastStampValid);
        EXPECT_EQ(cam.lastStamp.serial, kMono);
        EXPECT_EQ(cam.lastStamp.frameId, frame.GetFrameId());
        EXPECT_EQ(cam.lastStamp.timestamp, frame.GetTimestamp());
    }
    // No frame comes before it is due: the last of 100 at 200 a second only after 99 periods. Lateness is
    // the machine's, and the timestamps below tell the rate exactly.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(495));
    EXPECT_EQ(quorvane_sim::streamStats(kMono).framesWithoutBuffer, 0u);
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i], i + 1);
        if (i > 0) {
            EXPECT_EQ(timestamps[i] - timestamps[i - 1], 5000000u) << "1 GHz ticks at 200 frames a second";
        }
    }
    EXPECT_EQ(frame.GetPixelType(), GVSP_PIX_MONO8);
    EXPECT_EQ(frame.GetWidth(), 256u);
    EXPECT_EQ(frame.GetHeight(), 128u);
    EXPECT_EQ(frame.GetImageSize(), 256u * 128);
    EXPECT_EQ(frame.GetBufferKind(), ZYT_BUFFER_STREAM);
}

// A producer held up (a starved thread, a stopped process) must neither leave the camera's time grid (a PTP
// host then finds every later frame off its grid) nor stretch it (a take would show a lower rate): the frames
// due meanwhile come late, each with its own id and timestamp, in the buffers the host had queued, and those
// that find none are lost with their ids, as a real camera's would be.
TEST_F(Stream, FramesDueWhileTheProducerIsHeldUpLandLateInTheQueuedBuffersOnTheirGrid) {
    // 2048 buffers hold ten seconds of frames: a hold-up that a loaded machine stretches loses none.
    StreamingCamera cam(kMono, 2048);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetUInt32(&cam.camera, "FrameRate", 200), ZYT_SUCCESS);
    ASSERT_EQ(cam.start(), ZYT_SUCCESS);
    CQuorvaneFrame frame;
    ASSERT_EQ(cam.next(frame), ZYT_SUCCESS);
    uint16_t previousId = frame.GetFrameId();
    uint64_t previousTimestamp = frame.GetTimestamp();
    auto previousArrival = std::chrono::steady_clock::now();
    auto longestWait = std::chrono::steady_clock::duration::zero();
    quorvane_sim::stallProducer(kMono, 1500);

    // Frames due during the hold-up and after it: all of them, one period apart.
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(cam.next(frame, 30000), ZYT_SUCCESS);
        const auto arrival = std::chrono::steady_clock::now();
        longestWait = std::max(longestWait, arrival - previousArrival);
        EXPECT_EQ(frame.GetFrameId(), static_cast<uint16_t>(previousId + 1));
        EXPECT_EQ(frame.GetTimestamp() - previousTimestamp, 5000000u) << "1 GHz ticks at 200 frames a second";
        previousId = frame.GetFrameId();
        previousTimestamp = frame.GetTimestamp();
        previousArrival = arrival;
    }
    // The hold-up happened: a reader late with the frames queued before it sees a shorter wait, not by half
    // a second.
    EXPECT_GE(longestWait, std::chrono::seconds(1));
    EXPECT_EQ(quorvane_sim::streamStats(kMono).framesWithoutBuffer, 0u);
}

TEST_F(Stream, FramesDueWhileTheProducerIsHeldUpFindingNoBufferAreLostWithTheirIds) {
    // One buffer: queued while the reader waits through the hold-up, it takes the first frame due, and every
    // other frame due by then finds none.
    StreamingCamera cam(kMono, 1);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetUInt32(&cam.camera, "FrameRate", 200), ZYT_SUCCESS);
    ASSERT_EQ(cam.start(), ZYT_SUCCESS);
    CQuorvaneFrame frame;
    ASSERT_EQ(cam.next(frame), ZYT_SUCCESS);
    quorvane_sim::stallProducer(kMono, 1500);

    uint16_t previousId = frame.GetFrameId();
    uint64_t previousTimestamp = frame.GetTimestamp();
    uint64_t lostIds = 0;
    uint32_t longestGap = 0;
    const auto account = [&] {
        const uint32_t step = static_cast<uint16_t>(frame.GetFrameId() - previousId);
        EXPECT_EQ(frame.GetTimestamp() - previousTimestamp, uint64_t{step} * 5000000u)
            << "ids count periods of 1 GHz ticks at 200 frames a second";
        lostIds += step - 1;
        longestGap = std::max(longestGap, step - 1);
        previousId = frame.GetFrameId();
        previousTimestamp = frame.GetTimestamp();
    };
    // A second and a half passed: some 300 frames due, one of them landed.
    for (int i = 0; i < 2000 && longestGap < 250; ++i) {
        ASSERT_EQ(cam.next(frame, 30000), ZYT_SUCCESS);
        account();
    }
    EXPECT_GE(longestGap, 250u);
    ASSERT_EQ(cam.stop(), ZYT_SUCCESS);
    while (cam.next(frame, 100) == ZYT_SUCCESS) {
        account();
    }
    // Every id missing is counted. With one buffer a frame can also be lost after the last one delivered,
    // where no later id shows the gap: the count may run ahead of the gaps seen, never behind.
    EXPECT_GE(quorvane_sim::streamStats(kMono).framesWithoutBuffer, lostIds);
}

TEST_F(Stream, TheDeliveredSizeIsThePayloadOfTheCurrentFormat) {
    StreamingCamera cam(kColour, 4);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetUInt32(&cam.camera, "FrameRate", 1000), ZYT_SUCCESS);
    const std::pair<const char*, uint64_t> cases[] = {{"BayerRG8", 128 * 64},
                                                      {"BayerRG12", 128 * 64 * 2},
                                                      {"BayerRG12Packed", 128 * 64 * 3 / 2},
                                                      {"YUV422Packed", 128 * 64 * 2},
                                                      {"RGB8Packed", 128 * 64 * 3}};
    for (const auto& [format, bytes] : cases) {
        ASSERT_EQ(ZYT_CameraSetEnumString(&cam.camera, "PixelFormat", format), ZYT_SUCCESS);
        uint32_t payload = 0;
        ASSERT_EQ(ZYT_CameraGetUInt32(&cam.camera, "PayloadSize", &payload), ZYT_SUCCESS);
        ASSERT_EQ(cam.start(), ZYT_SUCCESS);
        CQuorvaneFrame frame;
        ASSERT_EQ(cam.next(frame), ZYT_SUCCESS) << format;
        EXPECT_EQ(frame.GetImageSize(), bytes) << format;
        EXPECT_EQ(frame.GetImageSize(), payload) << format;
        ASSERT_EQ(cam.stop(), ZYT_SUCCESS);
        while (cam.next(frame, 20) == ZYT_SUCCESS) {
        }
    }
}

TEST_F(Stream, FrameIdsWrapFrom65535ToOneAndFollowInjectedGapsAndResets) {
    // Each frame on a software trigger: a free-running camera loses frames (and their ids) whenever a busy
    // machine holds the reader up longer than its buffers last, which is not what this test is about.
    StreamingCamera cam(kMono, 8);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetEnumString(&cam.camera, "TriggerMode", "On"), ZYT_SUCCESS);
    auto idsOf = [&](int count) {
        std::vector<uint16_t> ids;
        CQuorvaneFrame frame;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(ZYT_CameraExecuteCommand(&cam.camera, "TriggerSoftware"), ZYT_SUCCESS);
            EXPECT_EQ(cam.next(frame), ZYT_SUCCESS);
            ids.push_back(frame.GetFrameId());
        }
        return ids;
    };

    quorvane_sim::setNextFrameId(kMono, 65534);
    ASSERT_EQ(cam.start(), ZYT_SUCCESS);
    EXPECT_EQ(idsOf(4), (std::vector<uint16_t>{65534, 65535, 1, 2}));
    ASSERT_EQ(cam.stop(), ZYT_SUCCESS);

    // Each start counts from 1; three ids lost on the way leave a gap.
    quorvane_sim::skipFrameIds(kMono, 3);
    ASSERT_EQ(cam.start(), ZYT_SUCCESS);
    EXPECT_EQ(idsOf(3), (std::vector<uint16_t>{4, 5, 6}));

    // A reset while streaming: the next frame is 1 again.
    quorvane_sim::resetFrameIds(kMono);
    EXPECT_EQ(idsOf(2), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(quorvane_sim::streamStats(kMono).framesWithoutBuffer, 0u);
}

TEST_F(Stream, AFrameDueWithoutAQueuedBufferIsLostAndTakesItsIdWithIt) {
    StreamingCamera cam(kMono, 2);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetUInt32(&cam.camera, "FrameRate", 1000), ZYT_SUCCESS);
    ASSERT_EQ(cam.start(), ZYT_SUCCESS);
    CQuorvaneFrame first;
    CQuorvaneFrame second;
    ASSERT_EQ(ZYT_CameraGetFrame(&cam.camera, &first, 2000), ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraGetFrame(&cam.camera, &second, 2000), ZYT_SUCCESS);
    // Frames fall due with both buffers held: more than ten of them are lost.
    ASSERT_TRUE(pollUntil([] { return quorvane_sim::streamStats(kMono).framesWithoutBuffer > 10; },
                          std::chrono::seconds(20)));
    ASSERT_EQ(ZYT_CameraQueueFrame(&cam.camera, &first), ZYT_SUCCESS);
    CQuorvaneFrame third;
    ASSERT_EQ(ZYT_CameraGetFrame(&cam.camera, &third, 2000), ZYT_SUCCESS);
    EXPECT_GT(third.GetFrameId(), second.GetFrameId() + 10);
    EXPECT_GT(quorvane_sim::streamStats(kMono).framesWithoutBuffer, 10u);
}

TEST_F(Stream, GetFrameAnswers11WhenNothingArrivesAndInjectedErrorsFirst) {
    StreamingCamera cam(kMono, 4);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    CQuorvaneFrame frame;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ZYT_CameraGetFrame(&cam.camera, &frame, 60), ZYT_ERR_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(55));
    EXPECT_EQ(ZYT_CameraGetFrame(&cam.camera, &frame, 0), ZYT_ERR_TIMEOUT);

    quorvane_sim::failGetFrame(kMono, ZYT_ERR_GENERAL, 2);
    ASSERT_EQ(cam.start(), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_CameraGetFrame(&cam.camera, &frame, 1000), ZYT_ERR_GENERAL);
    EXPECT_EQ(ZYT_CameraGetFrame(&cam.camera, &frame, 1000), ZYT_ERR_GENERAL);
    EXPECT_EQ(ZYT_CameraGetFrame(&cam.camera, &frame, 1000), ZYT_SUCCESS);
}

TEST_F(Stream, AfterAcquisitionStopsTheDeliveredFramesDrainAndThenNoneCome) {
    StreamingCamera cam(kMono, 8);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetUInt32(&cam.camera, "FrameRate", 2000), ZYT_SUCCESS);
    ASSERT_EQ(cam.start(), ZYT_SUCCESS);
    ASSERT_TRUE(pollUntil([] { return quorvane_sim::streamStats(kMono).buffersFilled >= 1; },
                          std::chrono::seconds(20)));
    ASSERT_EQ(cam.stop(), ZYT_SUCCESS);
    CQuorvaneFrame frame;
    int drained = 0;
    while (ZYT_CameraGetFrame(&cam.camera, &frame, 0) == ZYT_SUCCESS) {
        ++drained;
    }
    EXPECT_GE(drained, 1);
    EXPECT_LE(drained, 8);
    EXPECT_EQ(ZYT_CameraGetFrame(&cam.camera, &frame, 30), ZYT_ERR_TIMEOUT);
}

TEST_F(Stream, StatsCountTheBuffersQueuedAndFilled) {
    StreamingCamera cam(kMono, 8);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    auto stats = quorvane_sim::streamStats(kMono);
    EXPECT_EQ(stats.buffersQueued, 8u);
    EXPECT_EQ(stats.buffersFilled, 0u);
    ASSERT_EQ(ZYT_CameraSetUInt32(&cam.camera, "FrameRate", 2000), ZYT_SUCCESS);
    ASSERT_EQ(cam.start(), ZYT_SUCCESS);
    // About 40 frames are due within 20 ms; a busy machine may take longer to run the producer.
    ASSERT_TRUE(pollUntil([] { return quorvane_sim::streamStats(kMono).buffersFilled >= 8u; },
                          std::chrono::seconds(20)));
    ASSERT_EQ(cam.stop(), ZYT_SUCCESS);
    stats = quorvane_sim::streamStats(kMono);
    EXPECT_EQ(stats.buffersQueued, 0u);
    EXPECT_EQ(stats.buffersFilled, 8u);
    CQuorvaneFrame taken;
    ASSERT_EQ(ZYT_CameraGetFrame(&cam.camera, &taken, 0), ZYT_SUCCESS);
    stats = quorvane_sim::streamStats(kMono);
    EXPECT_EQ(stats.buffersQueued + stats.buffersFilled, 7u); // one is in the application's hands
    ASSERT_EQ(ZYT_CameraQueueFrame(&cam.camera, &taken), ZYT_SUCCESS);
    EXPECT_EQ(quorvane_sim::streamStats(kMono).buffersQueued, 1u);
    ASSERT_EQ(ZYT_CameraCloseStream(&cam.camera), ZYT_SUCCESS);
    stats = quorvane_sim::streamStats(kMono);
    EXPECT_EQ(stats.buffersQueued, 0u);
    EXPECT_EQ(stats.buffersFilled, 0u);
}

TEST_F(Stream, BuffersAreQueuedOnceAndOnlyWhileAStreamIsOpen) {
    StreamingCamera cam(kMono, 1);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    EXPECT_EQ(ZYT_CameraQueueFrame(&cam.camera, &cam.buffers[0]), ZYT_ERR_INVALID_BUFFER);
    CQuorvaneFrame foreign;
    std::vector<uint8_t> memory(1024);
    foreign.SetFrame(GVSP_PIX_MONO8, 32, 32, memory.data(), memory.size());
    EXPECT_EQ(ZYT_CameraQueueFrame(&cam.camera, &foreign), ZYT_ERR_INVALID_BUFFER);
    EXPECT_EQ(ZYT_ReleaseFrameBuffer(&cam.camera, &foreign), ZYT_ERR_INVALID_BUFFER);
    EXPECT_EQ(ZYT_CameraOpenStream(&cam.camera), ZYT_ERR_STREAM_ALREADY_OPEN);

    ASSERT_EQ(ZYT_CameraCloseStream(&cam.camera), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_CameraQueueFrame(&cam.camera, &cam.buffers[0]), ZYT_ERR_STREAM_NOT_OPEN);
    CQuorvaneFrame frame;
    EXPECT_EQ(ZYT_CameraGetFrame(&cam.camera, &frame, 0), ZYT_ERR_STREAM_NOT_OPEN);
    // Closing the stream handed the buffer back, so a new stream takes it again.
    ASSERT_EQ(ZYT_CameraOpenStream(&cam.camera), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_CameraQueueFrame(&cam.camera, &cam.buffers[0]), ZYT_SUCCESS);
}

TEST_F(Stream, TheProducerRunsOnTheCpusOfTheThreadThatOpenedTheStream) {
    cpu_set_t original;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof original, &original), 0);
    int cpu = 0;
    while (cpu < 64 && !CPU_ISSET(cpu, &original)) {
        ++cpu;
    }
    ASSERT_LT(cpu, 64);
    cpu_set_t single;
    CPU_ZERO(&single);
    CPU_SET(cpu, &single);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof single, &single), 0);

    const auto record = recordOf(kMono);
    CQuorvaneCamera camera;
    ASSERT_EQ(ZYT_CameraOpen(&camera, &record, nullptr), ZYT_SUCCESS);
    const auto opened = ZYT_CameraOpenStream(&camera);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof original, &original), 0);
    ASSERT_EQ(opened, ZYT_SUCCESS);
    ASSERT_TRUE(pollUntil([] { return quorvane_sim::streamStats(kMono).producerCpuMask != 0; },
                          std::chrono::seconds(20)));
    EXPECT_EQ(quorvane_sim::streamStats(kMono).producerCpuMask, uint64_t{1} << cpu);
}

TEST_F(Stream, AllocationFailsWithCode12BeyondTheInjectedLimits) {
    const auto record = recordOf(kMono);
    CQuorvaneCamera camera;
    ASSERT_EQ(ZYT_CameraOpen(&camera, &record, nullptr), ZYT_SUCCESS);
    quorvane_sim::setAllocationLimit(kMono, 3);
    std::vector<CQuorvaneFrame> frames(4);
    for (auto& frame : frames) {
        frame.SetFrame(GVSP_PIX_RGB12, 256, 128);
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ZYT_AllocateFrameBuffer(&camera, &frames[i], ZYT_BUFFER_STREAM), ZYT_SUCCESS) << i;
    }
    EXPECT_EQ(ZYT_AllocateFrameBuffer(&camera, &frames[3], ZYT_BUFFER_STREAM), ZYT_ERR_OUT_OF_MEMORY);
    ASSERT_EQ(ZYT_ReleaseFrameBuffer(&camera, &frames[0]), ZYT_SUCCESS);
    EXPECT_EQ(frames[0].GetImage(), nullptr);
    EXPECT_EQ(ZYT_AllocateFrameBuffer(&camera, &frames[3], ZYT_BUFFER_STREAM), ZYT_SUCCESS);

    // A byte budget lets a smaller buffer through where a full-size one fails.
    quorvane_sim::setAllocationLimit(kMono, -1, 3 * 256 * 128 * 6 + 100000);
    EXPECT_EQ(ZYT_AllocateFrameBuffer(&camera, &frames[0], ZYT_BUFFER_STREAM), ZYT_ERR_OUT_OF_MEMORY);
    frames[0].SetFrame(GVSP_PIX_BAYGR8, 256, 128);
    EXPECT_EQ(ZYT_AllocateFrameBuffer(&camera, &frames[0], ZYT_BUFFER_STREAM), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_AllocateFrameBuffer(&camera, &frames[0], 2), ZYT_ERR_INVALID_ARGUMENT);
    for (auto& frame : frames) {
        ZYT_ReleaseFrameBuffer(&camera, &frame);
    }
}

size_t residentPages(const void* address, uint64_t bytes) {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(address), bytes, resident.data()) != 0) {
        return SIZE_MAX;
    }
    size_t count = 0;
    for (auto r : resident) {
        count += r & 1;
    }
    return count;
}

// Anonymous memory this process holds, from /proc/self/status.
uint64_t anonymousKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) {
            return std::stoull(line.substr(8));
        }
    }
    return 0;
}

// Pages of a range that this process has written (present, and neither file-backed nor shared).
size_t privatePages(const void* address, uint64_t bytes) {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) {
        return SIZE_MAX;
    }
    size_t count = 0;
    const auto begin = reinterpret_cast<uintptr_t>(address);
    for (uint64_t at = begin; at < begin + bytes; at += page) {
        uint64_t entry = 0;
        if (pread(pagemap, &entry, sizeof entry, static_cast<off_t>(at / page * sizeof entry)) !=
            sizeof entry) {
            count = SIZE_MAX;
            break;
        }
        const bool present = (entry >> 63) & 1;
        const bool fileOrShared = (entry >> 61) & 1;
        count += present && !fileOrShared ? 1 : 0;
    }
    close(pagemap);
    return count;
}

TEST_F(Stream, FiveHundredBuffersOfALargeSensorCommitNoMemoryUntilFramesLandInThem) {
    const auto record = recordOf(kMono);
    CQuorvaneCamera camera;
    ASSERT_EQ(ZYT_CameraOpen(&camera, &record, nullptr), ZYT_SUCCESS);
    const uint64_t before = anonymousKb();
    std::vector<CQuorvaneFrame> frames(500);
    for (auto& frame : frames) {
        frame.SetFrame(GVSP_PIX_RGB12, 5472, 3648); // 120 MB each, 60 GB in all
        ASSERT_EQ(ZYT_AllocateFrameBuffer(&camera, &frame, ZYT_BUFFER_STREAM), ZYT_SUCCESS);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frames[7].GetImage()) %
                  static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)),
              0u);
    size_t resident = 0;
    for (const auto& frame : frames) {
        resident += residentPages(frame.GetImage(), frame.GetBufferSize());
    }
    EXPECT_EQ(resident, 0u);
    EXPECT_LT(anonymousKb() - std::min(before, anonymousKb()), 64u * 1024);
    for (auto& frame : frames) {
        ASSERT_EQ(ZYT_ReleaseFrameBuffer(&camera, &frame), ZYT_SUCCESS);
    }
}

TEST_F(Stream, StreamingWritesOnlyTheStampIntoEachBuffer) {
    quorvane_sim::loadRigJson(R"({ "ports": [{ "deviceId": 1, "address": "10.1.1.1" }],
        "cameras": [{ "serial": 5, "adapter": { "deviceId": 1 }, "ip": "10.1.1.5", "sensor": [1024, 1024],
                      "frameRate": 1000, "maxFrameRate": 1000 }] })");
    StreamingCamera cam(5, 32);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    ASSERT_EQ(cam.start(), ZYT_SUCCESS);
    CQuorvaneFrame frame;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(cam.next(frame), ZYT_SUCCESS);
    }
    ASSERT_EQ(cam.stop(), ZYT_SUCCESS);
    // Whichever buffers the frames landed in, only the page holding the stamp is a buffer's own.
    size_t written = 0;
    for (const auto& buffer : cam.buffers) {
        written += privatePages(buffer.GetImage(), buffer.GetBufferSize());
    }
    EXPECT_GT(written, 0u);
    EXPECT_LE(written, cam.buffers.size());
    ASSERT_TRUE(cam.lastStampValid);
    EXPECT_EQ(cam.lastStamp.frameId, frame.GetFrameId());
}

// A host that returns its buffers promptly keeps getting frames in the same few of a large pool, so the pages
// its readers touch stay mapped and cached instead of walking the whole pool.
TEST_F(Stream, AFrameLandsInTheBufferQueuedLast) {
    StreamingCamera cam(kMono, 8);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetEnumString(&cam.camera, "TriggerMode", "On"), ZYT_SUCCESS);
    ASSERT_EQ(cam.start(), ZYT_SUCCESS);
    const auto triggered = [&cam](CQuorvaneFrame& frame) {
        ASSERT_EQ(ZYT_CameraExecuteCommand(&cam.camera, "TriggerSoftware"), ZYT_SUCCESS);
        ASSERT_EQ(ZYT_CameraGetFrame(&cam.camera, &frame, 2000), ZYT_SUCCESS);
    };

    // Each frame given back before the next is due: one buffer of the eight takes them all.
    std::vector<const void*> images;
    for (int i = 0; i < 12; ++i) {
        CQuorvaneFrame frame;
        triggered(frame);
        images.push_back(frame.GetImage());
        ASSERT_EQ(ZYT_CameraQueueFrame(&cam.camera, &frame), ZYT_SUCCESS);
    }
    EXPECT_EQ(std::count(images.begin(), images.end(), images.front()), 12) << "frames spread over the pool";

    // Two held at once land in two buffers; given back first and second, the second lands the next frame.
    CQuorvaneFrame first;
    CQuorvaneFrame second;
    triggered(first);
    triggered(second);
    ASSERT_NE(first.GetImage(), second.GetImage());
    const void* queuedLast = second.GetImage();
    ASSERT_EQ(ZYT_CameraQueueFrame(&cam.camera, &first), ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraQueueFrame(&cam.camera, &second), ZYT_SUCCESS);
    CQuorvaneFrame next;
    triggered(next);
    EXPECT_EQ(next.GetImage(), queuedLast);
    ASSERT_EQ(ZYT_CameraQueueFrame(&cam.camera, &next), ZYT_SUCCESS);
}

// The first page of a buffer is its own (the stamp goes there) and the others map the pattern: a change of
// format, larger and then smaller, must leave every byte behind the stamp as the new pattern has it.
TEST_F(Stream, EveryFrameCarriesThePatternOfItsFormatBehindTheStamp) {
    StreamingCamera cam(kColour, 1);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetUInt32(&cam.camera, "FrameRate", 1000), ZYT_SUCCESS);
    const std::pair<const char*, uint32_t> formats[] = {{"RGB8Packed", GVSP_PIX_RGB8_PACKED},
                                                        {"BayerRG8", GVSP_PIX_BAYRG8},
                                                        {"BayerRG12", GVSP_PIX_BAYRG12},
                                                        {"BayerRG12Packed", GVSP_PIX_BAYRG12_PACKED}};
    for (const auto& [name, format] : formats) {
        ASSERT_EQ(ZYT_CameraSetEnumString(&cam.camera, "PixelFormat", name), ZYT_SUCCESS);
        const std::vector<uint8_t> pattern = testing_support::simulatedPattern(kColour, format, 128, 64);
        ASSERT_GT(pattern.size(), sizeof(quorvane_sim::FrameStamp)) << name;
        ASSERT_EQ(cam.start(), ZYT_SUCCESS);
        CQuorvaneFrame frame;
        ASSERT_EQ(ZYT_CameraGetFrame(&cam.camera, &frame, 2000), ZYT_SUCCESS) << name;
        ASSERT_EQ(frame.GetImageSize(), pattern.size()) << name;
        const auto* image = static_cast<const uint8_t*>(frame.GetImage());
        const auto mismatch = std::mismatch(pattern.begin() + sizeof(quorvane_sim::FrameStamp), pattern.end(),
                                            image + sizeof(quorvane_sim::FrameStamp));
        EXPECT_EQ(mismatch.first, pattern.end())
            << name << ": first difference at byte " << (mismatch.first - pattern.begin());
        ASSERT_EQ(cam.stop(), ZYT_SUCCESS);
        ASSERT_EQ(ZYT_CameraQueueFrame(&cam.camera, &frame), ZYT_SUCCESS);
        while (ZYT_CameraGetFrame(&cam.camera, &frame, 20) == ZYT_SUCCESS) {
            ZYT_CameraQueueFrame(&cam.camera, &frame);
        }
    }
}

// The camera clock now, in nanoseconds (1 GHz ticks).
uint64_t cameraNow(CQuorvaneCamera& camera) {
    uint32_t high = 0;
    uint32_t low = 0;
    EXPECT_EQ(ZYT_CameraExecuteCommand(&camera, "GevTimestampControlLatch"), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_CameraGetUInt32(&camera, "GevTimestampValueHigh", &high), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_CameraGetUInt32(&camera, "GevTimestampValueLow", &low), ZYT_SUCCESS);
    return (uint64_t{high} << 32) | low;
}

// What the capture server looks for before it writes a gate time, and the gate itself.
void setUpGatedStart(CQuorvaneCamera& camera, uint64_t gate) {
    const std::pair<const char*, const char*> enums[] = {
        {"TriggerMode", "On"}, {"TriggerSource", "Software"}, {"AcquisitionMode", "MultiFrame"}};
    for (const auto& [name, value] : enums) {
        ASSERT_EQ(ZYT_CameraSetEnumString(&camera, name, value), ZYT_SUCCESS) << name;
    }
    ASSERT_EQ(ZYT_CameraSetUInt32(&camera, "AcquisitionFrameCount", 1), ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetUInt32(&camera, "PtpAcquisitionGateTimeHigh", static_cast<uint32_t>(gate >> 32)),
              ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetUInt32(&camera, "PtpAcquisitionGateTimeLow", static_cast<uint32_t>(gate)),
              ZYT_SUCCESS);
}

TEST_F(Stream, APtpGatedCameraDeliversNothingBeforeItsGateThenRunsOnItsGrid) {
    constexpr uint64_t kPeriodNs = 2000000; // 500 frames a second
    struct Case {
        const char* what;
        int64_t gateFromNowNs;
    };
    const Case cases[] = {
        // The first frame is the one at the gate: nothing earlier, none of the grid points skipped.
        {"gate ahead", 300000000},
        // The camera joins the grid where it stands, its ids counting grid points from the gate.
        {"gate passed", -200000000},
    };
    for (const auto& [what, gateFromNowNs] : cases) {
        SCOPED_TRACE(what);
        StreamingCamera cam(kMono, 8);
        ASSERT_EQ(cam.result, ZYT_SUCCESS);
        ASSERT_EQ(ZYT_CameraSetUInt32(&cam.camera, "FrameRate", 500), ZYT_SUCCESS);
        const uint64_t gate = cameraNow(cam.camera) + gateFromNowNs;
        setUpGatedStart(cam.camera, gate);
        ASSERT_EQ(cam.start(), ZYT_SUCCESS);
        CQuorvaneFrame frame;
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(cam.next(frame, 10000), ZYT_SUCCESS);
            ASSERT_GE(frame.GetTimestamp(), gate);
            const uint64_t sinceGate = frame.GetTimestamp() - gate;
            EXPECT_EQ(sinceGate % kPeriodNs, 0u) << "on the 2 ms grid";
            EXPECT_EQ(frame.GetFrameId(), sinceGate / kPeriodNs % 65535 + 1);
            if (i == 0 && gateFromNowNs > 0) {
                EXPECT_EQ(frame.GetTimestamp(), gate);
            }
            if (gateFromNowNs < 0) {
                EXPECT_GE(frame.GetFrameId(), 100);
            }
        }
    }
}

TEST_F(Stream, OnlyTheWholeGatedSetUpOfAPtpSlaveWaitsForTheGate) {
    // Each case leaves one part of the set-up out; a gate an hour ahead would hold a gated camera's frames
    // back for that hour, so a frame stamped before it shows the camera is not gated.
    struct Case {
        const char* what;
        std::function<ZYT_ERROR(CQuorvaneCamera&)> change;
    };
    const Case cases[] = {
        {"continuous mode",
         [](auto& c) { return ZYT_CameraSetEnumString(&c, "AcquisitionMode", "Continuous"); }},
        {"two frames a trigger", [](auto& c) { return ZYT_CameraSetUInt32(&c, "AcquisitionFrameCount", 2); }},
        {"trigger off", [](auto& c) { return ZYT_CameraSetEnumString(&c, "TriggerMode", "Off"); }},
        {"hardware trigger", [](auto& c) { return ZYT_CameraSetEnumString(&c, "TriggerSource", "Line0"); }},
        {"no PTP slave",
         [](auto&) {
             quorvane_sim::setPtp(kMono, "Listening", 0);
             return ZYT_SUCCESS;
         }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        quorvane_sim::setPtp(kMono, "Slave", 120);
        StreamingCamera cam(kMono, 8);
        ASSERT_EQ(cam.result, ZYT_SUCCESS);
        const uint64_t gate = cameraNow(cam.camera) + 3600000000000;
        setUpGatedStart(cam.camera, gate);
        ASSERT_EQ(change(cam.camera), ZYT_SUCCESS);
        ASSERT_EQ(cam.start(), ZYT_SUCCESS);
        // A camera whose trigger stays on waits for it; one whose trigger is off ignores it.
        ASSERT_EQ(ZYT_CameraExecuteCommand(&cam.camera, "TriggerSoftware"), ZYT_SUCCESS);
        CQuorvaneFrame frame;
        ASSERT_EQ(cam.next(frame, 10000), ZYT_SUCCESS);
        EXPECT_LT(frame.GetTimestamp(), gate);
    }
}

TEST_F(Stream, ATriggeredCameraDeliversOneFramePerSoftwareTrigger) {
    StreamingCamera cam(kMono, 4);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetEnumString(&cam.camera, "TriggerMode", "On"), ZYT_SUCCESS);
    ASSERT_EQ(cam.start(), ZYT_SUCCESS);
    CQuorvaneFrame frame;
    EXPECT_EQ(ZYT_CameraGetFrame(&cam.camera, &frame, 50), ZYT_ERR_TIMEOUT);
    ASSERT_EQ(ZYT_CameraExecuteCommand(&cam.camera, "TriggerSoftware"), ZYT_SUCCESS);
    ASSERT_EQ(cam.next(frame), ZYT_SUCCESS);
    EXPECT_EQ(frame.GetFrameId(), 1);
    EXPECT_EQ(ZYT_CameraGetFrame(&cam.camera, &frame, 50), ZYT_ERR_TIMEOUT);
}

} // namespace

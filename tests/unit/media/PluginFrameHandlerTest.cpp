// The plug-in frame handler on the emulated GPU device, with scripted plug-ins built on the real plug-in
// library: what reaches the frame callback for each layout of outputs, per-frame failures, start failures
// and the order of Start, Process and Stop.

#include "media/PluginFrameHandler.h"
#include "LogCapture.h"
#include "tessel/GeneralUtility.h"

#include <LmpPlugin/LmpPlugin.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pixel format given both to every camera frame and to the handler's geometry; the Start test
// expects the plug-in's FrameFormat to carry this same value.
constexpr uint32_t kMono8 = 0x01080001;
// The handler is built for this camera id, and the error lines checked in the log show it as
// "[7]".
constexpr int32_t kCameraId = 7;
constexpr uint16_t kPluginFrameId = 777; // marks the frame a plug-in outputs

// One zero-filled 64 x 64 buffer shared by every camera frame. It is a function-local static, so
// its storage lasts for the whole program and no frame built over it can point at freed memory.
std::array<uint8_t, 64 * 64>& pixels() {
    static std::array<uint8_t, 64 * 64> buffer{};
    return buffer;
}

// Every frame has the same pixels and differs only in its id. The journal and the deliveries
// record that id, so the tests follow each frame by it.
Quorvane::CQuorvaneFrame cameraFrame(uint16_t id) {
    Quorvane::CQuorvaneFrame frame;
    frame.SetFrame(kMono8, 64, 64, pixels().data(), pixels().size());
    frame.SetFrameId(id);
    return frame;
}

// One output the scripted plug-in declares. For box lists the name serves both as the output's
// name and as the label of the box it sets.
struct Declaration {
    const char* name;
    LmpPlugin::IOType type;
};

// What a scripted plug-in saw, shared with the test beyond the instance's life.
struct Journal {
    // Guards all three fields. Process runs on the handler's worker (the Start test checks
    // processThread against the test thread), while the test reads the journal through calls().
    std::mutex mutex;
    std::vector<std::string> calls; // "Start", "Process <frame id>", "Stop"
    std::optional<LmpPlugin::FrameFormat> format;
    std::thread::id processThread;
};

// With the defaults the plug-in has a frame input, no outputs and a start that succeeds.
// failingFrame 0 never matches, because the tests number their frames from 1.
struct Script {
    bool frameInput = true;
    std::vector<Declaration> outputs;
    bool startResult = true;
    uint16_t failingFrame = 0; // Process answers false for this frame id
};

// Declares what the script says; each bounding-box output gets one box labelled with the output's name,
// each frame output the input frame re-numbered kPluginFrameId.
class ScriptedPlugin final : public LmpPlugin::IGpuTaskPlugin {
public:
    // Declares the inputs and outputs in script order; the layout cases differ only in that order.
    // Leaving out "FrameInput" makes GetInput_frame fail in every Process.
    ScriptedPlugin(Script script, Journal& journal) : script_(std::move(script)), journal_(journal) {
        if (script_.frameInput) {
            AddIO("FrameInput", LmpPlugin::IODirection::Input, LmpPlugin::IOType::Frame);
        }
        for (const auto& output : script_.outputs) {
            AddIO(output.name, LmpPlugin::IODirection::Output, output.type);
        }
    }
    // Records the call before answering, so a refused start still leaves "Start" in the journal;
    // the StartRefused case expects exactly that.
    bool Start(const LmpPlugin::FrameFormat& format) override {
        std::lock_guard lock(journal_.mutex);
        journal_.calls.push_back("Start");
        journal_.format = format;
        return script_.startResult;
    }
    void Stop() override {
        std::lock_guard lock(journal_.mutex);
        journal_.calls.push_back("Stop");
    }
    // When the input cannot be read it returns false before anything is journaled, so that plug-in
    // records no "Process" entries. On a scripted failing frame the outputs are still set and
    // false is returned only afterwards.
    bool Process() override {
        Quorvane::CQuorvaneFrame input;
        if (!GetInput_frame("FrameInput", input)) {
            return false;
        }
        {
            std::lock_guard lock(journal_.mutex);
            journal_.calls.push_back("Process " + std::to_string(input.GetFrameId()));
            journal_.processThread = std::this_thread::get_id();
        }
        for (const auto& output : script_.outputs) {
            if (output.type == LmpPlugin::IOType::BoundingBoxList) {
                LmpPlugin::IOBoundingBox box;
                // Copies at most sizeof label - 1 bytes, so an output name longer than the label
                // cannot write past it.
                std::strncpy(box.label, output.name, sizeof box.label - 1);
                // The box carries its frame's id. The layout test uses it to prove that each
                // delivery shows its own frame's boxes and not an earlier frame's.
                box.x = input.GetFrameId();
                SetOutput_boundingBoxList(output.name, &box, 1);
            } else {
                // A copy of the input with only its id changed, so a delivery showing
                // kPluginFrameId proves the callback got the plug-in's frame.
                Quorvane::CQuorvaneFrame made(input);
                made.SetFrameId(kPluginFrameId);
                SetOutput_frame(output.name, made);
            }
        }
        return input.GetFrameId() != script_.failingFrame;
    }

private:
    Script script_;
    Journal& journal_;
};

// What one frame callback received. The overlay is copied by value so it can be checked after the
// callback returns; nullopt means the callback got a null overlay pointer.
struct Delivery {
    uint16_t frameId = 0;
    std::optional<THUMBNAIL_OVERLAY> overlay;
};

// Exposes the handler's counts, which only its own recording progress keeps.
class ProbedHandler : public PluginFrameHandler {
public:
    using PluginFrameHandler::PluginFrameHandler;
    // Reads the bad-frame counter from the handler's protected progress_, which
    // getRecordingProgress does not expose (it returns null for this handler).
    uint32_t badFrames() const { return progress_.badFrameCount.load(); }
};

class PluginFrameHandlerTest : public ::testing::Test {
protected:
    // Geometry is 64 x 48, different from the 64 x 64 frames, so the Start test can tell that the
    // plug-in's format comes from the geometry. "scripted" is the name that getName and the log
    // lines must show.
    PluginFrameHandlerTest() {
        geometry_.width = 64;
        geometry_.height = 48;
        geometry_.pixelFormat = kMono8;
        GeneralUtility::CopyStringToCharArray("scripted", task_.settings.plugin.pluginName);
        task_.taskType = tessel::CUDA_TASK_PLUGIN;
        task_.cudaDeviceId = 0;
    }

    // Only a weak_ptr to the plug-in stays in the fixture, and it is stored before the handler is
    // built. A handler whose construction throws can therefore still be checked for having dropped
    // the plug-in. The plug-in is already started once construction returns.
    std::unique_ptr<ProbedHandler> makeHandler(Script script, int32_t queueLimit = 16) {
        auto plugin = std::make_shared<ScriptedPlugin>(std::move(script), journal_);
        released_ = plugin;
        return std::make_unique<ProbedHandler>(
            kCameraId, &geometry_, queueLimit, 0, task_, std::move(plugin),
            [this](IFrameHandler* source, const Quorvane::CQuorvaneFrame& frame,
                   const THUMBNAIL_OVERLAY* overlay) {
                // handler_ is set before any frame is offered, so every callback must come from
                // the handler under test.
                EXPECT_EQ(source, handler_);
                std::lock_guard lock(deliveriesMutex_);
                deliveries_.push_back(
                    {frame.GetFrameId(), overlay != nullptr ? std::optional(*overlay) : std::nullopt});
            });
    }

    // Offers frames 1..count to a started handler, stops it and checks every frame came back. With
    // waitForProcess the stop comes only after the plug-in was called for the last frame; otherwise frames
    // may still be queued when it comes.
    void run(ProbedHandler& handler, uint16_t count, bool waitForProcess = false) {
        // Set before start so that callbacks arriving on the worker have something to compare
        // against.
        handler_ = &handler;
        handler.start();
        for (uint16_t id = 1; id <= count; ++id) {
            EXPECT_TRUE(handler.handleFrame(cameraFrame(id), FrameLossInfo{}));
        }
        const std::string last = "Process " + std::to_string(count);
        // The handler's construction has already journaled "Start", so back() never reads an empty
        // vector. Each loop pass takes a fresh copy of the journal under the lock.
        while (waitForProcess && calls().back() != last) {
            std::this_thread::yield();
        }
        handler.stop();
        // Every offered frame must come back as finished, including frames whose processing
        // failed.
        EXPECT_EQ(handler.takeFinishedFrames().size(), count);
    }

    // Returns a copy taken under the lock, so callers can look at it while the worker keeps
    // appending.
    std::vector<std::string> calls() {
        std::lock_guard lock(journal_.mutex);
        return journal_.calls;
    }

    CameraGeometry geometry_;
    tessel::CudaTaskInfo task_;
    Journal journal_;
    // Weak, so the fixture never keeps the plug-in alive itself; expired() shows that the handler
    // let go of the last reference.
    std::weak_ptr<LmpPlugin::IGpuTaskPlugin> released_;
    IFrameHandler* handler_ = nullptr;
    std::mutex deliveriesMutex_;
    std::vector<Delivery> deliveries_;
};

struct LayoutCase {
    const char* name;
    std::vector<Declaration> outputs;
    uint16_t deliveredFrameId; // 0: the camera's frame
    const char* boxLabel;      // nullptr: no overlay; "": an overlay without boxes
};

void PrintTo(const LayoutCase& layout, std::ostream* out) {
    *out << layout.name;
}

class PluginOutputLayouts : public PluginFrameHandlerTest,
                            public ::testing::WithParamInterface<LayoutCase> {};

// Three frames go through each layout without a single bad frame. Each delivery's id and overlay
// are then checked in the order the frames were offered.
TEST_P(PluginOutputLayouts, DecideWhatTheFrameCallbackGets) {
    const LayoutCase& layout = GetParam();
    auto handler = makeHandler({.outputs = layout.outputs});
    run(*handler, 3);
    EXPECT_EQ(handler->badFrames(), 0u);

    std::lock_guard lock(deliveriesMutex_);
    ASSERT_EQ(deliveries_.size(), 3u);
    for (uint16_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Delivery& delivery = deliveries_[i];
        // For example, with deliveredFrameId 0 the third delivery (i = 2) must carry the camera
        // frame's id, 3.
        EXPECT_EQ(delivery.frameId, layout.deliveredFrameId != 0 ? layout.deliveredFrameId : i + 1);
        if (layout.boxLabel == nullptr) {
            EXPECT_FALSE(delivery.overlay);
            continue;
        }
        ASSERT_TRUE(delivery.overlay);
        // An empty label stands for the NoOutputs case: an overlay arrives, but it has no boxes.
        if (*layout.boxLabel == '\0') {
            EXPECT_EQ(delivery.overlay->count, 0u);
            continue;
        }
        ASSERT_EQ(delivery.overlay->count, 1u);
        EXPECT_STREQ(delivery.overlay->entries[0].label, layout.boxLabel);
        EXPECT_EQ(delivery.overlay->entries[0].x, i + 1); // this frame's boxes, not an earlier one's
    }
}

using LmpPlugin::IOType;
// The cases expect the plug-in's frame, with no overlay, only when the first output is a frame
// named "FrameOutput". A frame under another name, or one declared after the boxes, leaves the
// camera frame. When there are two box lists, the one declared last supplies the overlay.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PluginOutputLayouts,
    ::testing::Values(LayoutCase{"FrameOutputFirst",
                                 {{"FrameOutput", IOType::Frame}, {"Boxes", IOType::BoundingBoxList}},
                                 kPluginFrameId,
                                 nullptr},
                      LayoutCase{"BoxesBeforeFrameOutput",
                                 {{"Boxes", IOType::BoundingBoxList}, {"FrameOutput", IOType::Frame}},
                                 0,
                                 "Boxes"},
                      LayoutCase{"OtherFrameFirst",
                                 {{"Picture", IOType::Frame}, {"Boxes", IOType::BoundingBoxList}},
                                 0,
                                 "Boxes"},
                      LayoutCase{"LastBoxListWins",
                                 {{"First", IOType::BoundingBoxList}, {"Second", IOType::BoundingBoxList}},
                                 0,
                                 "Second"},
                      LayoutCase{"NoOutputs", {}, 0, ""}),
    [](const auto& suite) { return std::string(suite.param.name); });

// Constructing the handler already starts the plug-in once, with the geometry's 64 x 48 format.
// Before any frame arrives, the processing time is 0.
TEST_F(PluginFrameHandlerTest, StartOnceWithTheCameraFormatProcessOnTheWorkerStopAfterTheLastFrame) {
    auto handler = makeHandler({.outputs = {{"Boxes", IOType::BoundingBoxList}}});
    EXPECT_EQ(handler->getName(), "scripted");
    EXPECT_EQ(handler->getProcessingTime(), 0);
    EXPECT_FALSE(handler->isRecordingHandler());
    EXPECT_EQ(handler->getRecordingProgress(), nullptr);
    ASSERT_EQ(calls(), std::vector<std::string>{"Start"});
    ASSERT_TRUE(journal_.format);
    EXPECT_EQ(journal_.format->width, 64u);
    EXPECT_EQ(journal_.format->height, 48u);
    EXPECT_EQ(journal_.format->pixelFormat, kMono8);

    // Queued frames at the stop are still processed, all before the plug-in stops.
    run(*handler, 5);
    EXPECT_GE(handler->getProcessingTime(), 0);
    // The plug-in was called on a thread other than the test's own.
    EXPECT_NE(journal_.processThread, std::this_thread::get_id());
    handler.reset();
    EXPECT_EQ(calls(), (std::vector<std::string>{"Start", "Process 1", "Process 2", "Process 3", "Process 4",
                                                 "Process 5", "Stop"}));
    // After reset the handler held the plug-in's last strong reference.
    EXPECT_TRUE(released_.expired());
}

// Frame 2 fails. Waiting for "Process 3" makes sure the stop comes only after all three frames
// were seen. The failed frame is counted as bad, logged with the camera id and the handler name,
// and delivers nothing, even though the plug-in set its outputs.
TEST_F(PluginFrameHandlerTest, AFailedFrameCostsThatFrameOnly) {
    testing_support::LogCapture log;
    {
        auto handler = makeHandler({.outputs = {{"Boxes", IOType::BoundingBoxList}}, .failingFrame = 2});
        run(*handler, 3, true);
        EXPECT_EQ(handler->badFrames(), 1u);
    }
    EXPECT_TRUE(log.hasLine("[error] [7] Frame handler 'scripted'. Failed to process frame. Plugin frame "
                            "processing failed."));
    std::lock_guard lock(deliveriesMutex_);
    ASSERT_EQ(deliveries_.size(), 2u);
    EXPECT_EQ(deliveries_[0].frameId, 1);
    EXPECT_EQ(deliveries_[1].frameId, 3);
}

// Without a frame input, every Process fails at reading its input. The handler stays ready,
// finishes all four frames as bad, and never calls back. Its processing time stays 0, and it logs
// the plug-in library's own message.
TEST_F(PluginFrameHandlerTest, APluginWithoutFrameInputFailsEveryFrameAndKeepsRunning) {
    testing_support::LogCapture log;
    auto handler = makeHandler({.frameInput = false, .outputs = {{"Boxes", IOType::BoundingBoxList}}});
    handler_ = handler.get();
    handler->start();
    for (uint16_t id = 1; id <= 4; ++id) {
        EXPECT_TRUE(handler->handleFrame(cameraFrame(id), FrameLossInfo{}));
    }
    // Waits until the queue is empty, so that isReady is checked after every frame has failed.
    while (handler->queuedFrameCount() != 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(handler->isReady());
    handler->stop();
    EXPECT_EQ(handler->takeFinishedFrames().size(), 4u);
    EXPECT_EQ(handler->badFrames(), 4u);
    EXPECT_EQ(handler->getProcessingTime(), 0);
    EXPECT_TRUE(deliveries_.empty());
    EXPECT_TRUE(
        log.hasLine("[error] [7] Frame handler 'scripted'. Failed to process frame. Failed to set input "
                    "'FrameInput'! It does not exist!"));
}

// Expected outcome of one failed construction. message only needs to begin the error text, and
// calls is the whole journal.
struct StartFailure {
    const char* name;
    int32_t device;
    bool startResult;
    const char* message; // the start of the error text
    std::vector<std::string> calls;
};

void PrintTo(const StartFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class PluginStartFailures : public PluginFrameHandlerTest,
                            public ::testing::WithParamInterface<StartFailure> {};

// Construction must throw a runtime_error whose text starts with the expected message. The journal
// must then show no "Stop", and the plug-in must already be released.
TEST_P(PluginStartFailures, LeaveNoHandlerAndReleaseThePluginWithoutStop) {
    const StartFailure& failure = GetParam();
    task_.cudaDeviceId = failure.device;
    try {
        makeHandler({.startResult = failure.startResult});
        FAIL() << "constructed";
    } catch (const std::runtime_error& e) {
        // rfind(prefix, 0) can only match at position 0, so the result is 0 exactly when the text
        // begins with the prefix; any other text gives npos.
        EXPECT_EQ(std::string(e.what()).rfind(failure.message, 0), 0u) << e.what();
    }
    EXPECT_EQ(calls(), failure.calls);
    EXPECT_TRUE(released_.expired());
}

// A refused start journals "Start" only. Device 1 fails before Start is reached, so nothing is
// journaled.
INSTANTIATE_TEST_SUITE_P(
    Failures, PluginStartFailures,
    ::testing::Values(
        StartFailure{"StartRefused", 0, false, "Failed to start plugin", {"Start"}},
        // The emulation offers device 0 only.
        StartFailure{
            "NoSuchDevice", 1, true, "Failed to set cuda device id 1 for plugin worker thread. ", {}}),
    [](const auto& suite) { return std::string(suite.param.name); });

} // namespace

// Recordings with a GPU task plug-in through the real server on the emulated GPU device: the plug-in sees
// every frame, its boxes reach the live preview, its processing time the record info; and the ways such a
// start fails.

#include "PollUntil.h"
#include "ServerSession.h"
#include "SimRig.h"
#include "TempDir.h"
#include "tessel/GeneralUtility.h"
#include "tessel/ImagePacketReceiver.h"
#include "tessel/Records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing_support::pollUntil;
using testing_support::ServerProcess;
using testing_support::ServerSession;
namespace fs = std::filesystem;

namespace {

// A Mono8 sensor whose test scene grows brighter to the right and downwards, cut into a 2 x 2 grid of cells
// that each span several of its 64-pixel squares: the bottom-right cell is the brightest by far.
constexpr tessel::serial_id_t kSerial = 52000001;
// With Grid at 2 the frame splits into cells of 512 / 2 = 256 by 384 / 2 = 192 pixels. The
// bottom-right cell therefore starts at (256, 192), the box the first test expects in every
// preview.
constexpr uint32_t kWidth = 512, kHeight = 384;
// Pixel format code expected both in thumbnail headers and in the plug-in's report. It has to
// match what the simulated camera delivers.
constexpr uint32_t kMono8 = 0x01080001;
// The colour the first test expects for Colour option 1. The report gives it as the decimal
// 16711680.
constexpr uint32_t kRed = 0xFF0000;

// One simulated camera at the sensor size above and 100 frames per second. The file is written
// before the server starts, and the server's environment points to it.
std::string rigJson() {
    return testing_support::simRigJson(
        {{.serial = kSerial, .width = kWidth, .height = kHeight, .frameRate = 100}}, 102);
}

// Text parameters carry their string in the value array. Label is of type 0, as the WrongType
// case's message shows, and the report path is sent as type 3.
PluginParameterValue textParameter(const char* name, int32_t type, const std::string& text) {
    PluginParameterValue parameter;
    GeneralUtility::CopyStringToCharArray(name, parameter.name);
    parameter.type = type;
    GeneralUtility::CopyStringToCharArray(text, parameter.value);
    return parameter;
}

// Int and Options carry an int32, Float a float, in the first bytes of the value.
template <typename T> PluginParameterValue numberParameter(const char* name, int32_t type, T number) {
    PluginParameterValue parameter;
    GeneralUtility::CopyStringToCharArray(name, parameter.name);
    parameter.type = type;
    // T is deduced from the argument, so the argument's width and encoding are what lands in the
    // value. The literal 2 writes an int and 10.5F writes a float, which is why the Float
    // parameter carries the F suffix.
    std::memcpy(parameter.value, &number, sizeof number);
    return parameter;
}

// Builds a GPU task that runs the named plug-in with the given values, in the given order. Device
// 0 matches the GPU the camera is opened on in SetUp.
RecordingTaskInfo pluginTask(const std::string& plugin, const std::vector<PluginParameterValue>& parameters,
                             int32_t device = 0) {
    RecordingTaskInfo task;
    task.type = CudaProcessing;
    // Starts from a default task description, so only the fields set below differ from it.
    task.cudaTask = tessel::CudaTaskInfo{};
    task.cudaTask.cudaDeviceId = device;
    task.cudaTask.taskType = tessel::CUDA_TASK_PLUGIN;
    GeneralUtility::CopyStringToCharArray(plugin, task.cudaTask.settings.plugin.pluginName);
    for (const auto& parameter : parameters) {
        task.cudaTask.settings.plugin.parameters.push_back(parameter);
    }
    return task;
}

// The "key=value" lines of the plug-in's report.
std::map<std::string, std::string> readReport(const fs::path& file) {
    std::ifstream in(file);
    std::map<std::string, std::string> report;
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        // A line without '=' becomes a key with an empty value, and a repeated key keeps its last
        // value. A missing file gives an empty map. For example, "grid=2" becomes {"grid", "2"}.
        report[line.substr(0, equals)] = equals == std::string::npos ? "" : line.substr(equals + 1);
    }
    return report;
}

// Each test gets its own server, whose simulated camera is open and streaming before the test body
// runs.
class PluginTaskServer : public ::testing::Test {
protected:
    // The environment has to be complete before the session is emplaced, because the options are
    // handed over there. The derived fixture passes false to run the same server without GPU
    // emulation.
    explicit PluginTaskServer(bool emulatedGpu = true) {
        std::ofstream(rigDir_.path() / "rig.json") << rigJson();
        ServerProcess::Options options{
            .environment = {{"QUORVANE_SIM_CONFIG", (rigDir_.path() / "rig.json").string()}}};
        if (emulatedGpu) {
            options.environment["LUMORA_GPU_EMULATION"] = "1";
        } else {
            // Removing the variable, rather than just leaving it out, keeps a value inherited from
            // the test runner from turning emulation back on.
            options.unsetEnvironment.push_back("LUMORA_GPU_EMULATION");
        }
        // session_ is declared after both folders, so it is destroyed before them.
        session_.emplace(std::move(options));
    }

    void SetUp() override {
        ServerSession& s = *session_;
        // Both plug-in libraries are copied into the server's plug-in folder before GET_PLUGINS is
        // asked. copy_file throws if a target already exists.
        const fs::path folder = s.server.appData() / "ZYT" / "LumoraPro" / "lmpPluginApi" / "plugins";
        fs::create_directories(folder);
        fs::copy_file(LMP_BRIGHTEST_CELL_PLUGIN_PATH, folder / "BrightestCell.so");
        fs::copy_file(LMP_NO_INPUT_PLUGIN_PATH, folder / "NoInput.so");
        ASSERT_EQ(s.ask(GET_PLUGINS).header.error, tessel::SUCCESS);

        tessel::OpenCameraRequestInfo open;
        open.serial = kSerial;
        open.configuration.gpuDeviceId = 0;
        // The camera is opened on GPU 0 and left streaming, because the recordings and previews in
        // the tests start from a live stream.
        ASSERT_EQ(testing_support::openWhenDiscovered(s.client, open).result.error, tessel::SUCCESS);
        tessel::StreamingRequestInfo streaming;
        streaming.serial = kSerial;
        ASSERT_EQ(s.ask(START_STREAMING, streaming).header.error, tessel::SUCCESS);
    }

    // Tasks are left empty for the caller to add. The fixed timestamp keeps every request the same
    // from run to run.
    tessel::StartRecordingRequestInfo recordingRequest(uint32_t frames) const {
        tessel::StartRecordingRequestInfo request;
        request.streaming.serial = kSerial;
        request.common.framesToSave = frames;
        request.common.recordingTimestamp = {2024, 6, 3, 9, 15, 0, 0};
        return request;
    }

    tessel::StartRecordingResponseInfo startRecording(const tessel::StartRecordingRequestInfo& request) {
        return session_->ask(START_RECORD, request).as<tessel::StartRecordingResponseInfo>();
    }

    tessel::StopRecordingResponseInfo stopRecording() {
        return session_->ask(STOP_RECORD, kSerial).as<tessel::StopRecordingResponseInfo>();
    }

    tessel::RecordingProgressUpdate recordInfo() {
        return session_->ask(GET_CURRENT_RECORD_INFO, kSerial).as<tessel::RecordingProgressUpdate>();
    }

    // A sizeFactor of 2 gives previews 512 / 4 = 128 pixels wide, as the first test checks. The
    // reply's error code is returned for the caller to assert.
    int32_t startThumbnail(uint16_t port) {
        StartThumbnailRequestInfo request{};
        request.serial = kSerial;
        request.udpPort = port;
        request.sizeFactor = 2;
        request.thumbnailFps = 20;
        return session_->ask(START_THUMBNAIL, request).header.error;
    }

    // rigDir_ holds rig.json for the whole test, and dataDir_ receives the plug-in's report file.
    testing_support::TempDir rigDir_;
    testing_support::TempDir dataDir_;
    std::optional<ServerSession> session_;
};

TEST_F(PluginTaskServer, PluginSeesEveryFrameItsBoxesReachThePreviewAndItsTimeTheRecordInfo) {
    constexpr uint32_t kFrames = 300;
    tessel::UdpImageReceiver receiver;
    ASSERT_EQ(startThumbnail(receiver.port()), tessel::SUCCESS);
    // A preview taken before any recording sets the baseline: it has no boxes.
    const auto before = receiver.waitImage(5s);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->header.overlay.count, 0u);

    // A raw recording that writes nothing counts the frames the plug-in is to see.
    auto request = recordingRequest(kFrames);
    RecordingTaskInfo& counting = request.tasks.emplace_back();
    counting.type = FileSaving;
    counting.fileSaving = tessel::FileSavingStartInfo{};
    // The Dummy writer stores nothing, but its framesSaved count is what the poll further down
    // waits on.
    counting.fileSaving.writeType = Dummy;
    const fs::path report = dataDir_.path() / "report.txt";
    // Each value goes through its own type: Grid 2 as an int, Colour option 1, Label as text, Min
    // mean 10.5 as a float, and the report path as text. The report at the end must echo each of
    // them.
    request.tasks.push_back(
        pluginTask("BrightestCell", {numberParameter("Grid", 1, 2), numberParameter("Colour", 4, 1),
                                     textParameter("Label", 0, "cell"), numberParameter("Min mean", 2, 10.5F),
                                     textParameter("Report file", 3, report.string())}));
    const auto started = startRecording(request);
    ASSERT_EQ(started.result.error, tessel::SUCCESS) << tessel::readText(started.result.message);

    // The plug-in's boxes replace the empty overlay, on the camera's own image, counting up.
    std::vector<tessel::ReceivedImage> images;
    // Images are collected for 1.5 s, keeping only those that already carry an overlay. This skips
    // previews taken before the plug-in's first box.
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until) {
        if (auto image = receiver.waitImage(500ms); image && image->header.overlay.count != 0) {
            images.push_back(std::move(*image));
        }
    }
    // At the 20 previews per second asked for, 1.5 s gives about 30 images, so requiring 5 leaves
    // room for a slow start.
    ASSERT_GE(images.size(), 5u);
    int previousCount = 0;
    for (const auto& image : images) {
        EXPECT_EQ(image.header.width, kWidth / 4);
        EXPECT_EQ(image.header.pixelFormat, kMono8);
        // ASSERT rather than EXPECT, because entries[0] is read next.
        ASSERT_EQ(image.header.overlay.count, 1u);
        const THUMBNAIL_OVERLAY_ENTRY& box = image.header.overlay.entries[0];
        EXPECT_EQ(box.x, 256);
        EXPECT_EQ(box.y, 192);
        EXPECT_EQ(box.boxWidth, 256);
        EXPECT_EQ(box.boxHeight, 192);
        EXPECT_EQ(box.colour, kRed);
        const std::string label = box.label;
        // rfind with position 0 can only match at the start, so this checks that the label begins
        // with "cell ". substr(5) then skips those five characters; for example, "cell 42" gives
        // 42.
        ASSERT_EQ(label.rfind("cell ", 0), 0u) << label;
        const int count = std::stoi(label.substr(5));
        // Strictly rising counts show that each preview carries a box from a newer frame.
        EXPECT_GT(count, previousCount);
        previousCount = count;
    }

    const auto running = recordInfo();
    EXPECT_TRUE(running.isActive);
    EXPECT_EQ(running.framesToSave, kFrames);
    // Above zero while frames are passing through the plug-in.
    EXPECT_GT(running.taskProcessingTime, 0);

    // The plug-in keeps the record active; the raw recording's count tells when the target is reached.
    pollUntil([&] { return recordInfo().framesSaved >= kFrames; }, 20s, 20ms);
    const auto stopped = stopRecording();
    ASSERT_EQ(stopped.error, tessel::SUCCESS);
    // countFrames equal to kFrames and no bad frames show the recording stopped at its target with
    // no frame lost.
    EXPECT_EQ(stopped.metadata.countFrames, kFrames);
    EXPECT_EQ(stopped.metadata.badFrames, 0u);

    const auto seen = readReport(report);
    const std::map<std::string, std::string> expected = {
        {"frames", std::to_string(kFrames)},
        // The camera's image format, given to Start.
        {"width", std::to_string(kWidth)},
        {"height", std::to_string(kHeight)},
        {"pixelFormat", std::to_string(kMono8)},
        // The operator's values, each through its own type.
        {"grid", "2"},
        {"colour", std::to_string(kRed)},
        {"label", "cell"},
        {"minMean", "10.5"},
    };
    // The whole map is compared, so a missing or extra key fails the test just as a wrong value
    // does.
    EXPECT_EQ(seen, expected);

    // The preview is the camera's own again, and the record info has no plug-in task.
    std::optional<tessel::ReceivedImage> after;
    // Previews already in flight may still carry a box. Up to 50 images are therefore read,
    // waiting at most 2 s for each, until one without an overlay arrives.
    for (int i = 0; i < 50; ++i) {
        after = receiver.waitImage(2s);
        ASSERT_TRUE(after);
        if (after->header.overlay.count == 0) {
            break;
        }
    }
    EXPECT_EQ(after->header.overlay.count, 0u);
    // -1 marks a record without a plug-in task. Compare the 0 in the next test, where a task
    // exists but no frame got through.
    EXPECT_EQ(recordInfo().taskProcessingTime, -1);
}

// NoInput has no 'FrameInput', so each frame fails. The start still succeeds and the record stays
// active.
TEST_F(PluginTaskServer, APluginWithoutFrameInputFailsEachFrameAndTheRecordingGoesOn) {
    ASSERT_EQ(startRecording([&] {
                  auto request = recordingRequest(1000);
                  request.tasks.push_back(pluginTask("NoInput", {}));
                  return request;
              }())
                  .result.error,
              tessel::SUCCESS);
    // The log line is the only sign of the per-frame failure, since the start reply was SUCCESS.
    EXPECT_TRUE(session_->server.waitForOutput("Frame handler 'NoInput'. Failed to process frame. Failed to "
                                               "set input 'FrameInput'! It does not exist!"));
    const auto info = recordInfo();
    EXPECT_TRUE(info.isActive);
    EXPECT_EQ(info.taskProcessingTime, 0); // no frame got through Process
    // The stop succeeds here, unlike after a refused start, where it answers PERMISSION.
    EXPECT_EQ(stopRecording().error, tessel::SUCCESS);
}

// One refused start: a trace name, the tasks sent together, and the message expected after the
// common prefix.
struct RefusedTask {
    const char* name;
    std::vector<RecordingTaskInfo> tasks;
    const char* message;
};

// One server for the whole table: every refused start must leave the camera ready for the next.
TEST_F(PluginTaskServer, RefusedPluginTasksAnswerTheirCausesAndLeaveNoHandlerBehind) {
    // Each case fails at a different step: plug-in start, lookup, parameter name, parameter type,
    // option range or an unknown type code. The last case refuses the second of two tasks.
    const RefusedTask cases[] = {
        {"StartRefused",
         {pluginTask("BrightestCell", {numberParameter("Grid", 1, 0)})},
         "Failed to start plugin"},
        {"UnknownPlugin", {pluginTask("Nobody", {})}, "Failed to get plugin 'Nobody': Plugin not loaded"},
        {"UnknownParameter",
         {pluginTask("BrightestCell", {numberParameter("Nope", 1, 1)})},
         "Failed to set parameter 'Nope' for plugin 'BrightestCell': Failed to set parameter 'Nope'! It does "
         "not "
         "exist!"},
        {"WrongType",
         {pluginTask("BrightestCell", {numberParameter("Label", 1, 3)})},
         "Failed to set parameter 'Label' for plugin 'BrightestCell': Invalid parameter type. Got 1 expected "
         "0"},
        {"OptionOutOfRange",
         {pluginTask("BrightestCell", {numberParameter("Colour", 4, 3)})},
         "Failed to set parameter 'Colour' for plugin 'BrightestCell': Invalid parameter value. Constraint "
         "check "
         "failed."},
        {"UnknownType",
         {pluginTask("BrightestCell", {textParameter("Label", 9, "x")})},
         "Failed to set parameter 'Label' for plugin 'BrightestCell': Invalid parameter type. Got 9 expected "
         "0"},
        // The first task has taken the preview over by the time the second is refused.
        {"SecondTaskRefused",
         {pluginTask("BrightestCell", {}), pluginTask("Nobody", {})},
         "Failed to get plugin 'Nobody': Plugin not loaded"},
    };
    // The preview runs across all the cases, so the checks after the loop see whether any refused
    // task left a box in it.
    tessel::UdpImageReceiver receiver;
    ASSERT_EQ(startThumbnail(receiver.port()), tessel::SUCCESS);
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.name);
        auto request = recordingRequest(100);
        for (const auto& task : refused.tasks) {
            request.tasks.push_back(task);
        }
        const auto reply = startRecording(request);
        // Every refusal answers GENERAL, with its cause after a fixed prefix.
        EXPECT_EQ(reply.result.error, tessel::GENERAL);
        EXPECT_EQ(tessel::readText(reply.result.message),
                  std::string("Error trying to configure cuda task: ") + refused.message);
        const auto info = recordInfo();
        // Nothing may remain of a refused start: no active record, no plug-in time, and a stop
        // answers PERMISSION since there is no record.
        EXPECT_FALSE(info.isActive);
        EXPECT_EQ(info.taskProcessingTime, -1);
        EXPECT_EQ(stopRecording().error, tessel::PERMISSION);
    }
    // The stream came back each time and the preview shows the camera's own frames again.
    for (int i = 0; i < 3; ++i) {
        // Three previews in a row without an overlay show that the stream came back and no handler
        // still draws.
        const auto image = receiver.waitImage(5s);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->header.overlay.count, 0u);
    }

    // A valid start after all the refusals shows the camera is still usable.
    auto request = recordingRequest(100);
    request.tasks.push_back(pluginTask("BrightestCell", {}));
    EXPECT_EQ(startRecording(request).result.error, tessel::SUCCESS);
    EXPECT_EQ(stopRecording().error, tessel::SUCCESS);
}

// The same fixture, but the server is started with GPU emulation removed from its environment.
class PluginTaskWithoutGpu : public PluginTaskServer {
protected:
    PluginTaskWithoutGpu() : PluginTaskServer(false) {}
};

TEST_F(PluginTaskWithoutGpu, ThePluginCannotSelectItsDevice) {
    auto request = recordingRequest(100);
    request.tasks.push_back(pluginTask("BrightestCell", {}));
    const auto reply = startRecording(request);
    EXPECT_EQ(reply.result.error, tessel::GENERAL);
    // Only the start of the message is checked. The rest is printed on failure but not compared.
    EXPECT_EQ(
        tessel::readText(reply.result.message)
            .rfind("Error trying to configure cuda task: Failed to set cuda device id 0 for plugin worker "
                   "thread. ",
                   0),
        0u)
        << tessel::readText(reply.result.message);
    // The refusal leaves no plug-in task behind.
    EXPECT_EQ(recordInfo().taskProcessingTime, -1);
}

} // namespace

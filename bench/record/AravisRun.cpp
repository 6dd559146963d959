#include "record/AravisRun.h"
#include "SampleRecords.h"

#include "FakeGvCamera.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "tessel/GeneralUtility.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <quorvane_sim/SimRig.h>

#include <fmt/format.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace recbench {

namespace {

using namespace std::chrono_literals;

// The server and its client; a request's reply, or std::runtime_error when none comes.
struct Session {
    testing_support::ServerProcess server;
    tessel::ProtocolClient client;

    // Throws if the server never listens or the connection fails; the 30 s receive timeout bounds
    // each later reply, so a server that stops answering becomes an exception in reply().
    explicit Session(testing_support::ServerProcess::Options options) : server(std::move(options)) {
        if (!server.waitListening() || !client.connect(server.port())) {
            throw std::runtime_error("the server did not start");
        }
        client.setReceiveTimeout(30s);
    }
    template <typename T> tessel::Reply ask(int32_t type, const T& record) {
        if (!client.sendRequest(type, record)) {
            throw std::runtime_error("the server connection broke");
        }
        return reply(type);
    }
    tessel::Reply ask(int32_t type) {
        if (!client.sendEmptyRequest(type)) {
            throw std::runtime_error("the server connection broke");
        }
        return reply(type);
    }
    // An empty receive (timeout or broken connection) becomes an exception that names the request
    // type.
    tessel::Reply reply(int32_t type) {
        auto received = client.receiveReply();
        if (!received) {
            throw std::runtime_error(fmt::format("no reply to request {}", type));
        }
        return std::move(*received);
    }
};

AravisWriterResult record(Session& session, tessel::serial_id_t serial, FileWriteType writer,
                          const std::filesystem::path& folder, std::chrono::milliseconds duration,
                          std::vector<std::string>& problems) {
    tessel::StartRecordingRequestInfo request;
    request.streaming.serial = serial;
    // The frame count is far beyond what any duration here can deliver, so STOP_RECORD, not the
    // count, ends the recording.
    request.common.framesToSave = 1000000000;
    request.common.recordingTimestamp = {2026, 1, 1, 0, 0, 0, 0};
    RecordingTaskInfo& task = request.tasks.emplace_back();
    task.type = FileSaving;
    task.fileSaving = tessel::FileSavingStartInfo{};
    task.fileSaving.writeType = writer;
    // The Dummy writer gets no storage path; every other writer gets the one folder.
    if (writer != Dummy) {
        GeneralUtility::CopyStringToCharArray(folder.string(), task.fileSaving.paths.emplace_back());
    }
    // The time runs from just before START_RECORD until after the STOP_RECORD reply, so it
    // includes start and stop latency as well as the sleep.
    const auto start = std::chrono::steady_clock::now();
    const auto started = session.ask(START_RECORD, request).as<tessel::StartRecordingResponseInfo>();
    if (started.result.error != tessel::SUCCESS) {
        throw std::runtime_error("START_RECORD failed: " + tessel::readText(started.result.message));
    }
    std::this_thread::sleep_for(duration);
    const auto stopped = session.ask(STOP_RECORD, serial).as<tessel::StopRecordingResponseInfo>();
    AravisWriterResult result;
    result.writer = writer;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Example: 10000 counted frames with 12 bad ones give 9988 saved. A refused stop is only noted
    // in problems and does not throw, so the next writer still runs.
    result.savedFrames = stopped.metadata.countFrames - stopped.metadata.badFrames;
    result.badFrames = stopped.metadata.badFrames;
    if (stopped.error != tessel::SUCCESS) {
        problems.push_back(fmt::format("STOP_RECORD with {} answered {}",
                                       GeneralUtility::FileWriteTypeName(writer), stopped.error));
    }
    // Finds this camera in the status by serial; a negative dropped count is clamped to 0, and a
    // camera missing from the list leaves droppedFrames at 0.
    const auto reply = session.ask(GET_TARN_STATUS);
    const auto& status = reply.as<tessel::SystemStatus>();
    for (std::size_t i = 0; i < status.cameras.size(); ++i) {
        if (status.cameras[i].cameraId == static_cast<int32_t>(serial)) {
            result.droppedFrames = static_cast<uint32_t>(std::max(0, status.cameras[i].droppedFrames));
        }
    }
    // Removing the folder after each writer lets the next one start empty; removal errors are
    // ignored.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

// arv-camera-test-0.8 prints "<n> frames/s - <x> MiB/s" once a second until it is interrupted.
void runTool(const AravisRunSpec& spec, AravisRunResult& result) {
    // Runs the tool under `stdbuf -oL` so each rate line reaches the pipe as it is printed. The
    // tool inherits the default SIGINT handling, and its output is collected only after the
    // interrupt.
    int out[2];
    if (pipe(out) != 0) {
        result.problems.push_back("no pipe for arv-camera-test-0.8");
        return;
    }
    const std::vector<std::string> args = {"stdbuf",
                                           "-oL",
                                           "arv-camera-test-0.8",
                                           "-n",
                                           "127.0.0.1",
                                           "-w",
                                           std::to_string(spec.width),
                                           "-h",
                                           std::to_string(spec.height),
                                           "-f",
                                           std::to_string(spec.framesPerSecond)};
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "stdbuf", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        result.problems.push_back("arv-camera-test-0.8 could not be started");
        return;
    }
    // The tool gets the duration plus one second, then SIGINT; the read loop ends at end of file,
    // once the tool has closed its stdout, and waitpid then reaps it.
    std::this_thread::sleep_for(spec.duration + 1s);
    kill(pid, SIGINT);
    std::string text;
    char chunk[4096];
    for (ssize_t n = 0; (n = read(out[0], chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(n));
    }
    close(out[0]);
    waitpid(pid, nullptr, 0);
    const std::regex line(R"((\d+) frames/s -\s+([0-9.]+) MiB/s)");
    std::vector<std::pair<double, double>> rates;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        rates.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    }
    // The first line is dropped as warm-up, so at least two lines are needed. Example: lines of
    // 400, 980 and 1000 frames/s give (980 + 1000) / 2 = 990; dividing each term by rates.size() -
    // 1 and summing yields that mean.
    if (rates.size() < 2) {
        result.problems.push_back("arv-camera-test-0.8 printed no rates");
        return;
    }
    for (std::size_t i = 1; i < rates.size(); ++i) {
        result.toolFramesPerSecond += rates[i].first / static_cast<double>(rates.size() - 1);
        result.toolMiBPerSecond += rates[i].second / static_cast<double>(rates.size() - 1);
    }
}

} // namespace

AravisRunResult runAravisRecording(const AravisRunSpec& spec, const std::filesystem::path& directory) {
    testing_support::FakeGvCamera fake;
    if (!fake.running()) {
        throw std::runtime_error(std::string(testing_support::kFakeCameraProgram) +
                                 " does not run (Debian package aravis-tools)");
    }
    AravisRunResult result;
    const tessel::serial_id_t serial = quorvane_sim::deviceSerialFromText("GV01");
    {
        testing_support::TempDir rigDir;
        std::ofstream(rigDir.path() / "rig.json") << R"({ "aravis": { "interfaces": ["127.0.0.1"] } })";
        Session session(testing_support::ServerProcess::Options{
            .environment = {{"QUORVANE_SIM_CONFIG", (rigDir.path() / "rig.json").string()}}});
        // A fresh server knows no camera until its first discovery pass.
        tessel::OpenCameraRequestInfo open;
        open.serial = serial;
        int32_t opened = tessel::CAM_NOT_FOUND;
        // Asks OPEN_CAMERA every 100 ms for up to 10 s while the answer is CAM_NOT_FOUND; any
        // other answer ends the loop at once, and anything but SUCCESS is thrown below.
        for (const auto end = std::chrono::steady_clock::now() + 10s;
             opened == tessel::CAM_NOT_FOUND && std::chrono::steady_clock::now() < end;) {
            std::this_thread::sleep_for(100ms);
            opened = session.ask(OPEN_CAMERA, open).as<tessel::OpenCameraResponseInfo>().result.error;
        }
        if (opened != tessel::SUCCESS) {
            throw std::runtime_error(fmt::format("the server could not open the fake camera: {}", opened));
        }
        SetParametersRequestInfo set;
        set.serial = serial;
        set.parameters.push_back(testing_support::uint32Parameter("Width", spec.width));
        set.parameters.push_back(testing_support::uint32Parameter("Height", spec.height));
        set.parameters.push_back(testing_support::uint32Parameter("FrameRate", spec.framesPerSecond));
        // The SET_PARAMETERS reply is not checked; the rate the device actually took is read back
        // below instead.
        session.ask(SET_PARAMETERS, set);
        GetParametersRequestInfo get;
        get.serial = serial;
        char name[32] = "FrameRate";
        get.names.push_back(name);
        const auto rate = session.ask(GET_PARAMETERS, get);
        using List = tessel::StaticVector<GetParameterResponseInfo, tessel::kMaxParametersPerRequest>;
        // Only a reply holding exactly one parameter is used, and the start of its value bytes is
        // copied into deviceFrameRate; otherwise that field stays 0.
        if (const auto& list = rate.as<List>(); list.size() == 1) {
            std::memcpy(&result.deviceFrameRate, list[0].parameter.value, sizeof result.deviceFrameRate);
        }
        // Dummy runs first, then DirectIO, both in the same session, so the camera stays open
        // between them.
        for (const FileWriteType writer : {Dummy, DirectIO}) {
            result.writers.push_back(
                record(session, serial, writer, directory / "aravis", spec.duration, result.problems));
        }
        session.ask(CLOSE_CAMERA, serial); // gives the device back before the tool takes it
    }
    // The tool runs only after the session block has closed, since it needs the device the server
    // had open.
    runTool(spec, result);
    return result;
}

} // namespace recbench

/*
 * Runs one server process with a simulated camera rig and drives it through the protocol client.
 * The constructor writes a rig description to a temporary file and names it in the server's
 * environment. It then starts the server, connects, polls discovery until the rig's cameras appear
 * and opens them all with fixed CPU placements, throwing on any failure. Every request goes
 * through ask or askEmpty, which throw when sending fails or no reply arrives, so callers only
 * handle replies. Per-camera requests follow serials_, which is sorted ascending, and logSince
 * lets callers read the server's output in successive slices.
 */
#include "RecordingSession.h"

#include "tessel/GeneralUtility.h"
#include "tessel/Protocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

namespace recbench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Camera i of the rig gets serial kFirstSerial + i.
constexpr tessel::serial_id_t kFirstSerial = 61000001;

std::string rigJson(const RigSpec& rig) {
    // Two cameras a simulated adapter port, as a capture machine spreads them over its network ports.
    const uint32_t ports = (rig.cameras + 1) / 2;
    std::string portList;
    for (uint32_t p = 0; p < ports; ++p) {
        // Port p gets the address 192.168.(110+p).1; every entry but the first is preceded by a
        // comma.
        portList += fmt::format(R"({}{{"deviceId": 1, "port": {}, "address": "192.168.{}.1"}})",
                                p == 0 ? "" : ",", p, 110 + p);
    }
    std::string cameras;
    for (uint32_t i = 0; i < rig.cameras; ++i) {
        // Camera i sits on port i/2 at 192.168.(110+i/2).(11+i%2), so camera 3 is on port 1 at
        // 192.168.111.12. maxFrameRate is at least 1000 and never below the requested rate.
        cameras += fmt::format(
            R"({}{{"serial": {}, "model": "QV-2300M", "adapter": {{"deviceId": 1, "port": {}}},
               "ip": "192.168.{}.{}", "sensor": [{}, {}], "pixelFormats": ["Mono8"], "pixelFormat": "Mono8",
               "frameRate": {}, "maxFrameRate": {}}})",
            i == 0 ? "" : ",", kFirstSerial + i, i / 2, 110 + i / 2, 11 + i % 2, rig.width, rig.height,
            rig.framesPerSecond, std::max<uint32_t>(rig.framesPerSecond, 1000));
    }
    return R"({"ports": [)" + portList + R"(], "cameras": [)" + cameras + "]}";
}

} // namespace

// tm_year counts from 1900 and tm_mon from zero, hence the offsets. The milliseconds come from the
// same clock reading as the seconds.
tessel::RecordingTimestamp recordingTimestampNow() {
    const auto clock = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(clock);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.time_since_epoch()).count() % 1000;
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,           local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int32_t>(ms)};
}

RecordingSession::RecordingSession(const RigSpec& rig, const std::string& adminAddress) : rig_(rig) {
    if (rig.cameras == 0 || rig.cameras > tessel::kMaxCameras) {
        throw std::invalid_argument(
            fmt::format("{} cameras: 1 to {} are possible", rig.cameras, tessel::kMaxCameras));
    }
    const fs::path rigFile = rigDir_.path() / "rig.json";
    // The temporary stream is flushed and closed at the end of the statement, before the server is
    // started and reads the file.
    std::ofstream(rigFile) << rigJson(rig);
    testing_support::ServerProcess::Options options;
    options.environment["QUORVANE_SIM_CONFIG"] = rigFile.string();
    // An empty address leaves the variable unset in the server's environment.
    if (!adminAddress.empty()) {
        options.environment["LUMORA_ADMIN_ADDRESS"] = adminAddress;
    }
    server_.emplace(options);
    // The server's output is included in the error so a failed start can be diagnosed.
    if (!server_->waitListening(20s)) {
        throw std::runtime_error("the server did not start:\n" + server_->output());
    }
    probe_.emplace(server_->pid());
    if (!client_.connect(server_->port())) {
        throw std::runtime_error("cannot connect to the server");
    }
    // Stopping a recording waits for every queued frame to reach the disk: allow for a slow disk.
    client_.setReceiveTimeout(600s);

    const auto end = std::chrono::steady_clock::now() + 20s;
    // Asks again until the rig's cameras are all listed. serials_ is rebuilt from each reply,
    // waiting 50 ms between tries, and the attempt fails after 20 s.
    while (serials_.size() < rig.cameras) {
        const auto reply = askEmpty(GET_CAMERA_CONFIG);
        serials_.clear();
        for (const auto& camera : reply.as<tessel::StaticVector<tessel::CameraDiscoveryInfo, 64>>()) {
            serials_.push_back(camera.camera.serial);
        }
        if (serials_.size() < rig.cameras) {
            if (std::chrono::steady_clock::now() > end) {
                throw std::runtime_error(
                    fmt::format("the server discovered {} of {} cameras", serials_.size(), rig.cameras));
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    // Sorted ascending so that every per-camera request and result list has a stable order.
    std::sort(serials_.begin(), serials_.end());

    // Every camera's streaming thread on a CPU of its own, its savers on the CPUs after all streaming
    // threads, as an operator spreads a rig over the machine.
    const uint32_t cpus = std::max(1u, std::thread::hardware_concurrency());
    auto open = std::make_unique<tessel::StaticVector<tessel::OpenCameraRequestInfo, 64>>();
    for (std::size_t i = 0; i < serials_.size(); ++i) {
        auto& request = open->emplace_back();
        request = tessel::OpenCameraRequestInfo{};
        request.serial = serials_[i];
        request.configuration.streamCpu = static_cast<int32_t>(i % cpus);
        // Streaming thread i goes on CPU i, and saver placement starts after all streaming CPUs,
        // stepping by rootsPerCamera. With 4 cameras, 2 roots and 16 CPUs, streaming uses CPUs 0
        // to 3 and the savers start at 4, 6, 8 and 10; with fewer CPUs the numbers wrap.
        request.configuration.saveCpu =
            static_cast<int32_t>((rig.cameras + i * std::max(1u, rig.rootsPerCamera)) % cpus);
    }
    const auto opened = ask(OPEN_CAMERA_LIST, *open);
    for (const auto& camera : opened.as<tessel::StaticVector<tessel::OpenCameraResponseInfo, 64>>()) {
        // The first camera that failed to open aborts construction.
        if (camera.result.error != tessel::SUCCESS) {
            throw std::runtime_error(fmt::format("opening camera {} failed: {} {}", camera.serial,
                                                 tessel::errorName(camera.result.error),
                                                 tessel::readText(camera.result.message)));
        }
    }
}

RecordingSession::~RecordingSession() {
    // Disconnecting ends the server in order (cameras closed, threads stopped); a server that hangs is
    // killed.
    client_.close();
    // The server gets 20 s to exit on its own after the disconnect before it is killed.
    if (server_ && !server_->waitExit(20s)) {
        server_->kill();
    }
}

template <typename Record> tessel::Reply RecordingSession::ask(int32_t type, const Record& record) {
    if (!client_.sendRequest(type, record)) {
        throw std::runtime_error(fmt::format("sending {} failed", tessel::requestTypeName(type)));
    }
    auto reply = client_.receiveReply();
    // An empty reply, for example after the 600 s receive timeout, is raised as an error.
    if (!reply) {
        throw std::runtime_error(fmt::format("no reply to {}", tessel::requestTypeName(type)));
    }
    return *reply;
}

tessel::Reply RecordingSession::askEmpty(int32_t type) {
    if (!client_.sendEmptyRequest(type)) {
        throw std::runtime_error(fmt::format("sending {} failed", tessel::requestTypeName(type)));
    }
    auto reply = client_.receiveReply();
    if (!reply) {
        throw std::runtime_error(fmt::format("no reply to {}", tessel::requestTypeName(type)));
    }
    return *reply;
}

void RecordingSession::startRecording(const std::vector<std::vector<fs::path>>& paths, FileWriteType writer,
                                      uint32_t framesToSave) {
    // One timestamp is shared by every camera, so all recordings of a take carry the same start
    // time.
    const auto take = recordingTimestampNow();
    auto requests = std::make_unique<tessel::StaticVector<tessel::StartRecordingRequestInfo, 64>>();
    for (std::size_t i = 0; i < serials_.size(); ++i) {
        auto& request = requests->emplace_back();
        request = tessel::StartRecordingRequestInfo{};
        request.streaming.serial = serials_[i];
        request.common.framesToSave = framesToSave;
        request.common.recordingTimestamp = take;
        // Each camera gets one FileSaving task; a camera beyond the end of paths gets no storage
        // path.
        auto& task = request.tasks.emplace_back();
        task.type = FileSaving;
        task.fileSaving = tessel::FileSavingStartInfo{};
        task.fileSaving.writeType = writer;
        if (i < paths.size()) {
            for (const auto& path : paths[i]) {
                GeneralUtility::CopyStringToCharArray(path.string(), task.fileSaving.paths.emplace_back());
            }
        }
    }
    const auto reply = ask(START_RECORD_LIST, *requests);
    // Throws at the first camera that failed; cameras started before it keep recording.
    for (const auto& started : reply.as<tessel::StaticVector<tessel::StartRecordingResponseInfo, 64>>()) {
        if (started.result.error != tessel::SUCCESS) {
            throw std::runtime_error(fmt::format("camera {} did not start recording: {} {}", started.serial,
                                                 tessel::errorName(started.result.error),
                                                 tessel::readText(started.result.message)));
        }
    }
}

std::vector<tessel::RecordingProgressUpdate> RecordingSession::recordInfo() {
    std::vector<tessel::RecordingProgressUpdate> infos;
    // One GET_CURRENT_RECORD_INFO per camera in serials_ order, so recordTake can pair infos[i]
    // with serials()[i].
    for (const auto serial : serials_) {
        infos.push_back(ask(GET_CURRENT_RECORD_INFO, serial).as<tessel::RecordingProgressUpdate>());
    }
    return infos;
}

std::vector<tessel::StopRecordingResponseInfo> RecordingSession::stopRecording() {
    SerialList list;
    for (const auto serial : serials_) {
        list.push_back(serial);
    }
    const auto reply = ask(STOP_RECORD_LIST, list);
    const auto& stopped = reply.as<tessel::StaticVector<tessel::StopRecordingResponseInfo, 64>>();
    return {stopped.begin(), stopped.end()};
}

tessel::SystemStatus RecordingSession::status() {
    return askEmpty(GET_TARN_STATUS).as<tessel::SystemStatus>();
}

std::vector<bool> RecordingSession::deleteDirectories(const std::vector<fs::path>& directories) {
    std::vector<bool> removed;
    // Requests are sent in batches of at most kMaxDeletePaths entries; with a limit of 4, ten
    // directories would go as 4, 4 and 2. Results are appended in reply order.
    for (std::size_t first = 0; first < directories.size(); first += tessel::kMaxDeletePaths) {
        tessel::StaticVector<tessel::DeletePathRequestInfo, tessel::kMaxDeletePaths> request;
        for (std::size_t i = first; i < std::min(directories.size(), first + tessel::kMaxDeletePaths); ++i) {
            GeneralUtility::CopyStringToCharArray(directories[i].string(), request.emplace_back().path);
        }
        const auto reply = ask(DELETE_DIRECTORIES, request);
        for (const auto& entry :
             reply.as<tessel::StaticVector<tessel::DeletePathResponseInfo, tessel::kMaxDeletePaths>>()) {
            removed.push_back(entry.error == tessel::SUCCESS);
        }
    }
    return removed;
}

std::string RecordingSession::logSince(std::size_t& offset) const {
    const std::string all = server_->output();
    // If the output is shorter than the offset, the result is empty; either way the offset moves
    // to the current end.
    std::string text = offset < all.size() ? all.substr(offset) : std::string{};
    offset = all.size();
    return text;
}

} // namespace recbench

// Developer demo: records a short take of every camera a running LumoraProServer has discovered.
//
//   lumora-record-demo [--host 127.0.0.1] [--port 6666] [--frames 200] [--out DIR]
//
// Waits for the server's discovery, opens every discovered camera, starts one recording list (one raw
// recording per camera into DIR/<serial>), waits until every camera has saved its frames, stops the list
// and prints where the files are and how many frames each camera recorded. Exit code 0 when every camera
// recorded all its frames.

#include "PortArgument.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Protocol.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fmt/format.h>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Sends one request and blocks for its reply, so requests on the connection strictly alternate
// with replies. A failed send or a missing reply becomes an exception naming the request type,
// which main's single catch reports with exit code 1.
tessel::Reply ask(tessel::ProtocolClient& client, int32_t type, const void* body, int32_t size) {
    if (!client.sendRequest(type, body, size)) {
        throw std::runtime_error(fmt::format("sending {} failed", tessel::requestTypeName(type)));
    }
    auto reply = client.receiveReply();
    if (!reply) {
        throw std::runtime_error(fmt::format("no reply to {}", tessel::requestTypeName(type)));
    }
    return *reply;
}
// Sends the record's whole in-memory image, so sizeof(Record) fixes the body size. The callers
// below pass request structs, a bare serial and a SerialList.
template <typename Record>
tessel::Reply ask(tessel::ProtocolClient& client, int32_t type, const Record& record) {
    return ask(client, type, &record, static_cast<int32_t>(sizeof(Record)));
}

// Polls GET_CAMERA_CONFIG every 100 ms until a reply lists at least one camera or 10 s have
// passed, and returns each listed serial. The reply is read as a list of up to 64 discovery
// records. If the time runs out, the result is empty, and main treats that as an error.
std::vector<tessel::serial_id_t> discoveredCameras(tessel::ProtocolClient& client) {
    std::vector<tessel::serial_id_t> serials;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (serials.empty() && std::chrono::steady_clock::now() < end) {
        if (!client.sendEmptyRequest(GET_CAMERA_CONFIG)) {
            throw std::runtime_error("sending GET_CAMERA_CONFIG failed");
        }
        const auto reply = client.receiveReply();
        if (!reply) {
            throw std::runtime_error("no reply to GET_CAMERA_CONFIG");
        }
        for (const auto& camera : reply->as<tessel::StaticVector<tessel::CameraDiscoveryInfo, 64>>()) {
            serials.push_back(camera.camera.serial);
        }
        if (serials.empty()) {
            std::this_thread::sleep_for(100ms);
        }
    }
    return serials;
}

// Splits the local wall-clock time into the timestamp fields. tm_year counts from 1900 and tm_mon
// from 0, hence the additions. The milliseconds are the epoch time in ms modulo 1000. localtime_r
// is the POSIX reentrant form.
tessel::RecordingTimestamp now() {
    const auto clock = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(clock);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.time_since_epoch()).count() % 1000;
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,           local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int32_t>(ms)};
}

} // namespace

// Runs the steps in a fixed order: timestamp, folder, connect, discover, open each camera, start
// one list, wait, stop the list, print the table. An unknown argument prints usage and exits with
// 1, and --help exits with 0.
int main(int argc, char** argv) {
    try {
        std::string host = "127.0.0.1";
        uint16_t port = 6666;
        uint32_t frames = 200;
        std::filesystem::path out;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            auto next = [&]() -> std::string {
                if (i + 1 >= argc) {
                    throw std::runtime_error(arg + " needs a value");
                }
                return argv[++i];
            };
            if (arg == "--host") {
                host = next();
            } else if (arg == "--port") {
                port = tools::parsePortArgument(next());
            } else if (arg == "--frames") {
                frames = static_cast<uint32_t>(std::stoul(next()));
            } else if (arg == "--out") {
                out = next();
            } else {
                std::cout << "usage: lumora-record-demo [--host H] [--port P] [--frames N] [--out DIR]\n";
                return arg == "--help" || arg == "-h" ? 0 : 1;
            }
        }
        // One timestamp serves both as the default folder name and as every recording's
        // recordingTimestamp, so all cameras in the take share it.
        const tessel::RecordingTimestamp take = now();
        if (out.empty()) {
            out = std::filesystem::temp_directory_path() /
                  ("lumora-take-" + GeneralUtility::TimestampToString(take));
        }
        // The folder is made absolute against this program's working directory. That absolute text
        // goes into every request and into the printed table.
        out = std::filesystem::absolute(out);

        tessel::ProtocolClient client;
        if (!client.connect(port, host, 10s)) {
            throw std::runtime_error(fmt::format("cannot connect to {}:{}", host, port));
        }
        // The 60 s limit applies to every reply from here on, including the discovery polls.
        client.setReceiveTimeout(60s);

        const auto serials = discoveredCameras(client);
        if (serials.empty()) {
            throw std::runtime_error("the server discovered no camera");
        }
        // Cameras are opened one request at a time. The first failure stops the run with the
        // server's error name and message.
        for (const auto serial : serials) {
            tessel::OpenCameraRequestInfo open;
            open.serial = serial;
            const auto opened = ask(client, OPEN_CAMERA, open).as<tessel::OpenCameraResponseInfo>();
            if (opened.result.error != tessel::SUCCESS) {
                throw std::runtime_error(fmt::format("opening camera {} failed: {} {}", serial,
                                                     tessel::errorName(opened.result.error),
                                                     tessel::readText(opened.result.message)));
            }
        }
        fmt::print("Opened {} cameras; recording {} frames each into {}\n", serials.size(), frames,
                   out.string());

        // Holds up to 64 full start records, one per camera, in discovery order. It is sent as one
        // block, so its size is that of the whole container.
        auto requests = std::make_unique<tessel::StaticVector<tessel::StartRecordingRequestInfo, 64>>();
        for (const auto serial : serials) {
            auto& request = requests->emplace_back();
            // The new element is assigned a value-initialized record, so every field not set below
            // starts at its default.
            request = tessel::StartRecordingRequestInfo{};
            request.streaming.serial = serial;
            request.common.framesToSave = frames;
            request.common.recordingTimestamp = take;
            // Each camera gets exactly one task: standard file saving into the single path
            // out/<serial>, copied into the record's fixed-size character array.
            auto& task = request.tasks.emplace_back();
            task.type = FileSaving;
            task.fileSaving = tessel::FileSavingStartInfo{};
            task.fileSaving.writeType = Standard;
            GeneralUtility::CopyStringToCharArray((out / std::to_string(serial)).string(),
                                                  task.fileSaving.paths.emplace_back());
        }
        // All cameras start in one START_RECORD_LIST request. The reply is read as one response
        // per camera, and any camera that did not start aborts the run.
        const auto startReply = ask(client, START_RECORD_LIST, *requests);
        for (const auto& started :
             startReply.as<tessel::StaticVector<tessel::StartRecordingResponseInfo, 64>>()) {
            if (started.result.error != tessel::SUCCESS) {
                throw std::runtime_error(fmt::format("camera {} did not start recording: {} {}",
                                                     started.serial, tessel::errorName(started.result.error),
                                                     tessel::readText(started.result.message)));
            }
        }

        // A single 120 s deadline is shared by all cameras, not one per camera. The check comes
        // after each query, so every camera is asked at least once. Once the deadline has passed,
        // each remaining camera gets one query and its loop ends.
        const auto end = std::chrono::steady_clock::now() + 120s;
        for (const auto serial : serials) {
            while (true) {
                const auto info =
                    ask(client, GET_CURRENT_RECORD_INFO, serial).as<tessel::RecordingProgressUpdate>();
                if (!info.isActive || std::chrono::steady_clock::now() > end) {
                    break;
                }
                std::this_thread::sleep_for(50ms);
            }
        }

        // All serials go into one STOP_RECORD_LIST request, in the same order they were opened.
        SerialList list;
        for (const auto serial : serials) {
            list.push_back(serial);
        }
        const auto stopReply = ask(client, STOP_RECORD_LIST, list);
        bool complete = true;
        fmt::print("{:>10}  {:>7}  {:>4}  {}\n", "camera", "frames", "bad", "folder");
        // Prints one table row per stop response. The error name is added in parentheses only when
        // the camera did not report SUCCESS.
        for (const auto& stopped :
             stopReply.as<tessel::StaticVector<tessel::StopRecordingResponseInfo, 64>>()) {
            const auto& metadata = stopped.metadata;
            fmt::print("{:>10}  {:>7}  {:>4}  {}{}\n", stopped.serial, metadata.countFrames,
                       metadata.badFrames, (out / std::to_string(stopped.serial)).string(),
                       stopped.error == tessel::SUCCESS ? "" : " (" + tessel::errorName(stopped.error) + ")");
            // A take is complete only when every camera reports SUCCESS, exactly the requested
            // frame count and zero bad frames. For example, with --frames 200, a camera that saved
            // 199 frames makes the exit code 2.
            complete = complete && stopped.error == tessel::SUCCESS && metadata.countFrames == frames &&
                       metadata.badFrames == 0;
        }
        return complete ? 0 : 2;
    } catch (const std::exception& e) {
        std::cerr << "lumora-record-demo: " << e.what() << "\n";
        return 1;
    }
}

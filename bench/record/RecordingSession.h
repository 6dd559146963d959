#pragma once
// One real LumoraProServer with a rig of identical simulated Mono8 cameras, driven through the protocol as
// the client drives it: discovery, OPEN_CAMERA_LIST, START_RECORD_LIST, GET_CURRENT_RECORD_INFO,
// STOP_RECORD_LIST.

#include "ProcessProbe.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "tessel/Enums.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace recbench {

struct RigSpec {
    uint32_t cameras = 4;
    uint32_t width = 1024; // Mono8: one byte a pixel, so width x height is the frame size
    uint32_t height = 1024;
    uint32_t framesPerSecond = 30; // of every camera
    uint32_t rootsPerCamera = 1;   // only to place the frame savers on CPUs of their own
};

class RecordingSession {
public:
    // Starts the server on a free loopback port, waits for its discovery of the rig and opens every camera.
    // Raises std::runtime_error naming what failed.
    RecordingSession(const RigSpec& rig, const std::string& adminAddress);
    ~RecordingSession();
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    const std::vector<tessel::serial_id_t>& serials() const { return serials_; }
    const RigSpec& rig() const { return rig_; }
    const ProcessProbe& probe() const { return *probe_; }

    // One raw recording per camera: paths[i] are camera i's storage paths (none for Dummy). Raises with the
    // first camera's error text when a camera does not start.
    void startRecording(const std::vector<std::vector<std::filesystem::path>>& paths, FileWriteType writer,
                        uint32_t framesToSave);
    std::vector<tessel::RecordingProgressUpdate> recordInfo();
    std::vector<tessel::StopRecordingResponseInfo> stopRecording();
    tessel::SystemStatus status();
    // DELETE_DIRECTORIES: empties each directory; false for those the server could not empty.
    std::vector<bool> deleteDirectories(const std::vector<std::filesystem::path>& directories);

    // The server's log output from `offset` on; offset moves to its end.
    std::string logSince(std::size_t& offset) const;

private:
    template <typename Record> tessel::Reply ask(int32_t type, const Record& record);
    tessel::Reply askEmpty(int32_t type);

    RigSpec rig_;
    testing_support::TempDir rigDir_;
    std::optional<testing_support::ServerProcess> server_;
    std::optional<ProcessProbe> probe_;
    tessel::ProtocolClient client_;
    std::vector<tessel::serial_id_t> serials_;
};

// The current local time as a recording's start time.
tessel::RecordingTimestamp recordingTimestampNow();

} // namespace recbench

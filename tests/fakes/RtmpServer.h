#pragma once

#include "TempDir.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace testing_support {

// A real RTMP server for tests: nginx with Debian's RTMP module (packages nginx and libnginx-mod-rtmp) in the
// foreground, as one process, on a free port of 127.0.0.1, with its configuration, logs and recordings in a
// private temporary folder. Application "live" records every published stream to <stream>.flv exactly as
// received. Nothing of the machine's own nginx (configuration, service, port 80) is used or touched. The
// server is stopped on destruction.
class RtmpServer {
public:
    RtmpServer();
    ~RtmpServer();
    RtmpServer(const RtmpServer&) = delete;
    RtmpServer& operator=(const RtmpServer&) = delete;

    // Waits until the server listens; false when it exited or could not start (see log()).
    bool waitListening(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    uint16_t port() const { return port_; }
    // rtmp://127.0.0.1:<port>/live/<stream>
    std::string url(const std::string& stream) const;
    // Where the server records the stream.
    std::filesystem::path recording(const std::string& stream) const;

    // Publishing clients that connected so far.
    int connectionCount() const;
    // Waits until `count` clients have disconnected, so their recordings are complete.
    bool waitDisconnected(int count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The server's error log and its standard output and error.
    std::string log() const;

private:
    int countInLog(const std::string& text) const;

    TempDir dir_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

} // namespace testing_support

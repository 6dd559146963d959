#pragma once

#include "SanitizerBuild.h"
#include "TempDir.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// A TCP port nothing is bound to, kept for this process until it ends: no other test program is handed it,
// and no bind(0) or outgoing connection takes it, so a server started on it later finds it free.
uint16_t freeTcpPort();

// A "<field>: <n> kB" line of /proc/<pid>/status (VmRSS, RssAnon, ...) in KiB; -1 when it cannot be read.
long procStatusKiB(pid_t pid, const std::string& field);

// True when some socket listens on the TCP port (read from /proc/net/tcp, without connecting to it).
bool isListening(uint16_t port);

// The local IPv4 addresses (dotted decimal, "0.0.0.0" for every interface) of the sockets listening on the
// TCP port, read from /proc/net/tcp: where a server can be reached from, without trying other networks.
std::vector<std::string> listeningIpv4Addresses(uint16_t port);

// The real LumoraProServer as a child process with its own temporary APPDATA and captured output. Unless
// the caller's environment names a TMPDIR, the server gets one inside its temporary folder: it stores
// uploaded files under their own names there, and concurrent tests uploading "firmware.bin" would otherwise
// overwrite each other's file in /tmp.
// The build's module folder leads LD_LIBRARY_PATH, so the server finds the NIC driver stand-in by name
// (an "LD_LIBRARY_PATH" in Options::environment replaces that). The process is killed on destruction if it
// is still running.
class ServerProcess {
public:
    struct Options {
        std::vector<std::string> arguments; // after the program name; "-p <port>" is added when port != 0
        uint16_t port = 0;                  // 0: pick a free one
        std::map<std::string, std::string> environment; // added to / overriding the inherited environment
        std::vector<std::string> unsetEnvironment;      // removed from the inherited environment
        bool useTempAppData = true;
        // Runs the server as an unprivileged user (nobody): a guard that failed could then not harm the
        // machine. The temporary APPDATA is opened to that user.
        bool unprivileged = false;
        // When set, stdout and stderr go to this descriptor (say a pipe the test controls) in place of the
        // output file, and output() stays empty.
        int outputFd = -1;
    };

    ServerProcess();
    explicit ServerProcess(Options options);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::filesystem::path& appData() const { return dir_.path(); }
    std::filesystem::path logFolder() const;

    // Waits until the server listens on its port; false when it exited or the time ran out. The bound only
    // catches a server that hangs (an exit ends the wait at once), so it leaves room for a loaded machine.
    bool waitListening(std::chrono::milliseconds timeout = std::chrono::seconds(30) * kSanitizerSlowdown);
    // Waits for the process to end; its exit status, or nothing on time-out / abnormal end. A server that
    // exits on its own may first have to start (loading its libraries alone took over 10 s on a loaded
    // machine), so the bound is waitListening's: it only catches a hang.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(30) *
                                                                    kSanitizerSlowdown);
    bool running();
    void kill();
    // The exit status of a process that ended without kill() from here (a crash, an exit it was asked for,
    // the kernel's OOM killer); nothing while it runs or once killed from here.
    std::optional<int> endedUnkilled();

    // Everything the process wrote to stdout and stderr so far.
    std::string output() const;
    // The last `lines` lines of output() (the whole output when it has fewer).
    std::string outputTail(std::size_t lines) const;
    // The last `lines` lines of output() logged as a warning, an error or critical.
    std::string outputWarnings(std::size_t lines) const;
    // Waits until the output contains the text.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    TempDir dir_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    std::optional<int> status_;
    bool killedHere_ = false;
};

} // namespace testing_support

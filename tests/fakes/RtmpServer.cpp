/*
 * Runs nginx with its RTMP module as a child process, in a private temporary folder on a port from
 * freeTcpPort, and answers questions about it from the files it writes there. The constructor
 * writes nginx.conf, spawns the program with its console output sent to logs/output.txt, and
 * throws when the spawn fails. waitListening then polls for the port or for the child's exit.
 * Connection counts come from phrases counted in logs/error.log. The destructor sends SIGTERM,
 * falls back to SIGKILL after five seconds, and reaps the child.
 */
#include "RtmpServer.h"

#include "PollUntil.h"
#include "ServerProcess.h"
#include "TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support {

namespace {

constexpr const char* kNginxPaths[] = {"/usr/sbin/nginx", "/usr/bin/nginx"};
constexpr const char* kModulePath = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

// The first executable path in kNginxPaths; otherwise the bare name, which posix_spawnp looks up
// in PATH.
std::string nginxProgram() {
    for (const char* path : kNginxPaths) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return "nginx";
}

} // namespace

RtmpServer::RtmpServer() : port_(freeTcpPort()) {
    const auto& root = dir_.path();
    // Both folders must exist before nginx starts, since the configuration points record_path and
    // error_log into them.
    std::filesystem::create_directories(root / "records");
    std::filesystem::create_directories(root / "logs");
    // One process (no master, no workers), so no user switch and no shared state between processes, and
    // its own error log from the first line on (-e).
    std::ofstream(root / "nginx.conf") << fmt::format(
        R"(load_module {module};
daemon off;
master_process off;
pid {root}/nginx.pid;
error_log {root}/logs/error.log info;
events {{ worker_connections 64; }}
rtmp {{
    server {{
        listen 127.0.0.1:{port};
        application live {{
            live on;
            record all;
            record_path {root}/records;
            record_unique off;
        }}
    }}
}}
)",
        fmt::arg("module", kModulePath), fmt::arg("root", root.string()), fmt::arg("port", port_));

    const std::string program = nginxProgram();
    // The trailing slash makes the folder nginx's prefix, so paths it resolves from the prefix
    // stay inside it.
    const std::string prefix = root.string() + "/";
    const std::string config = (root / "nginx.conf").string();
    const std::string errorLog = (root / "logs" / "error.log").string();
    std::vector<std::string> arguments{program, "-p", prefix, "-c", config, "-e", errorLog};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        // argv points into the strings of `arguments`, which must stay alive and unchanged until
        // posix_spawnp has run.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string output = (root / "logs" / "output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // This duplication must follow the open of STDOUT_FILENO, or stderr would not go to
    // output.txt.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error(
            fmt::format("cannot start {} (install nginx and libnginx-mod-rtmp)", program));
    }
}

RtmpServer::~RtmpServer() {
    // pid_ is -1 when the start failed or when waitListening already reaped an ended nginx.
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    // A waitpid that returns pid_ also reaps the child, so nothing is left to wait for on success.
    if (pollUntil([this] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(5),
                  std::chrono::milliseconds(10))) {
        return;
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool RtmpServer::waitListening(std::chrono::milliseconds timeout) {
    bool listening = false;
    pollUntil(
        [&] {
            // The assignment records whether the port was seen, and it ends the poll.
            if ((listening = isListening(port_))) {
                return true;
            }
            // An nginx that has ended will never listen.
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                // That waitpid reaped the child, so -1 keeps the destructor from signalling a pid
                // that may since have been reused.
                pid_ = -1;
                return true;
            }
            return false;
        },
        timeout, std::chrono::milliseconds(10));
    // pollUntil's own result is not used: an exit ends the poll with true while listening stays
    // false.
    return listening;
}

std::string RtmpServer::url(const std::string& stream) const {
    return fmt::format("rtmp://127.0.0.1:{}/live/{}", port_, stream);
}

std::filesystem::path RtmpServer::recording(const std::string& stream) const {
    return dir_.path() / "records" / (stream + ".flv");
}

int RtmpServer::connectionCount() const {
    return countInLog("client connected");
}

bool RtmpServer::waitDisconnected(int count, std::chrono::milliseconds timeout) const {
    return pollUntil([&] { return countInLog(" disconnect, client") >= count; }, timeout,
                     std::chrono::milliseconds(20));
}

std::string RtmpServer::log() const {
    return readFile(dir_.path() / "logs" / "error.log") + readFile(dir_.path() / "logs" / "output.txt");
}

int RtmpServer::countInLog(const std::string& text) const {
    const std::string errors = readFile(dir_.path() / "logs" / "error.log");
    int count = 0;
    // Each search resumes past the whole match, so overlaps count once: "aa" in "aaaa" counts 2,
    // not 3.
    for (auto at = errors.find(text); at != std::string::npos; at = errors.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

} // namespace testing_support

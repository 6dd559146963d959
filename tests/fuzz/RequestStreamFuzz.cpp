// Any byte stream a client could send, through the server's own request loop: reception into the request
// buffer, the request table and every handler of a capture controller with the simulated cameras (the
// built-in rig). Each input is one connection: a fresh reply server and controller, the input sent and the
// connection shut, the replies read and dropped, the controller destroyed as at a disconnect (cameras closed,
// recordings stopped and their metadata written).
//
// The handlers act on the machine (they delete, create and record into the folders a request names), so the
// target runs in a folder of its own with its own application-data, home and temporary folders, an empty
// PATH (no outside program such as the RAM-disk tool is found) and an administration-service address nobody
// listens on. Every '/' of the input is made '_' and every ".." becomes "._", so whatever a request names is
// a single name inside that folder. This confines the paths without changing anything else the bytes mean.

#include "control/CaptureController.h"
#include "control/NicDriverController.h"
#include "control/RequestReplyServer.h"
#include "control/RequestTable.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path g_sandbox;

// The server's end of the connection is one end of a socket pair; the reply server owns and closes it.
class PairedReplyServer : public CRequestReplyServer {
public:
    explicit PairedReplyServer(int connectedSocket) { socket_ = connectedSocket; }
};

void confinePaths(std::vector<uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '/') {
            bytes[i] = '_';
        } else if (bytes[i] == '.' && i + 1 < bytes.size() && bytes[i + 1] == '.') {
            bytes[i + 1] = '_';
        }
    }
}

void sendAll(int fd, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return; // the server gave the connection up
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void drain(int fd) {
    std::vector<uint8_t> buffer(1 << 16);
    while (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
    }
}

void emptyFolder(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        fs::remove_all(entry.path(), error);
    }
}

void removeSandbox() {
    std::error_code error;
    fs::remove_all(g_sandbox, error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The run moves into the sandbox below: corpus folders and input files named relative to where it was
    // started are made absolute first.
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    for (int i = 0; i < *argc; ++i) {
        const std::string argument = (*argv)[i];
        arguments.push_back(i == 0 || argument.starts_with("-") ? argument : fs::absolute(argument).string());
    }
    for (auto& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    *argv = pointers.data();

    std::string pattern = (fs::temp_directory_path() / "lumora-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    g_sandbox = pattern;
    for (const char* sub : {"work", "appdata", "home", "tmp", "bin"}) {
        fs::create_directories(g_sandbox / sub);
    }
    ::setenv("APPDATA", (g_sandbox / "appdata").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_sandbox / "appdata").c_str(), 1);
    ::setenv("HOME", (g_sandbox / "home").c_str(), 1);
    ::setenv("TMPDIR", (g_sandbox / "tmp").c_str(), 1);
    ::setenv("PATH", (g_sandbox / "bin").c_str(), 1);
    ::setenv("LUMORA_ADMIN_ADDRESS", "127.0.0.1:9", 1);
    ::unsetenv("QUORVANE_SIM_CONFIG");
    fs::current_path(g_sandbox / "work");
    std::atexit(removeSandbox);

    // Each controller loads the NIC driver by name and unloads it when it goes. With the build's modules/
    // on LD_LIBRARY_PATH (as for the server) that is the stand-in built here, which carries coverage
    // counters: libFuzzer would clear them after the input that unloaded it, in memory no longer mapped.
    // Loaded once here and never unloaded, the library stays for the whole run; the controllers' own loads
    // and unloads only count up and down. Without it on the path the controllers find none either.
    ::dlopen(nicDriverLibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);

    // Every log line is still formatted (a bad format argument would show), but written nowhere.
    auto logger = std::make_shared<spdlog::logger>("", std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::debug);
    spdlog::set_default_logger(logger);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> stream(data, data + size);
    confinePaths(stream);

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        std::abort();
    }
    const int clientEnd = fds[1];
    {
        std::jthread writer([&] {
            sendAll(clientEnd, stream.data(), stream.size());
            ::shutdown(clientEnd, SHUT_WR);
        });
        std::jthread reader([clientEnd] { drain(clientEnd); });

        auto server = std::make_unique<PairedReplyServer>(fds[0]);
        auto controller = std::make_unique<CCaptureController>();
        while (server->receiveRequest() == 0) {
            serveRequest(*server, *controller);
        }
        controller.reset();
        server.reset(); // closes the server's end: the reader sees the end, a blocked writer its failure
    }
    ::close(clientEnd);
    emptyFolder(g_sandbox / "work");
    emptyFolder(g_sandbox / "tmp");
    return 0;
}

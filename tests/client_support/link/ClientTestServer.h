#pragma once
// The real LumoraProServer for the client's tests: a free port of 127.0.0.1, temporary APPDATA and HOME, the
// simulated cameras (the default rig unless a test gives its own) and, when asked, the emulated GPU. Ended by
// its pid when the object goes.

#include "ServerProcess.h"
#include "SimRig.h"
#include "TempDir.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace testing_support {

class ClientTestServer {
public:
    struct Options {
        bool emulatedGpu = false;
        std::optional<std::string> rigJson;             // nothing: the simulated SDK's default rig
        std::map<std::string, std::string> environment; // added to the server's environment (PATH, ...)
        uint16_t port = 0;                              // 0: a free port
    };

    ClientTestServer() : ClientTestServer(Options{}) {}
    explicit ClientTestServer(Options options);
    ~ClientTestServer();
    ClientTestServer(const ClientTestServer&) = delete;
    ClientTestServer& operator=(const ClientTestServer&) = delete;

    // True once the server listens; tests assert it before connecting.
    bool ready() const { return ready_; }
    uint16_t port() const { return process_->port(); }
    ServerProcess& process() { return *process_; }
    const std::filesystem::path& home() const { return home_.path(); }
    // Kills the process (SIGKILL, as a crash would end it) and starts a new one on the same port, with the
    // same HOME and rig, so what the first one left on disk is there for the second. True once it listens.
    bool restart();

private:
    TempDir home_;
    std::unique_ptr<SimRigFile> rig_;
    std::unique_ptr<ServerProcess> process_;
    ServerProcess::Options options_; // as the first process was given them, its port fixed
    bool ready_ = false;
};

} // namespace testing_support

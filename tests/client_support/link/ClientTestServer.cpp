#include "ClientTestServer.h"

#include <cstdio>
#include <string>
#include <utility>

namespace testing_support {

ClientTestServer::ClientTestServer(Options options) {
    ServerProcess::Options process;
    process.environment = std::move(options.environment);
    // A given port is the caller's to pass on; only a port the process picks itself is added for it.
    process.port = options.port;
    if (options.port != 0) {
        process.arguments = {"-p", std::to_string(options.port)};
    }
    process.environment.emplace("HOME", home_.path().string());
    if (options.emulatedGpu) {
        process.environment.emplace("LUMORA_GPU_EMULATION", "1");
    }
    if (options.rigJson) {
        rig_ = std::make_unique<SimRigFile>(*options.rigJson);
        process.environment.emplace("QUORVANE_SIM_CONFIG", rig_->path().string());
    } else {
        process.unsetEnvironment.push_back("QUORVANE_SIM_CONFIG");
    }
    options_ = process;
    process_ = std::make_unique<ServerProcess>(std::move(process));
    ready_ = process_->waitListening();
    if (options_.port == 0) {
        options_.port = process_->port();
        options_.arguments.insert(options_.arguments.end(), {"-p", std::to_string(options_.port)});
    }
}

ClientTestServer::~ClientTestServer() {
    // A server that ended before its test let it go says how and what it wrote last: the test itself only
    // sees requests that fail.
    if (const auto status = process_->endedUnkilled(); status && *status != 0) {
        std::fprintf(stderr,
                     "LumoraProServer on port %u ended with status %d before its test let it go; its "
                     "last output:\n%s\n",
                     process_->port(), *status, process_->outputTail(40).c_str());
    }
}

bool ClientTestServer::restart() {
    process_->kill();
    process_ = std::make_unique<ServerProcess>(options_);
    ready_ = process_->waitListening();
    return ready_;
}

} // namespace testing_support

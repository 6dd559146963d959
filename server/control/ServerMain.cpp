#include "control/ServerMain.h"

#include "control/CaptureController.h"
#include "control/ExitSignalLogFlush.h"
#include "control/RequestReplyServer.h"
#include "control/RequestTable.h"
#include "control/Version.h"
#include "platform/os/Paths.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <spdlog/cfg/argv.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <stdexcept>
#include <string_view>

std::filesystem::path serverLogFolder() {
    const auto appData = platform::os::applicationDataFolder();
    if (appData.empty()) {
        return {};
    }
    return appData / "ZYT" / "LumoraPro" / "logs" / "captureServer";
}

std::vector<std::filesystem::path> serverOwnFolders() {
    std::error_code error;
    return {platform::os::homeFolder(), platform::os::applicationDataFolder(), serverLogFolder(),
            std::filesystem::current_path(error)};
}

void initLogging(int argc, char** argv) {
    auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
    const auto folder = serverLogFolder();
    if (folder.empty()) {
        std::cerr << "The environment variable "
                  << "APPDATA"
                  << " failed to return ANY Path. Log failed to initialize."
                  << "\n\n";
        return;
    }
    try {
        const auto file = (folder / "LumoraProServer.log").string();
        // Rotating on open: every start of the server begins a new log file.
        auto fileSink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file, kLogFileSizeBytes,
                                                                               kLogFileCount, true);
        auto logger = std::make_shared<spdlog::logger>("", spdlog::sinks_init_list{console, fileSink});
        logger->set_level(spdlog::level::debug);
        spdlog::set_default_logger(logger);
        spdlog::set_pattern(kLogPattern);
        spdlog::flush_on(spdlog::level::err);
        // Lines below error level wait in the file's buffer: without this, a quiet server's log file stays
        // empty on disk until it exits, and a server that is killed loses all of it.
        spdlog::flush_every(kLogFlushInterval);
    } catch (const std::exception& e) {
        std::cerr << "Log failed to initialize: " << e.what() << "\n\n";
        return;
    }
    spdlog::cfg::load_argv_levels(argc, argv);
}

std::vector<std::string> collectArguments(int argc, char** argv) {
    if (argc > kMaxArguments + 1) {
        throw std::runtime_error("Too many command line arguments: " + std::to_string(argc - 1));
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
        spdlog::debug("Retrieved cmd line arg n{}: {}", i, arguments.back());
    }
    return arguments;
}

uint16_t selectPort(int argc, char** argv) {
    try {
        const auto arguments = collectArguments(argc, argv);
        const auto option = std::find(arguments.begin(), arguments.end(), "-p");
        if (option == arguments.end()) {
            spdlog::info(
                "A listening port was not passed via command line argument with the option \"-p [PORT]\". "
                "The default port {} will be used!",
                kDefaultPort);
            return kDefaultPort;
        }
        const std::string value = (option + 1 == arguments.end()) ? std::string{} : *(option + 1);
        // std::stoi: leading blanks skipped, trailing characters ignored, no digits or 32-bit overflow
        // throws.
        const int number = std::stoi(value);
        // Only the low 16 bits count: 70000 listens on 4464.
        return static_cast<uint16_t>(static_cast<uint32_t>(number) & 0xFFFFu);
    } catch (const std::exception& e) {
        spdlog::error("Error parsing command line arguments. {}", e.what());
        return kDefaultPort;
    }
}

std::optional<std::string> selectListenAddress(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == kListenOption) {
            return i + 1 < argc ? std::string(argv[i + 1]) : std::string{};
        }
    }
    return std::nullopt;
}

namespace {

// An argument that looks meant as "--listen" but is not it ("--listen=ADDRESS", "-listen"): ignored, it would
// leave the server listening on every interface.
std::optional<std::string_view> misspelledListenOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument != kListenOption &&
            (argument.starts_with("--listen") || argument.starts_with("-listen"))) {
            return argument;
        }
    }
    return std::nullopt;
}

// Serves one client until it disconnects; the exit status.
int serveOneClient(int argc, char** argv) {
    if (const auto misspelled = misspelledListenOption(argc, argv)) {
        spdlog::error("\"{}\" is no option: \"{} ADDRESS\" listens on that address only", *misspelled,
                      kListenOption);
        spdlog::error("Could not connect to client. Aborting.");
        return 1;
    }
    const uint16_t port = selectPort(argc, argv);
    const auto listenAddress = selectListenAddress(argc, argv);

    spdlog::info("LumoraPro Version: {}", server::kProgramVersion);
    spdlog::info("LumoraPro Pelvox Compile Version: {}", server::kCameraSdkCompileVersion);
    spdlog::info("LumoraPro Pelvox Runtime Version: {}", server::cameraSdkRuntimeVersion());

    auto replyServer = std::make_unique<CRequestReplyServer>();
    spdlog::debug("Waiting for new connection on port {}", port);
    // Said once the socket listens: an address the socket refuses never shows as the one listened on.
    const auto listening = [&] {
        if (listenAddress) {
            spdlog::info("Listening on {}:{} only", *listenAddress, port);
        }
    };
    if (auto error = listenAddress ? replyServer->waitForClient(port, *listenAddress, listening)
                                   : replyServer->waitForClient(port, listening)) {
        spdlog::error("{}", *error);
        spdlog::error("Could not connect to client. Aborting.");
        return 1;
    }
    spdlog::info("New connection from {}", replyServer->peerAddress());

    auto controller = std::make_unique<CCaptureController>();
    while (replyServer->receiveRequest() == 0) {
        serveRequest(*replyServer, *controller);
    }

    spdlog::info("Client disconnected. Exiting application...");
    controller.reset();
    replyServer.reset();
    return 0;
}

} // namespace

int runServer(int argc, char** argv) {
    initLogging(argc, argv);
    int status = 0;
    {
        // Gone before spdlog::shutdown drops the default logger, which its watcher logs through.
        const server::ExitSignalLogFlush flushOnSignal;
        status = serveOneClient(argc, argv);
    }
    spdlog::shutdown();
    return status;
}

// The developer programs' --port option, through the real programs and a real server: a port outside
// 1..65535 is refused before any connection, so a typo never reaches another server on the wrapped port.

#include "PollUntil.h"
#include "ServerProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testing_support::pollUntil;
using testing_support::ServerProcess;
using testing_support::TempDir;

struct ToolRun {
    std::optional<int> exitCode; // nothing when the program did not end by itself in time
    std::string output;          // stdout and stderr together
};

ToolRun runTool(const std::string& program, const std::vector<std::string>& arguments) {
    TempDir dir;
    const std::string outputFile = (dir.path() / "output").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return {};
    }
    ToolRun run;
    int status = 0;
    if (!pollUntil([&] { return ::waitpid(pid, &status, WNOHANG) != 0; }, 30s, 10ms)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        run.output = testing_support::readFile(outputFile);
        return run;
    }
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    run.output = testing_support::readFile(outputFile);
    return run;
}

// The program's arguments: `options`, and for lumora-protocol the request it needs.
std::vector<std::string> argumentsOf(const std::string& program, std::vector<std::string> options) {
    if (program == LUMORA_PROTOCOL_PATH) {
        options.emplace_back("GET_TARN_APP_VERSION");
    }
    return options;
}

TEST(ToolPortOption, APortOutsideTheRangeIsRefusedNotWrapped) {
    ServerProcess server;
    ASSERT_TRUE(server.waitListening());
    // 65536 + the server's port wrapped to the server's port before: the request reached a server the
    // operator never named.
    const std::string wrapped = std::to_string(65536 + server.port());
    const std::vector<std::string> ports = {wrapped, "65536", "4294967296", "0", "-1", "66x", ""};
    for (const std::string program : {LUMORA_PROTOCOL_PATH, LUMORA_RECORD_DEMO_PATH}) {
        for (const auto& port : ports) {
            const ToolRun run = runTool(program, argumentsOf(program, {"--port", port}));
            ASSERT_TRUE(run.exitCode) << program << " --port " << port << " did not end";
            EXPECT_NE(*run.exitCode, 0) << program << " --port " << port;
            EXPECT_NE(run.output.find("--port takes a number from 1 to 65535, not \"" + port + "\""),
                      std::string::npos)
                << program << " --port " << port << ": " << run.output;
        }
    }
}

TEST(ToolPortOption, TheHighestPortAndTheServersOwnAreAccepted) {
    ServerProcess server;
    ASSERT_TRUE(server.waitListening());
    const ToolRun asked =
        runTool(LUMORA_PROTOCOL_PATH, {"--port", std::to_string(server.port()), "GET_TARN_APP_VERSION"});
    ASSERT_TRUE(asked.exitCode);
    EXPECT_EQ(*asked.exitCode, 0) << asked.output;
    EXPECT_NE(asked.output.find("error: Error::SUCCESS"), std::string::npos) << asked.output;

    // The highest port is carried through unchanged: an address that cannot be used stops both programs
    // right after the option is read, and their message names the port.
    for (const std::string program : {LUMORA_PROTOCOL_PATH, LUMORA_RECORD_DEMO_PATH}) {
        const ToolRun highest =
            runTool(program, argumentsOf(program, {"--host", "256.0.0.1", "--port", "65535"}));
        ASSERT_TRUE(highest.exitCode) << program;
        EXPECT_NE(*highest.exitCode, 0) << program;
        EXPECT_NE(highest.output.find("cannot connect to 256.0.0.1:65535"), std::string::npos)
            << program << ": " << highest.output;
    }
}

} // namespace

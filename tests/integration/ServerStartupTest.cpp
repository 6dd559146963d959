// The server process's life: one client, the request framing limits, teardown and logging.

#include "PollUntil.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "tessel/Protocol.h"
#include "tessel/ProtocolClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testing_support::pollUntil;
using testing_support::ServerProcess;

namespace {

using testing_support::readFile;

struct ConnectedServer {
    ServerProcess server;
    tessel::ProtocolClient client;

    explicit ConnectedServer(ServerProcess::Options options = {}) : server(std::move(options)) {
        EXPECT_TRUE(server.waitListening());
        EXPECT_TRUE(client.connect(server.port()));
    }
};

TEST(ServerStartup, AcceptsOneClientAndExitsZeroWhenItCloses) {
    ConnectedServer s;
    ASSERT_TRUE(s.server.waitForOutput("New connection from 127.0.0.1"));
    EXPECT_TRUE(s.server.running());
    s.client.close();
    EXPECT_EQ(s.server.waitExit(), 0);
    EXPECT_NE(s.server.output().find("Client disconnected. Exiting application..."), std::string::npos);
}

TEST(ServerStartup, SecondClientIsNeverAccepted) {
    ConnectedServer s;
    ASSERT_TRUE(s.server.waitForOutput("New connection from"));
    // The listening socket is closed once the first client is in: nobody listens on the port any more.
    EXPECT_FALSE(testing_support::isListening(s.server.port()));
    tessel::ProtocolClient second;
    EXPECT_FALSE(second.connect(s.server.port(), "127.0.0.1", 300ms));
    EXPECT_TRUE(s.server.running());
}

// Where the listening socket is bound decides which networks reach the server: every interface by default,
// the loopback alone with "--listen 127.0.0.1" (wherever the option stands), so no other machine reaches it.
TEST(ServerStartup, ListenOptionBindsToThatAddressOnly) {
    struct Case {
        std::vector<std::string> arguments; // after "-p <port>"
        std::string bound;
    };
    const std::vector<Case> cases = {
        {{}, "0.0.0.0"},
        {{"--listen", "127.0.0.1"}, "127.0.0.1"},
        {{"SPDLOG_LEVEL=info", "--listen", "127.0.0.1", "--listen", "0.0.0.0"}, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        const std::string label = ::testing::PrintToString(c.arguments);
        ServerProcess server({.arguments = c.arguments});
        ASSERT_TRUE(server.waitListening()) << label << server.output();
        EXPECT_EQ(testing_support::listeningIpv4Addresses(server.port()), std::vector<std::string>{c.bound})
            << label;
        tessel::ProtocolClient client;
        ASSERT_TRUE(client.connect(server.port())) << label;
        EXPECT_TRUE(server.waitForOutput("New connection from 127.0.0.1")) << label;
        client.close();
        EXPECT_EQ(server.waitExit(), 0) << label;
    }
}

// An address the option cannot mean is refused before anything listens: never the wider "every interface".
TEST(ServerStartup, UnusableListenAddressListensNowhereAndExitsOne) {
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"--listen"}, "is no IPv4 address"},
        {{"--listen", ""}, "is no IPv4 address"},
        {{"--listen", "localhost"}, "is no IPv4 address"},
        {{"--listen", "127.1"}, "is no IPv4 address"},
        {{"--listen", "::1"}, "is no IPv4 address"},
        // A misspelt option would otherwise be ignored, and the server would listen everywhere.
        {{"--listen=127.0.0.1"}, "\"--listen=127.0.0.1\" is no option"},
        {{"-listen", "127.0.0.1"}, "\"-listen\" is no option"},
        {{"--listen", "127.0.0.1", "--listener"}, "\"--listener\" is no option"},
    };
    for (const auto& [arguments, said] : cases) {
        const std::string label = ::testing::PrintToString(arguments);
        ServerProcess server({.arguments = arguments});
        EXPECT_EQ(server.waitExit(), 1) << label;
        const auto out = server.output();
        EXPECT_NE(out.find(said), std::string::npos) << label << out;
        EXPECT_NE(out.find("Could not connect to client. Aborting."), std::string::npos) << label << out;
        EXPECT_EQ(out.find("Listening on"), std::string::npos) << label << out;
        EXPECT_FALSE(testing_support::isListening(server.port())) << label;
    }
}

TEST(ServerStartup, BodyOfExactlyOneMebibyteIsReadWhole) {
    ConnectedServer s;
    std::vector<uint8_t> body(1048576, 0xAB);
    ASSERT_TRUE(s.client.sendRequest(57, body.data(), static_cast<int32_t>(body.size())));
    // A second request after it is framed correctly only if the whole body was consumed.
    ASSERT_TRUE(s.client.sendRequest(57, body.data(), 1));
    EXPECT_TRUE(s.client.nothingArrives(300ms));
    EXPECT_TRUE(s.server.running());
    s.client.close();
    EXPECT_EQ(s.server.waitExit(), 0);
}

TEST(ServerStartup, OversizedOrNegativeBodyEndsTheConnectionWithoutReadingOn) {
    for (int32_t size : {1048577, -1, INT32_MIN}) {
        ConnectedServer s;
        tessel::RequestHeader header{1, size};
        ASSERT_EQ(s.client.sendBytes(&header, sizeof(header)), 0);
        EXPECT_EQ(s.server.waitExit(), 0) << size;
        EXPECT_TRUE(s.client.waitPeerClosed(2s)) << size;
        EXPECT_NE(s.server.output().find("Client disconnected. Exiting application..."), std::string::npos);
    }
}

TEST(ServerStartup, ClientVanishingMidRequestGivesOrderlyExit) {
    ConnectedServer s;
    tessel::RequestHeader header{1, 1000};
    ASSERT_EQ(s.client.sendBytes(&header, sizeof(header)), 0);
    ASSERT_EQ(s.client.sendBytes("partial", 7), 0);
    s.client.close();
    EXPECT_EQ(s.server.waitExit(), 0);
}

TEST(ServerStartup, PortAlreadyBoundGivesErrorLinesAndExitOne) {
    const uint16_t port = testing_support::freeTcpPort();
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);

    ServerProcess server({.arguments = {"-p", std::to_string(port)}, .port = port});
    EXPECT_EQ(server.waitExit(), 1);
    const auto out = server.output();
    EXPECT_NE(out.find("socket-port bind failed. "), std::string::npos) << out;
    EXPECT_NE(out.find("Could not connect to client. Aborting."), std::string::npos) << out;
    ::close(blocker);
}

// Test programs run side by side, each starting servers on ports it picked: a port handed to one program is
// never handed to another while the first lives, nor twice to one, and none lies in the range bind(0) and
// outgoing connections take ports from.
TEST(ServerStartup, FreePortsAreNeverHandedOutTwice) {
    int ephemeralLow = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
    constexpr int kEach = 300;
    int taken[2];
    int release[2];
    ASSERT_EQ(::pipe(taken), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        for (int i = 0; i < kEach; ++i) {
            const uint16_t port = testing_support::freeTcpPort();
            if (::write(taken[1], &port, sizeof(port)) != sizeof(port)) {
                ::_exit(1);
            }
        }
        // Its ports stay reserved until the other program has taken its own.
        char byte = 0;
        ::_exit(::read(release[0], &byte, 1) == 1 ? 0 : 1);
    }
    std::set<uint16_t> theirs;
    for (int i = 0; i < kEach; ++i) {
        uint16_t port = 0;
        ASSERT_EQ(::read(taken[0], &port, sizeof(port)), static_cast<ssize_t>(sizeof(port)));
        theirs.insert(port);
    }
    std::set<uint16_t> ours;
    for (int i = 0; i < kEach; ++i) {
        ours.insert(testing_support::freeTcpPort());
    }
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    int status = -1;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(theirs.size(), std::size_t{kEach});
    EXPECT_EQ(ours.size(), std::size_t{kEach});
    for (const uint16_t port : ours) {
        EXPECT_EQ(theirs.count(port), 0u) << port;
    }
    EXPECT_LT(std::max(*ours.rbegin(), *theirs.rbegin()), ephemeralLow);
}

TEST(ServerStartup, LogFileFollowsThePatternAndEveryStartBeginsANewFile) {
    testing_support::TempDir appData;
    const auto folder = appData.path() / "ZYT" / "LumoraPro" / "logs" / "captureServer";
    for (int start = 0; start < 2; ++start) {
        ConnectedServer s({.environment = {{"APPDATA", appData.path().string()}}, .useTempAppData = false});
        s.client.close();
        ASSERT_EQ(s.server.waitExit(), 0);
    }
    const auto current = readFile(folder / "LumoraProServer.log");
    const auto previous = readFile(folder / "LumoraProServer.1.log");
    const std::regex line(
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[info\] \[thread \d+\] LumoraPro Version: 0\.1\.32)");
    EXPECT_TRUE(std::regex_search(current, line)) << current;
    EXPECT_TRUE(std::regex_search(previous, line)) << previous;
    EXPECT_NE(current.find("[debug] [thread"), std::string::npos); // the initial level is debug
    EXPECT_NE(current.find("Client disconnected. Exiting application..."), std::string::npos);
}

// A quiet server's log file is on disk while it runs, not only once it exits; SIGTERM and SIGINT end the
// server as before, with the log's last lines on disk.
TEST(ServerStartup, LogFileIsOnDiskWhileRunningAndWhenASignalEndsTheServer) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ServerProcess server;
        ASSERT_TRUE(server.waitListening());
        const auto log = server.logFolder() / "LumoraProServer.log";
        // Nothing is logged at error level, so only the periodic flush brings the start-up lines to the file.
        EXPECT_TRUE(pollUntil(
            [&] { return readFile(log).find("Waiting for new connection on port") != std::string::npos; },
            30s, 20ms));
        EXPECT_TRUE(server.running());

        tessel::ProtocolClient client;
        ASSERT_TRUE(client.connect(server.port()));
        ASSERT_TRUE(client.sendEmptyRequest(GET_TARN_APP_VERSION));
        ASSERT_TRUE(client.receiveReply());
        // The console has the line at once; the file's buffer holds it until a flush.
        const std::string answered = "RequestType::GET_TARN_APP_VERSION returned Error::SUCCESS";
        ASSERT_TRUE(server.waitForOutput(answered));
        ASSERT_EQ(::kill(server.pid(), signal), 0);
        EXPECT_EQ(server.waitExit(), 128 + signal);
        const auto text = readFile(log);
        EXPECT_NE(text.find(answered), std::string::npos) << text;
        EXPECT_NE(text.find(signal == SIGTERM ? "Ending on SIGTERM" : "Ending on SIGINT"), std::string::npos)
            << text;
    }
}

// Whether the process has a signal waiting that no thread has taken yet.
bool signalPending(pid_t pid, int signal) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("ShdPnd:")) {
            return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u) != 0;
        }
    }
    return false;
}

// A server whose console nobody reads (a full pipe) cannot log "Ending on SIGTERM": a second SIGTERM still
// ends it as the signal's default action would, with no SIGKILL needed.
TEST(ServerStartup, SecondSignalEndsAServerStuckWritingItsLog) {
    int output[2] = {-1, -1};
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ::fcntl(output[1], F_SETPIPE_SZ, 4096);
    const int capacity = ::fcntl(output[1], F_GETPIPE_SZ);
    ServerProcess server({.outputFd = output[1]});
    ::close(output[1]);
    ASSERT_TRUE(server.waitListening());
    tessel::ProtocolClient client;
    ASSERT_TRUE(client.connect(server.port()));
    // Each request logs a line; the replies are left unread too, which the socket's buffers hold. A line
    // that does not fit whole waits for room.
    constexpr int kLongestLine = 512;
    EXPECT_TRUE(pollUntil(
        [&] {
            int unread = 0;
            ::ioctl(output[0], FIONREAD, &unread);
            return unread > capacity - kLongestLine || !client.sendEmptyRequest(GET_TARN_APP_VERSION);
        },
        30s, 1ms));
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    // Taken by a thread, so the second one is no merged duplicate of it.
    EXPECT_TRUE(pollUntil([&] { return !signalPending(server.pid(), SIGTERM); }, 30s, 5ms));
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.waitExit(), 128 + SIGTERM);
    ::close(output[0]);
}

TEST(ServerStartup, LevelArgumentsSetTheLogLevel) {
    ConnectedServer s({.arguments = {"SPDLOG_LEVEL=info"}});
    s.client.close();
    ASSERT_EQ(s.server.waitExit(), 0);
    const auto log = readFile(s.server.logFolder() / "LumoraProServer.log");
    EXPECT_NE(log.find("New connection from"), std::string::npos);
    EXPECT_EQ(log.find("[debug]"), std::string::npos) << log;
}

TEST(ServerStartup, LogFolderFallsBackWhenAppDataIsUnset) {
    testing_support::TempDir xdg, home;
    {
        ConnectedServer s({.environment = {{"XDG_DATA_HOME", xdg.path().string()}},
                           .unsetEnvironment = {"APPDATA"},
                           .useTempAppData = false});
        s.client.close();
        ASSERT_EQ(s.server.waitExit(), 0);
        EXPECT_TRUE(
            std::filesystem::exists(xdg.path() / "ZYT/LumoraPro/logs/captureServer/LumoraProServer.log"));
    }
    {
        ConnectedServer s({.environment = {{"HOME", home.path().string()}},
                           .unsetEnvironment = {"APPDATA", "XDG_DATA_HOME"},
                           .useTempAppData = false});
        s.client.close();
        ASSERT_EQ(s.server.waitExit(), 0);
        EXPECT_TRUE(std::filesystem::exists(
            home.path() / ".local/share/ZYT/LumoraPro/logs/captureServer/LumoraProServer.log"));
    }
    {
        // No folder can be found at all: the console still carries the version lines.
        ConnectedServer s(
            {.unsetEnvironment = {"APPDATA", "XDG_DATA_HOME", "HOME"}, .useTempAppData = false});
        s.client.close();
        ASSERT_EQ(s.server.waitExit(), 0);
        const auto out = s.server.output();
        EXPECT_NE(
            out.find("The environment variable APPDATA failed to return ANY Path. Log failed to initialize."),
            std::string::npos);
        EXPECT_NE(out.find("LumoraPro Version: 0.1.32"), std::string::npos);
    }
}

} // namespace

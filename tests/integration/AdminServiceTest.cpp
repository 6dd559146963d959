// The administration service over real gRPC on a loopback port: the stand-in service as a child process, the
// server's client, and a raw recording over two roots that links its groups through it at stop.

#include "control/AdminLink.h"
#include "control/AdminServiceClient.h"
#include "recording/RawRecordingFrameHandler.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Records.h"

#include "LogCapture.h"
#include "SampleRecords.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "tessel/ProtocolClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testing_support::nicEntry;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::LogCapture;
using testing_support::TempDir;

// lumora-admin-service on 127.0.0.1 with a port of the system's choosing; stopped on destruction.
class AdminServiceProcess {
public:
    // launcher: a command the service is started through (for instance "ip netns exec NAME"), or none.
    explicit AdminServiceProcess(std::vector<std::string> extraArguments = {},
                                 std::vector<std::string> launcher = {}) {
        // If the pipe cannot be made, the object is left with pid_ at -1 and an empty address, so
        // the tests' address check fails and the destructor does nothing.
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        // The launcher's words come first, so with a launcher such as "ip netns exec NAME" the
        // service path becomes an argument of that command. Port 0 lets the system choose the
        // port, which the service then reports.
        std::vector<std::string> arguments = std::move(launcher);
        for (const std::string argument : {LUMORA_ADMIN_SERVICE_PATH, "--port", "0"}) {
            arguments.push_back(argument);
        }
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        // If fork fails, pid_ stays negative; closing the write end below then makes the read loop
        // end at once, and the address stays empty.
        pid_ = fork();
        if (pid_ == 0) {
            // Only the child's stdout is sent to the pipe; its stderr still goes wherever the
            // test's own stderr goes.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (auto& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // This line is reached only when execvp fails. _exit leaves without running the
            // parent's copied atexit handlers or flushing its copied stdio buffers.
            _exit(127);
        }
        // The parent must close its copy of the write end, or read would never see end-of-file
        // when the child dies before printing.
        close(out[1]);
        // The first line names the address it listens on.
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Chunks are read until a newline arrives, end-of-file is seen or 10 s pass. The 100 ms
        // poll lets the deadline be checked even while the child stays silent.
        while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{out[0], POLLIN, 0};
            if (poll(&ready, 1, 100) > 0) {
                char chunk[256];
                const ssize_t n = read(out[0], chunk, sizeof chunk);
                if (n <= 0) {
                    break;
                }
                text.append(chunk, static_cast<std::size_t>(n));
            }
        }
        close(out[0]);
        const std::string prefix = "Admin service listening on ";
        if (text.rfind(prefix, 0) == 0) {
            address_ = text.substr(prefix.size(), text.find('\n') - prefix.size());
        }
    }
    ~AdminServiceProcess() {
        if (pid_ > 0) {
            // The destructor waits after SIGTERM so the child is reaped and its port or socket is
            // gone before the next test starts.
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    AdminServiceProcess(const AdminServiceProcess&) = delete;
    AdminServiceProcess& operator=(const AdminServiceProcess&) = delete;

    // "127.0.0.1:port" (or the unix: address it was given), empty when the service did not start.
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; string literals
    // meet this. Any earlier value is saved, so the destructor restores it rather than unsetting
    // the variable.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

void writeFile(const fs::path& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete once the function returns.
    std::ofstream(path) << text;
}

ino_t inode(const fs::path& path) {
    struct stat info {};
    // Returns 0 when stat fails, for example when the path does not exist.
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A loopback address that refuses connections: a port that was free a moment ago.
std::string closedAddress() {
    // Nothing listens on the port, so a gRPC call to it fails with status 14, UNAVAILABLE, which
    // later tests look for in the messages.
    return "127.0.0.1:" + std::to_string(testing_support::freeTcpPort());
}

TEST(AdminServiceTest, LinksRegularFilesAsHardLinks) {
    AdminServiceProcess service;
    ASSERT_FALSE(service.address().empty());
    TempDir dir;
    const fs::path source = dir.path() / "src";
    const fs::path destination = dir.path() / "dest";
    // The source holds four entries: two regular files, a folder and a symbolic link. Only the two
    // files can become hard links, which gives 2 linked and 2 failed.
    fs::create_directories(source / "folder");
    fs::create_directories(destination);
    writeFile(source / "frame0000000000.raw", "zero");
    writeFile(source / "frame0000000001.raw", "one");
    fs::create_symlink("/etc/hostname", source / "link");

    CAdminServiceClient client(service.address());
    auto result = client.linkDirectoryContents(source, destination);
    EXPECT_EQ(result.numLinked, 2u);
    EXPECT_EQ(result.numFailed, 2u); // the folder and the symbolic link are not linked
    EXPECT_FALSE(result.success);
    // Hard links share an inode, so equal inode numbers show that the destination entries are
    // links rather than copies.
    EXPECT_EQ(inode(destination / "frame0000000000.raw"), inode(source / "frame0000000000.raw"));
    EXPECT_EQ(inode(destination / "frame0000000001.raw"), inode(source / "frame0000000001.raw"));
    // symlink_status is used so that a link in the destination would be found even if its target
    // were missing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination / "link")));
    EXPECT_FALSE(fs::exists(destination / "folder"));

    // Linking again finds the same files already there; a different file of the same name is left alone.
    fs::remove_all(source / "folder");
    fs::remove(source / "link");
    // In the second pass the source has two files. frame0 is already linked and counts as linked;
    // frame1 in the destination is a different file, so it counts as failed and keeps its content.
    // That gives 1 and 1.
    fs::remove(destination / "frame0000000001.raw");
    writeFile(destination / "frame0000000001.raw", "other");
    result = client.linkDirectoryContents(source, destination);
    EXPECT_EQ(result.numLinked, 1u);
    EXPECT_EQ(result.numFailed, 1u);
    std::ifstream kept(destination / "frame0000000001.raw");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "other");
}

TEST(AdminServiceTest, RefusesWhatItMustNotTouch) {
    AdminServiceProcess service;
    ASSERT_FALSE(service.address().empty());
    CAdminServiceClient client(service.address());
    TempDir dir;

    struct Case {
        fs::path source;
        fs::path destination;
        std::string message;
    };
    // The cases cover a relative source, an absolute source that does not exist and an empty
    // destination. Each is refused before any entry is touched, so both counts stay zero.
    for (const auto& c :
         {Case{"relative", dir.path(), "Not an absolute path of a directory: 'relative'"},
          Case{dir.path() / "missing", dir.path(),
               "Not an absolute path of a directory: '" + (dir.path() / "missing").string() + "'"},
          Case{dir.path(), "", "Not an absolute path of a directory: ''"}}) {
        const auto result = client.linkDirectoryContents(c.source, c.destination);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.numLinked + result.numFailed, 0u);
    }

    // No interface is managed unless named on the service's command line.
    const auto configured = client.configureInterface("eth0", "10.1.2.3", "255.255.255.0", 9000);
    EXPECT_FALSE(configured.success);
    EXPECT_EQ(configured.message,
              "Interface 'eth0' is not managed by this service (start it with --manage eth0)");
}

TEST(AdminServiceTest, ManagedInterfaceWithABadAddressIsRefusedBeforeAnythingRuns) {
    // lumora-none0 is managed but need not exist on the host. The address and mask are checked
    // before any command runs, so no error about the missing interface appears.
    AdminServiceProcess service({"--manage", "lumora-none0"});
    ASSERT_FALSE(service.address().empty());
    CAdminServiceClient client(service.address());
    for (const auto& [ip, mask, message] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"10.1.2", "255.255.255.0", "Invalid IPv4 address '10.1.2' for interface lumora-none0"},
             {"10.1.2.3", "255.0.255.0", "Invalid subnet mask '255.0.255.0' for interface lumora-none0"}}) {
        const auto result = client.configureInterface("lumora-none0", ip, mask, 1500);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, message);
    }
}

TEST(AdminServiceClientTest, UnreachableServiceGivesTheStatusTextAndNoCounts) {
    LogCapture log;
    CAdminServiceClient client(closedAddress());
    const auto configured = client.configureInterface("eth0", "10.0.0.1", "255.0.0.0", 0);
    EXPECT_FALSE(configured.success);
    // Status 14 is gRPC's UNAVAILABLE, which the closed port gives. Only the prefix is compared,
    // because the details that follow depend on the gRPC library.
    EXPECT_EQ(configured.message.rfind("grpc: (14) ", 0), 0u) << configured.message;

    // The helper turns the failed call into zero counts and exactly one error line. That line
    // names the source and destination in the order given, here /a then /b.
    const DirLinkRet linked = adminLinkDirectoryContents(client, {"/a", "/b"});
    EXPECT_EQ(linked.numLinked, 0u);
    EXPECT_EQ(linked.numFailed, 0u);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0].rfind(
            "[error] Failed to link directory contents using admin service from /a to /b (grpc: (14) ", 0),
        0u)
        << lines[0];
}

// A service that accepts the connection but never answers fails the call at the deadline instead of blocking
// the recording's stop for ever.
TEST(AdminServiceClientTest, ASilentServiceEndsAtTheDeadline) {
    // The socket is bound to port 0 on loopback and put in listening state, so the kernel
    // completes connections into the backlog. Nothing ever accepts or answers them, so the call
    // can only end at the client's 300 ms deadline.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    // getsockname reads back the port the kernel assigned to the port-0 bind.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    CAdminServiceClient client("127.0.0.1:" + std::to_string(ntohs(address.sin_port)), 300ms);
    const auto result = client.linkDirectoryContents("/a", "/b");
    close(listener);
    EXPECT_FALSE(result.success);
    // Status 4 is gRPC's DEADLINE_EXCEEDED.
    EXPECT_EQ(result.message.rfind("grpc: (4) ", 0), 0u) << result.message;
    EXPECT_EQ(result.numLinked + result.numFailed, 0u);
}

// A raw recording over two storage paths, linked at stop through the service that LUMORA_ADMIN_ADDRESS names.
class RawRecordingLinkTest : public ::testing::Test {
protected:
    static constexpr uint32_t kMono8 = 0x01080001;
    static constexpr uint32_t kSide = 4;
    // With groups of 1000 frame numbers, 1004 frames fill group 0 and leave 4 in group 1000. Those
    // 4 are numbers 1000 to 1003, two even and two odd.
    static constexpr uint32_t kFrames = 1004;
    static constexpr int32_t kCameraId = 3;

    // Each frame gets its own buffer for the whole test, so no buffer is refilled while the
    // handler may still hold the frame that points into it.
    RawRecordingLinkTest() : buffers_(kFrames, std::vector<uint8_t>(kSide * kSide)) {
        geometry_.width = kSide;
        geometry_.height = kSide;
        // At 1,000,000 ticks per second, the timestamp 1000 * i that the loop gives places each
        // loop step 1 ms after the previous one.
        geometry_.tickFrequencyHz = 1'000'000;
    }

    // Records kFrames frames (frame 500 reported after 2 lost ones) into two storage paths, then stops.
    std::unique_ptr<RawRecordingFrameHandler> record(CAdminServiceClient& client) {
        tessel::CommonRecordingInfo common;
        common.framesToSave = kFrames;
        tessel::FileSavingStartInfo saving;
        saving.writeType = Standard;
        // Path "a" is given first and "b" second. The test below expects even frame numbers under
        // a-0, odd ones under b-1, and all the links under the first path.
        GeneralUtility::CopyStringToCharArray((dir_.path() / "a").string(), saving.paths.emplace_back());
        GeneralUtility::CopyStringToCharArray((dir_.path() / "b").string(), saving.paths.emplace_back());
        auto handler = std::make_unique<RawRecordingFrameHandler>(
            kCameraId, &geometry_, 0, common, saving, 66,
            [&client](DirLinkParam param) { return adminLinkDirectoryContents(client, param); });
        handler->start();
        std::size_t offered = 0;
        std::size_t returned = 0;
        // The loop runs until the handler stops accepting frames. The two numbers reported lost
        // count toward frameCount as well, which the test checks against kFrames.
        for (std::size_t i = 0; handler->isReady(); ++i) {
            auto& buffer = buffers_.at(i);
            std::fill(buffer.begin(), buffer.end(), static_cast<uint8_t>(i));
            Quorvane::CQuorvaneFrame frame;
            frame.SetFrame(kMono8, kSide, kSide, buffer.data(), buffer.size());
            frame.SetTimestamp(1000 * i);
            // Loop step 500 reports two lost frames first, so that frame gets number 502. Numbers
            // 500 and 501 then become the two bad frames, and every later step's number is two
            // above its index.
            handler->handleFrame(frame, i == 500 ? FrameLossInfo{2, true} : FrameLossInfo{});
            ++offered;
            // The streaming thread's turn: whatever is saved comes back.
            returned += handler->takeFinishedFrames().size();
            // This keeps at most 32 frames offered but not yet returned, polling every 1 ms until
            // the handler hands enough back.
            while (offered - returned > 32) {
                std::this_thread::sleep_for(1ms); // the poll's pace
                returned += handler->takeFinishedFrames().size();
            }
        }
        // Frames saved during stop are collected here, so every offered frame must have come back
        // in the end.
        handler->stop();
        returned += handler->takeFinishedFrames().size();
        EXPECT_EQ(returned, offered);
        return handler;
    }

    TempDir dir_;
    CameraGeometry geometry_;
    std::vector<std::vector<uint8_t>> buffers_;
};

TEST_F(RawRecordingLinkTest, GroupsOfBothRootsAppearInTheFirstPathAsHardLinks) {
    AdminServiceProcess service;
    ASSERT_FALSE(service.address().empty());
    // adminServiceAddress() reads LUMORA_ADMIN_ADDRESS, so the client is built from the
    // environment the way the product finds the service. The old value is restored when the test
    // ends.
    ScopedEnvironment environment("LUMORA_ADMIN_ADDRESS", service.address());
    CAdminServiceClient client(adminServiceAddress());
    LogCapture log;
    const auto handler = record(client);

    const fs::path a = dir_.path() / "a";
    const fs::path a0 = dir_.path() / "a-0";
    const fs::path b1 = dir_.path() / "b-1";
    const auto* progress = handler->getRecordingProgress();
    ASSERT_EQ(progress->frameCount.load(), kFrames);
    EXPECT_EQ(progress->badFrameCount.load(), 2u);
    // Each frame number must be in its own root only: even numbers in a-0 and odd in b-1. Every
    // number not lost must also be hard-linked under a with the same inode.
    for (uint32_t number = 0; number < kFrames; ++number) {
        const bool lostFrame = number == 500 || number == 501;
        const fs::path own = recording::rawFramePath(number % 2 == 0 ? a0 : b1, number);
        const fs::path other = recording::rawFramePath(number % 2 == 0 ? b1 : a0, number);
        const fs::path linked = recording::rawFramePath(a, number);
        EXPECT_FALSE(fs::exists(other)) << number;
        EXPECT_EQ(fs::exists(own), !lostFrame) << number;
        if (!lostFrame) {
            ASSERT_EQ(inode(linked), inode(own)) << number;
        }
    }
    // Group 1000 holds numbers 1000 to 1003, so both roots need a directory for it.
    EXPECT_TRUE(fs::is_directory(a0 / "0001000") && fs::is_directory(b1 / "0001000"));
    // Lost frames 500 and 501 carry the timestamp of the frame after them; that frame is 502.
    const auto timestamps = progress->timestamps.copy();
    ASSERT_EQ(timestamps.size(), kFrames);
    // Lost frames 500 and 501 carry the timestamp of frame 502. Frame 502 was handled at loop step
    // 500, so all three have 1000 * 500 = 500,000 ticks.
    EXPECT_EQ(timestamps[500], (FrameTimestamp{500, 500'000}));
    EXPECT_EQ(timestamps[501], (FrameTimestamp{501, 500'000}));
    EXPECT_EQ(timestamps[502], (FrameTimestamp{502, 500'000}));
    const auto line = [](const std::string& message) {
        return fmt::format("[debug] [{}] Frame handler 'RawRecording'. {}", kCameraId, message);
    };
    // Group 0 holds 500 even and 500 odd numbers, one of each lost; group 1000 two of each.
    const auto lines = log.lines();
    // Each root links its part of each group separately: 500 - 1 = 499 per root for group 0 and 2
    // per root for group 1000. That gives two lines of each kind.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line("Linked 499 entries. Failed linking 0 entries")),
              2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line("Linked 2 entries. Failed linking 0 entries")), 2);

    // The recording directory is complete once the camera adds its metadata next to the linked groups.
    ASSERT_TRUE(recording::writeRecordingTimestamps(progress->directory, timestamps));
    EXPECT_EQ(recording::readRecordingTimestamps(a), timestamps);
}

TEST_F(RawRecordingLinkTest, WithoutTheServiceTheFilesStayInTheirRoots) {
    CAdminServiceClient client(closedAddress());
    LogCapture log;
    record(client);
    bool unavailable = false;
    for (const auto& line : log.lines()) {
        // Each group's link call fails with UNAVAILABLE, and the helper logs it with the call's
        // status text.
        unavailable |=
            line.find("Failed to link directory contents using admin service") != std::string::npos &&
            line.find("(grpc: (14) ") != std::string::npos;
    }
    EXPECT_TRUE(unavailable);
    // After a failed call the handler still logs its per-group line, with both counts zero,
    // because the helper returns zero counts.
    EXPECT_TRUE(log.hasLine(fmt::format(
        "[debug] [{}] Frame handler 'RawRecording'. Linked 0 entries. Failed linking 0 entries", kCameraId)));
    EXPECT_TRUE(fs::exists(recording::rawFramePath(dir_.path() / "a-0", 0)));
    EXPECT_TRUE(fs::exists(recording::rawFramePath(dir_.path() / "b-1", 1)));
    // The group directory under the first path is created even when nothing could be linked into
    // it.
    EXPECT_TRUE(fs::is_empty(dir_.path() / "a" / "0000000"));
}

} // namespace

// --- SET_NIC_CONFIG through the service
// ----------------------------------------------------------------------

namespace {

// A network namespace of the test's own holding one virtual interface, so that the service changes an
// interface nobody else uses, never one of the machine's. Deleted, with its interface, on destruction.
class ScratchNetworkNamespace {
public:
    static constexpr const char* kInterface = "lmdummy0";

    // The pid in the name keeps concurrent test processes apart. The delete that follows clears a
    // namespace left by an earlier run with the same pid, and its result is ignored.
    ScratchNetworkNamespace() : name_("lumora-test-" + std::to_string(getpid())) {
        run({"ip", "netns", "del", name_}); // left over from a crashed run of this pid
        created_ = run({"ip", "netns", "add", name_}) == 0;
        // A kernel without the dummy driver (some containers) still has veth: one pair, both ends inside.
        ready_ = created_ &&
                 (run({"ip", "-n", name_, "link", "add", kInterface, "type", "dummy"}) == 0 ||
                  run({"ip", "-n", name_, "link", "add", kInterface, "type", "veth", "peer", "name",
                       "lmpeer0"}) == 0) &&
                 run({"ip", "-n", name_, "link", "set", kInterface, "up"}) == 0;
    }
    ~ScratchNetworkNamespace() {
        if (created_) {
            // Deleting the namespace also removes the virtual interfaces inside it.
            run({"ip", "netns", "del", name_});
        }
    }
    ScratchNetworkNamespace(const ScratchNetworkNamespace&) = delete;
    ScratchNetworkNamespace& operator=(const ScratchNetworkNamespace&) = delete;

    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    // What `ip` shows of the interface: "addr" or "link".
    std::string show(const char* what) const {
        // The -o option makes ip print each record on a single line, so the tests can search the
        // output as one string.
        return output("ip -n " + name_ + " -o " + what + " show dev " + kInterface);
    }

private:
    // The arguments are taken by value so data() gives writable char pointers for argv.
    // posix_spawnp searches PATH. Stderr goes to /dev/null to keep the ip tool's complaints out of
    // the test output.
    static int run(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        int status = 0;
        // Returns -1 when the spawn fails, the wait fails or the child ended by a signal;
        // otherwise it returns the exit status.
        if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    }
    static std::string output(const std::string& command) {
        std::string text;
        // The command runs through the shell. An empty string comes back if popen fails, and
        // reading stops when fread returns 0.
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char chunk[512];
            while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) {
                text.append(chunk, n);
            }
            pclose(pipe);
        }
        return text;
    }

    std::string name_;
    bool created_ = false;
    bool ready_ = false;
};

std::vector<tessel::Error> setNicConfig(tessel::ProtocolClient& client,
                                        const tessel::SetNicConfigRequestList& request) {
    std::vector<tessel::Error> errors;
    // One reply is expected per request. Its header must report SUCCESS even when single entries
    // fail, because each entry's outcome is carried in the list.
    EXPECT_TRUE(client.sendRequest(SET_NIC_CONFIG, request));
    const auto reply = client.receiveReply();
    // Without a reply the test is marked failed, and an empty vector is returned, which no
    // expected list equals.
    if (!reply) {
        ADD_FAILURE() << "no reply to SET_NIC_CONFIG";
        return errors;
    }
    EXPECT_EQ(reply->header.error, tessel::SUCCESS);
    const auto& entries = reply->as<tessel::SetNicConfigResponseList>();
    // Errors are returned in the order of the request entries, so a test can compare them with a
    // list position by position.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        errors.push_back(static_cast<tessel::Error>(entries[i].error));
    }
    return errors;
}

// Interfaces the maker's driver does not know go to the administration service, which sets them; the driver
// stand-in is loaded (its ports are "ZYT 1:0" and "ZYT 1:1"), so the service is asked even with a driver.
TEST(SetNicConfigThroughAdminService, ConfiguresAnInterfaceTheDriverDoesNotKnow) {
    // Creating a network namespace and its interfaces needs root, so the test is skipped
    // otherwise.
    if (geteuid() != 0) {
        GTEST_SKIP() << "creating a network namespace needs root (CAP_SYS_ADMIN and CAP_NET_ADMIN)";
    }
    ScratchNetworkNamespace scratch;
    ASSERT_TRUE(scratch.ready()) << "could not create network namespace " << scratch.name()
                                 << " with a dummy interface";
    TempDir dir;
    const std::string address = "unix:" + (dir.path() / "admin.sock").string();
    AdminServiceProcess service({"--address", address, "--manage", ScratchNetworkNamespace::kInterface},
                                {"ip", "netns", "exec", scratch.name()});
    // When given a unix: address, the service reports that same address, which proves it started.
    ASSERT_EQ(service.address(), address);

    testing_support::ServerProcess::Options options;
    // The server finds the service through this variable in its environment.
    options.environment["LUMORA_ADMIN_ADDRESS"] = address;
    testing_support::ServerProcess server(std::move(options));
    ASSERT_TRUE(server.waitListening());
    tessel::ProtocolClient client;
    ASSERT_TRUE(client.connect(server.port()));
    // The receive timeout makes a missing reply fail the test after 10 s instead of blocking it.
    client.setReceiveTimeout(10s);

    tessel::SetNicConfigRequestList request;
    request.push_back(nicEntry(ScratchNetworkNamespace::kInterface, "10.77.1.5", "255.255.255.0", 1400));
    request.push_back(nicEntry("lmdummy9", "10.77.2.5", "255.255.255.0", 1400)); // not the service's either
    // The first entry is the interface the service manages. The second is unknown to the driver
    // and not managed by the service, so it fails with GENERAL.
    EXPECT_EQ(setNicConfig(client, request), (std::vector<tessel::Error>{tessel::SUCCESS, tessel::GENERAL}));

    const std::string addresses = scratch.show("addr");
    EXPECT_NE(addresses.find("inet 10.77.1.5/24"), std::string::npos) << addresses;
    const std::string link = scratch.show("link");
    EXPECT_NE(link.find("mtu 1400"), std::string::npos) << link;
    // The outcome is logged with the service's own words.
    const std::string out = server.output();
    EXPECT_NE(out.find("Interface lmdummy0 configured with 10.77.1.5/255.255.255.0, mtu 1400"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Interface 'lmdummy9' is not managed by this service"), std::string::npos) << out;
}

TEST(SetNicConfigThroughAdminService, WithoutTheServiceTheEntryFailsWithTheCallsStatus) {
    // The server is started without the variable set, so the link to the service fails with
    // UNAVAILABLE. That failure is reported as GENERAL for the entry, and the status text appears
    // in the server's output.
    testing_support::ServerProcess server; // its administration address leads nowhere
    ASSERT_TRUE(server.waitListening());
    tessel::ProtocolClient client;
    ASSERT_TRUE(client.connect(server.port()));
    client.setReceiveTimeout(10s);
    tessel::SetNicConfigRequestList request;
    request.push_back(nicEntry("lmdummy0", "10.77.1.5", "255.255.255.0", 1400));
    EXPECT_EQ(setNicConfig(client, request), (std::vector<tessel::Error>{tessel::GENERAL}));
    const std::string out = server.output();
    EXPECT_NE(out.find("grpc: (14) "), std::string::npos) << out;
}

} // namespace

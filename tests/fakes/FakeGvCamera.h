#pragma once
// Aravis's fake GigE Vision camera (arv-fake-gv-camera-0.8, Debian aravis-tools) as a child process on
// 127.0.0.1, a real GVCP/GVSP peer that none of this project wrote. The tests that use it share the fixed
// GigE Vision port 3956 and hold the ctest resource lock "gige_fake_camera".
//
// What the fake camera sends: Mono8 frames of 512 x 512 by default, pixel (x, y) of the frame with block id
// n equal to (x + y + n) mod 255 (a diagonal ramp that moves one step a frame), at its default exposure of
// 10 ms and gain 0; other exposures scale the ramp.

#include "PollUntil.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support {

inline constexpr const char* kFakeCameraProgram = "arv-fake-gv-camera-0.8";
// The block id of the fake camera's first frame after it starts: it begins near the 16-bit wrap.
inline constexpr uint16_t kFakeCameraFirstBlockId = 65401;
inline constexpr uint32_t kFakeCameraPlainExposureUs = 10000;

// The pixel the fake camera draws at (x, y) of the frame with this block id.
inline uint8_t fakeCameraPixel(uint32_t x, uint32_t y, uint64_t blockId) {
    return static_cast<uint8_t>((x + y + blockId) % 255);
}

class FakeGvCamera {
public:
    // Starts the fake camera with this serial-number text, dropping this many of each thousand stream packets
    // it sends; running() tells whether it answers discovery.
    explicit FakeGvCamera(const std::string& serial = "GV01", int lostPerThousand = 0) {
        std::vector<std::string> args = {kFakeCameraProgram, "-i", "127.0.0.1", "-s", serial};
        if (lostPerThousand > 0) {
            args.insert(args.end(), {"-r", std::to_string(lostPerThousand)});
        }
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, kFakeCameraProgram, &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        pollUntil([this] { return pid_ <= 0 || answers(); }, std::chrono::seconds(10),
                  std::chrono::milliseconds(50));
    }
    ~FakeGvCamera() { kill(); }
    FakeGvCamera(const FakeGvCamera&) = delete;
    FakeGvCamera& operator=(const FakeGvCamera&) = delete;

    bool running() const { return pid_ > 0 && answers(); }
    pid_t pid() const { return pid_; }

    // Ends the fake camera at once, as a camera that loses power.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    // True when something answers a GigE Vision discovery command on 127.0.0.1.
    static bool answers() {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(3956);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const uint8_t command[8] = {0x42, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01};
        bool answered = false;
        if (sendto(fd, command, sizeof command, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) ==
            sizeof command) {
            pollfd in{fd, POLLIN, 0};
            uint8_t reply[512];
            answered = poll(&in, 1, 200) == 1 && recv(fd, reply, sizeof reply, 0) >= 8 && reply[3] == 0x03;
        }
        close(fd);
        return answered;
    }

private:
    pid_t pid_ = -1;
};

} // namespace testing_support

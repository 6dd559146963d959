/*
 * Starts the given program as a child with `--port 0`, its standard output on a pipe and its
 * standard input on /dev/null, then reads that pipe until a whole first line arrives or ten
 * seconds pass. That line must begin with the listening prefix, and the rest of it becomes the
 * address. The child keeps running until the destructor sends SIGTERM and waits for it. Each
 * failure in the constructor throws and leaves pid_ at -1.
 */
#include "AdminService.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace recbench {

AdminService::AdminService(const std::string& program) {
    int out[2];
    // O_CLOEXEC keeps both pipe ends from passing into the child through exec; the dup2 action
    // still gives the child a copy of the write end as its stdout, because dup2 clears
    // close-on-exec on the new descriptor.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> arguments{program, "--port", "0"};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent closes its write end right after the spawn, so the child holds the only writer
    // and a read of 0 marks its end of output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + program);
    }

    // The first line names the address it listens on.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls in 100 ms steps so the deadline is checked even while the child prints nothing; a read
    // of 0 or an error ends the wait before the deadline.
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{out[0], POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0) {
            char chunk[256];
            const ssize_t n = ::read(out[0], chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            text.append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(out[0]);
    const std::string prefix = "Admin service listening on ";
    if (text.rfind(prefix, 0) != 0 || text.find('\n') == std::string::npos) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        throw std::runtime_error("the administration service did not start: " + text);
    }
    address_ = text.substr(prefix.size(), text.find('\n') - prefix.size());
}

AdminService::~AdminService() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

} // namespace recbench

#include "files/DetachedProcess.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace vela {
namespace {

// NUL-terminated strings and the null-terminated pointer array over them that exec takes; the array points
// into the strings, so both live as long as this object.
class CStringArray {
public:
    void add(QByteArray text) { texts_.push_back(std::move(text)); }
    char** pointers() {
        pointers_.clear();
        for (QByteArray& text : texts_) {
            pointers_.push_back(text.data());
        }
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

private:
    std::vector<QByteArray> texts_;
    std::vector<char*> pointers_;
};

// The spawn's options, released however the start ends.
struct SpawnOptions {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnOptions() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnOptions() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnOptions(const SpawnOptions&) = delete;
    SpawnOptions& operator=(const SpawnOptions&) = delete;
};

} // namespace

bool startDetachedProcess(const QString& program, const QStringList& arguments,
                          const QStringList& environment, DetachedOutput output) {
    CStringArray argv;
    argv.add(QFile::encodeName(program));
    for (const QString& argument : arguments) {
        argv.add(argument.toLocal8Bit());
    }
    CStringArray envp;
    for (const QString& variable : environment) {
        envp.add(variable.toLocal8Bit());
    }

    SpawnOptions options;
    if (output == DetachedOutput::Discard) {
        posix_spawn_file_actions_addopen(&options.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&options.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&options.actions, STDOUT_FILENO, STDERR_FILENO);
    }
    // A session of its own, as a detached program had; the client's blocked signals and its ignored SIGPIPE
    // are not the program's.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&options.attributes, &none);
    posix_spawnattr_setsigdefault(&options.attributes, &defaults);
    posix_spawnattr_setflags(&options.attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    char** const argumentPointers = argv.pointers();
    // posix_spawnp reports a failed exec (no such file, not executable) as its result.
    if (posix_spawnp(&pid, argumentPointers[0], &options.actions, &options.attributes, argumentPointers,
                     envp.pointers()) != 0) {
        return false;
    }
    // The reaper owns nothing but the pid; it ends with the program.
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace vela

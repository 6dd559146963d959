#pragma once
// The project's start scripts laid out in a folder as an installation has them (the scripts at the top, the
// server in bin/, the modules in modules/), and the capture servers they started, found by their command
// line. The paths come from the build.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <signal.h>
#include <sys/types.h>

#include <vector>

namespace vela::test {

inline bool installStartScripts(const QString& folder) {
    QDir().mkpath(folder);
    for (const char* script : {"startLocalCapture.sh", "startCapture.sh"}) {
        const QString target = folder + "/" + script;
        QFile::remove(target);
        if (!QFile::copy(QStringLiteral(LUMORA_START_SCRIPTS_DIR "/") + script, target)) {
            return false;
        }
    }
    for (const char* link : {"bin", "modules"}) {
        QFile::remove(folder + "/" + link);
        if (!QFile::link(QStringLiteral(LUMORA_BUILD_DIR "/") + link, folder + "/" + link)) {
            return false;
        }
    }
    return true;
}

// Processes whose command line is "<...>/LumoraProServer -p <port>".
inline std::vector<pid_t> captureServersOnPort(int port) {
    std::vector<pid_t> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric) {
            continue;
        }
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        if (arguments.size() >= 3 && arguments.at(0).endsWith("/LumoraProServer") &&
            arguments.at(1) == "-p" && arguments.at(2).toInt() == port) {
            pids.push_back(static_cast<pid_t>(pid));
        }
    }
    return pids;
}

inline void killCaptureServers(int port) {
    for (const pid_t pid : captureServersOnPort(port)) {
        ::kill(pid, SIGKILL);
    }
}

// Ends what a test left running on its port, whichever way the test ends.
struct CaptureServersGuard {
    explicit CaptureServersGuard(int serverPort) : port(serverPort) {}
    ~CaptureServersGuard() { killCaptureServers(port); }
    CaptureServersGuard(const CaptureServersGuard&) = delete;
    CaptureServersGuard& operator=(const CaptureServersGuard&) = delete;
    int port;
};

} // namespace vela::test

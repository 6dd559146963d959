#pragma once
// The texts of the commands that start a capture server and restart or shut down its machine, for the three
// kinds of host a server can be on, and the local start itself. A server session rebuilds a command from the
// same settings to recognise its SSH answer, so each text depends only on its arguments and the client's
// environment at the time of the call.
//
// Commands for a Linux host run through sudo, which reads the SSH password from the command's standard input
// (sudoInput): the command text itself never holds a secret and is built only from integers and fixed names.

#include <QProcess>
#include <QString>

namespace vela {

enum class HostKind {
    Local,         // 127.0.0.1: the start script runs as a detached process of the client
    RemoteLinux,   // over SSH, through sudo
    RemoteWindows, // over SSH
};

// The variable the capture server reads its ring-buffer factor from.
inline constexpr const char* kRingbuffFactorVariable = "MELLANOX_RINGBUFF_FACTOR";
// The command that tells a Linux host from a Windows one ("Linux" on Linux).
inline constexpr const char* kHostKindCommand = "uname";

// "sudo -S -p '' -i " and the command: sudo reads the password from standard input, prompts with nothing, and
// runs the command through the target user's login shell, which expands $LUMORA_PRO_DIR.
QString sudoCommand(const QString& command);
// What a sudo command is given on its standard input: the password and a line break. A password holding a
// line break cannot be given this way; sudo then refuses it, and nothing runs.
QString sudoInput(const QString& password);

// Linux: the sudo-wrapped "MELLANOX_RINGBUFF_FACTOR=<factor> '$LUMORA_PRO_DIR/startCapture.sh' <port>".
// Local: the path of "startLocalCapture.sh" under the client's LUMORA_PRO_DIR (its marker kept when the
// variable is unset or empty), the port goes as its argument. Windows: "%LUMORA_PRO_DIR%/startCapture.cmd",
// expanded from the client's environment when set, in double quotes, a blank and the port.
QString serverStartCommand(HostKind kind, int port, int ringbuffFactor);
// Linux: sudo-wrapped "shutdown -r now" / "shutdown now"; otherwise the Windows commands. A local host gets
// the Windows texts, but no session ever sends them there.
QString restartMachineCommand(HostKind kind);
QString shutdownMachineCommand(HostKind kind);

struct LocalStart {
    bool started = false;
    QProcess::ProcessError error = QProcess::UnknownError; // FailedToStart when not started
};
// Starts the local start script detached with the port as its only argument, in the client's environment
// with MELLANOX_RINGBUFF_FACTOR set to the factor. Does not wait for the capture server.
LocalStart startLocalServerProcess(int port, int ringbuffFactor);

} // namespace vela

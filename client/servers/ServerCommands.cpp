/*
 * Builds the command texts as plain strings and starts the local capture script.
 * serverStartCommand picks its text by host kind: Linux is wrapped through sudoCommand, while
 * Local and Windows take the script path from the client's LUMORA_PRO_DIR. The machine commands
 * only choose between the Linux and Windows texts. startLocalServerProcess reuses the Local text
 * and adds the ring-buffer factor to the environment.
 */
#include "servers/ServerCommands.h"

#include "files/ClientFiles.h"
#include "files/DetachedProcess.h"

#include <QProcessEnvironment>
#include <QStringList>

namespace vela {

namespace {

// Name of the variable expanded into the Local and Windows script paths.
const QString kLumoraProDir = QStringLiteral("LUMORA_PRO_DIR");

} // namespace

QString sudoCommand(const QString& command) {
    return QStringLiteral("sudo -S -p '' -i ") + command;
}

QString sudoInput(const QString& password) {
    return password + QLatin1Char('\n');
}

QString serverStartCommand(HostKind kind, int port, int ringbuffFactor) {
    // A Linux start with port 5000 and factor 4 gives sudo -S -p '' -i MELLANOX_RINGBUFF_FACTOR=4
    // '$LUMORA_PRO_DIR/startCapture.sh' 5000. RemoteWindows breaks out of the switch to the
    // Windows text after it.
    switch (kind) {
    case HostKind::RemoteLinux:
        // Single quotes keep the client's shell out of it; sudo hands "$" on unescaped, so the remote login
        // shell expands the variable.
        return sudoCommand(QStringLiteral("%1=%2 '$LUMORA_PRO_DIR/startCapture.sh' %3")
                               .arg(QString::fromLatin1(kRingbuffFactorVariable))
                               .arg(ringbuffFactor)
                               .arg(port));
    case HostKind::Local:
        return expandEnvironmentVariable(QStringLiteral("%LUMORA_PRO_DIR%/startLocalCapture.sh"),
                                         kLumoraProDir);
    case HostKind::RemoteWindows:
        break;
    }
    return quoted(expandEnvironmentVariable(QStringLiteral("%LUMORA_PRO_DIR%/startCapture.cmd"),
                                            kLumoraProDir)) +
           QLatin1Char(' ') + QString::number(port);
}

QString restartMachineCommand(HostKind kind) {
    return kind == HostKind::RemoteLinux ? sudoCommand(QStringLiteral("shutdown -r now"))
                                         : QStringLiteral("shutdown /r /t 0");
}

QString shutdownMachineCommand(HostKind kind) {
    return kind == HostKind::RemoteLinux ? sudoCommand(QStringLiteral("shutdown now"))
                                         : QStringLiteral("shutdown /s /t 0");
}

LocalStart startLocalServerProcess(int port, int ringbuffFactor) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The Local command text carries no factor, so the environment is the only way it reaches the
    // script.
    environment.insert(QString::fromLatin1(kRingbuffFactorVariable), QString::number(ringbuffFactor));
    LocalStart result;
    result.started =
        startDetachedProcess(serverStartCommand(HostKind::Local, port, ringbuffFactor),
                             {QString::number(port)}, environment.toStringList(), DetachedOutput::Discard);
    if (!result.started) {
        // A detached start reports no error of its own: not starting is all there is to know.
        result.error = QProcess::FailedToStart;
    }
    return result;
}

} // namespace vela

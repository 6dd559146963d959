// How a server session brings its capture server up and keeps the link: the choice of start (by hand, by the
// local start script, over SSH), the SSH answers, the handshake, disconnections and retries, and the
// operator's restart and shut-down actions.

#include "servers/Server.h"

#include "cameras/Camera.h"
#include "files/ClientFiles.h"
#include "servers/ServerCommands.h"
#include "servers/ServerInfo.h"
#include "servers/ServerSecret.h"
#include "servers/ServerStatus.h"

#include "tessel/TextField.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

namespace vela {

namespace {

// Category for the raw error text of a lost connection, logged at debug level apart from the
// server log.
Q_LOGGING_CATEGORY(lc, "lumora.servers")

// Only "1" (in any case) means the operator starts the capture server by hand.
bool manualStart() {
    return environmentVariable(QStringLiteral("LUMORAPRO_MANUAL_START")).toLower() == QLatin1String("1");
}

} // namespace

HostKind Server::hostKind() const {
    // A local server counts as Local whatever isUnix says; for a remote one isUnix decides, as set
    // from the uname answer.
    if (info_->isLocal()) {
        return HostKind::Local;
    }
    return info_->isUnix() ? HostKind::RemoteLinux : HostKind::RemoteWindows;
}

QString Server::serverStartCommand() const {
    return vela::serverStartCommand(hostKind(), info_->port(), info_->mellanoxRingbuffFactor());
}

QString Server::restartMachineCommand() const {
    return vela::restartMachineCommand(hostKind());
}

QString Server::shutdownMachineCommand() const {
    return vela::shutdownMachineCommand(hostKind());
}

void Server::sendSshCommand(const QString& command) {
    // Every Linux command except the uname query goes with the password plus a line break on
    // standard input for sudo; the uname query and every non-Linux command go without input.
    // Before the uname answer arrives, the kind rests on whatever isUnix held.
    if (hostKind() == HostKind::RemoteLinux && command != QLatin1String(kHostKindCommand)) {
        emit executeCommandWithInputSSHSend(command, sudoInput(info_->password()));
    } else {
        emit executeCommandSSHSend(command);
    }
}

void Server::closeAllCameras() {
    for (Camera* camera : cameras_) {
        camera->close();
    }
}

void Server::retryLater() {
    // Starting a running QTimer restarts it, so repeated failures leave one pending retry, not
    // several.
    retryTimer_->start(delays_.retryMs);
}

void Server::connectToServer() {
    // Stops a pending retry first so it cannot start a second attempt alongside this one. A manual
    // start goes straight to the handshake and a local host runs the start script. A remote one
    // logs in over SSH, unless the secret is still loading, in which case only waitingForSecret_
    // is set.
    retryTimer_->stop();
    if (manualStart()) {
        log(LogLevel::Info, "Waiting for capture server to be manually started at {}:{}...", info_->ip(),
            info_->port());
        connectToCaptureApp();
        return;
    }
    if (info_->isLocal()) {
        log(LogLevel::Info, "Attempting to start capture server remotely at {}:{}...", info_->ip(),
            info_->port());
        startLocalServerProcess();
        return;
    }
    if (secret_->isLoading()) {
        waitingForSecret_ = true;
        return;
    }
    log(LogLevel::Info, "Attempting to start capture server via SSH connection at {}:{}...", info_->ip(),
        info_->port());
    emit connectAndLoginSSHSend(info_->ip(), info_->username(), info_->password());
}

void Server::startLocalServerProcess() {
    // The handshake's host facts say what the machine really is; until then the local host counts as no
    // Linux host.
    info_->setIsUnix(false);
    const LocalStart started = vela::startLocalServerProcess(info_->port(), info_->mellanoxRingbuffFactor());
    if (started.started) {
        log(LogLevel::Debug, "Local server process started");
    } else {
        log(LogLevel::Error, "Problem starting server. Error: {}", static_cast<int>(started.error));
    }
    // The handshake is scheduled after connectMs whether or not the script started, so a failed
    // start still ends in a connection attempt.
    QTimer::singleShot(delays_.connectMs, this, &Server::connectToCaptureApp);
}

void Server::connectToCaptureApp() {
    status_->setServerRunState(ServerStatus::SystemConnecting);
    log(LogLevel::Info, "Connecting to remote capture server at {}:{}...", info_->ip(), info_->port());
    // Counts attempts so connectionReplyRecv can ignore the failure of an older one while a newer
    // one is still out.
    ++handshakesInFlight_;
    emit connectionRequestSend(info_->ip(), info_->port(), QString::fromLatin1(kAppVersion));
}

void Server::connectAndLoginResultSSHRecv(SshConnection::SshError connectionResult) {
    // Only a session error is retried. A refused password or host key sets the server down with no
    // retry; any other error is logged and leaves the run state and the retry timer as they are.
    switch (connectionResult) {
    case SshConnection::Success:
        log(LogLevel::Info, "SSH connection established");
        log(LogLevel::Debug, "Determining the remote systems's Operating System type");
        emit executeCommandSSHSend(QString::fromLatin1(kHostKindCommand));
        return;
    case SshConnection::SessionCreationError:
        log(LogLevel::Error, "Counld not establish an SSH connection");
        status_->setServerRunState(ServerStatus::SystemDown);
        retryLater();
        return;
    case SshConnection::PasswordAuthenticationFailedError:
        log(LogLevel::Error,
            "Could not authenticate over SSH with the provided username/password. Please update "
            "username and password to try again.");
        status_->setServerRunState(ServerStatus::SystemDown);
        return;
    case SshConnection::HostKeyVerificationError:
        // As final as a refused password: the password never goes to a host whose key is not trusted.
        log(LogLevel::Error,
            "The SSH host key of {} is not trusted or has changed. Please check the host and its key; no "
            "further attempt until the connection data change.",
            info_->ip());
        status_->setServerRunState(ServerStatus::SystemDown);
        return;
    default:
        log(LogLevel::Error, "SSH connection failed with error: {}", sshErrorToString(connectionResult));
        return;
    }
}

void Server::hostKeyRefusedSSHRecv(QString hostIp, QString fingerprint, bool changed) {
    // The refusal stands on its own (connectAndLoginResultSSHRecv follows); the question only offers a way
    // out, so the SSH thread never waits for the operator.
    offeredHostKey_ = changed ? QString() : fingerprint;
    emit sshHostKeyQuestion(hostIp, fingerprint, changed);
}

void Server::trustSshHostKey(QString fingerprint) {
    // The fingerprint must equal the one offered; the offer is cleared before the request, so one
    // offer can be trusted only once.
    if (offeredHostKey_.isEmpty() || fingerprint != offeredHostKey_) {
        log(LogLevel::Error, "SSH host key {} of {} was not offered to trust; nothing recorded", fingerprint,
            info_->ip());
        return;
    }
    offeredHostKey_.clear();
    log(LogLevel::Info, "Trusting the SSH host key {} of {}", fingerprint, info_->ip());
    emit acceptHostKeySSHSend(info_->ip(), fingerprint);
}

void Server::refuseSshHostKey() {
    if (offeredHostKey_.isEmpty()) {
        return;
    }
    log(LogLevel::Info, "SSH host key {} of {} refused by the operator", offeredHostKey_, info_->ip());
    offeredHostKey_.clear();
}

void Server::hostKeyAcceptedSSHRecv(QString hostIp, bool accepted) {
    if (!accepted) {
        // Nothing is retried: an attempt now would be refused as the last one was.
        log(LogLevel::Error,
            "The SSH host key of {} was not recorded: the host cannot be reached or presents another key now",
            hostIp);
        return;
    }
    // A recorded key restarts the whole connection path, SSH login included.
    connectToServer();
}

void Server::commandExecutedSSHRecv(QString command, SshConnection::SshError errorCode, QString response) {
    const bool success = errorCode == SshConnection::Success;
    // Answers are matched by rebuilding each command from the current settings. If the port or
    // factor changed after the start command went out, its answer matches nothing and ends at
    // "Invalid SSH Command". The uname answer must be exactly "Linux" for a Unix host; any other
    // text counts as Windows.
    if (command == QLatin1String(kHostKindCommand)) {
        if (!success) {
            log(LogLevel::Error, "SSH Operating System type query failed with error: {}",
                sshErrorToString(errorCode));
            status_->setServerRunState(ServerStatus::SystemDown);
            retryLater();
            return;
        }
        log(LogLevel::Debug, "SSH Operating System type query response: {}", response);
        info_->setIsUnix(response == QLatin1String("Linux"));
        log(LogLevel::Debug, "Starting the remote capture server over SSH");
        sendSshCommand(serverStartCommand());
        return;
    }
    if (command == serverStartCommand()) {
        if (success) {
            log(LogLevel::Debug, "SSH capture server start command response: {}", response);
            // Only the exact answer "running" leads to the handshake; any other answer, or an SSH
            // error, goes through handleDisconnection with a retry.
            if (response == QLatin1String("running")) {
                QTimer::singleShot(delays_.connectMs, this, &Server::connectToCaptureApp);
                return;
            }
            log(LogLevel::Error, "Failed to start the capture server application. Trying again.");
        } else {
            log(LogLevel::Error, "SSH capture server start command failed with error: {}",
                sshErrorToString(errorCode));
        }
        handleDisconnection(true);
        return;
    }
    if (command == restartMachineCommand()) {
        if (success) {
            log(LogLevel::Info, "SSH server restart response: {}", response);
        } else {
            log(LogLevel::Info, "SSH server restart command failed with error: {}",
                sshErrorToString(errorCode));
        }
        return;
    }
    if (command == shutdownMachineCommand()) {
        if (success) {
            log(LogLevel::Info, "SSH server restart response: {}", response);
        } else {
            log(LogLevel::Info, "SSH server shutdown command failed with error: {}",
                sshErrorToString(errorCode));
        }
        return;
    }
    log(LogLevel::Error, "Invalid SSH Command.");
}

void Server::connectionReplyRecv(bool success, tessel::ServerHostInfo hostInfo) {
    // The count never drops below zero. Example: with two handshakes in flight, the first fails
    // and leaves 1, so its failure is ignored. When the second also fails the count is 0, and the
    // disconnection request and camera closing follow.
    handshakesInFlight_ = std::max(0, handshakesInFlight_ - 1);
    if (!success && handshakesInFlight_ > 0) {
        log(LogLevel::Debug, "Connection attempt failed; a newer attempt follows");
        return;
    }
    if (!success) {
        emit disconnectionRequestSend(true);
        closeAllCameras();
        return;
    }
    const std::string installed = tessel::readText(hostInfo.sdkRuntimeVersion);
    const std::string builtWith = tessel::readText(hostInfo.sdkVersion);
    // A version mismatch only warns; the connection still goes up.
    if (installed != builtWith) {
        log(LogLevel::Warning,
            "The installed Pelvox version \"{}\" does not match the version \"{}\" being used by LumoraPro "
            "Server "
            "IP: {}. This application may not function correctly.",
            installed, builtWith, info_->ip());
    }
    // The retry timer is stopped and the host facts stored before SystemUp is set, and the
    // CPU-scaling and plugin requests go out only after it.
    retryTimer_->stop();
    releaseNicConfiguration();
    info_->setHostInfo(hostInfo);
    status_->setServerRunState(ServerStatus::SystemUp);
    emit cpuPerformanceScalingRequestSend(info_->cpuPerformanceScaling());
    emit getPluginsRequestSend();
}

void Server::disconnectionReplyRecv(bool reconnect) {
    log(LogLevel::Info, "Capture application disconnected");
    handleDisconnection(reconnect);
}

// Always sets SystemDown; a retry is scheduled only when reconnect is set.
void Server::handleDisconnection(bool reconnect) {
    // A handshake lost on the way answers nothing; none is counted past a disconnection.
    handshakesInFlight_ = 0;
    status_->setServerRunState(ServerStatus::SystemDown);
    if (reconnect) {
        retryLater();
    }
}

void Server::serverLostRemoteConnection(QString errorMessage) {
    qCDebug(lc).noquote() << errorMessage;
    // Acts only while connected, so repeated loss reports for one outage send a single
    // disconnection request; the message still reaches the debug category each time.
    if (!status_->isConnected()) {
        return;
    }
    status_->setServerRunState(ServerStatus::SystemDown);
    log(LogLevel::Error, "{}", errorMessage);
    emit disconnectionRequestSend(true);
    closeAllCameras();
}

void Server::disconnectFromHostSSHRecv() {
    log(LogLevel::Info, "SSH connection disconnected");
}

void Server::userRequestServerRestart(ServerRestartType restartType) {
    // Every restart type is refused while the status says updating.
    if (status_->isUpdating()) {
        log(LogLevel::Error, "Cameras are updating cannot restart");
        return;
    }
    switch (restartType) {
    case RestartServerProcess:
        // Restarting the capture process only asks for a disconnection with reconnect set and
        // closes the cameras; the machine itself is untouched.
        emit disconnectionRequestSend(true);
        closeAllCameras();
        return;
    case RestartMachine:
    case ShutdownMachine: {
        // A local machine is never restarted or shut down from here, because those commands go
        // over SSH through sendSshCommand.
        if (info_->isLocal()) {
            log(LogLevel::Error, "Problem restarting local server machine");
            return;
        }
        const bool restart = restartType == RestartMachine;
        log(LogLevel::Info, "{}", restart ? "Restarting server" : "Shutting down server");
        // The disconnection asks for no reconnect, and the command follows only after
        // machineCommandMs. The timer has this as its context, so it is dropped if the server
        // object is gone.
        emit disconnectionRequestSend(false);
        closeAllCameras();
        // Runs on the SSH session of the last login, once the capture server has let go of its cameras.
        QTimer::singleShot(delays_.machineCommandMs, this, [this, restart] {
            sendSshCommand(restart ? restartMachineCommand() : shutdownMachineCommand());
        });
        return;
    }
    case RestartAllCameras:
        log(LogLevel::Info, "Restarting all cameras");
        for (Camera* camera : cameraList()) {
            camera->restart();
        }
        return;
    case ForceRebootAllCameras:
    // Any restart type not listed above also force-reboots every camera.
    default:
        log(LogLevel::Error, "Force rebooting all cameras");
        for (Camera* camera : cameraList()) {
            camera->userForceReboot();
        }
        return;
    }
}

} // namespace vela

#pragma once
// The blocking SSH client a server session uses to start, restart and shut down a capture server on a remote
// machine. It lives on a thread of its own and is reached only through queued signals and slots, so a slow
// connect or command never blocks the GUI or the request thread; the session handle is touched only there.
//
// The server's host key is checked against "known_hosts" in the client's data folder before any credential is
// sent. The user's SSH key (agent or ~/.ssh) is tried first; the password only when the key is refused. A key
// seen for the first time is refused until the operator accepts it (acceptHostKey, with the fingerprint the
// refusal showed); a key that differs from the recorded one is always refused.

#include <QObject>
#include <QString>

#include <string>

struct ssh_session_struct;

namespace vela {

class SshConnection : public QObject {
    Q_OBJECT
public:
    enum SshError {
        SessionCreationError = 0,
        ChannelCreationError = 1,
        PasswordAuthenticationFailedError = 2,
        NotConnected = 3,
        Success = 4,
        // The host's key is unknown and not accepted, or differs from the recorded one.
        HostKeyVerificationError = 5,
    };
    Q_ENUM(SshError)

    explicit SshConnection(QObject* parent = nullptr);
    // Closes an open session and emits disconnected.
    ~SshConnection() override;

    SshConnection(const SshConnection&) = delete;
    SshConnection& operator=(const SshConnection&) = delete;

public slots:
    void connectAndLogin(QString hostIp, QString user, QString password);
    void executeCommand(QString command);
    // Like executeCommand, but writes input to the command's standard input (then end-of-file) before reading
    // its output, so a secret such as a sudo password never travels in the command text. The input is never
    // logged nor kept.
    void executeCommandWithInput(QString command, QString input);
    void disconnectFromHost();
    // Records the host's key as trusted when it is still unknown and its fingerprint (as hostKeyRefused gave
    // it) is the one presented now. A changed key is never recorded. Answers with hostKeyAccepted.
    void acceptHostKey(QString hostIp, QString fingerprint);

signals:
    void connectAndLoginResult(vela::SshConnection::SshError connectionResult);
    void commandExecuted(QString command, vela::SshConnection::SshError errorCode, QString response);
    void disconnected();
    // Emitted before connectAndLoginResult(HostKeyVerificationError): the host, the SHA-256 fingerprint of
    // the key it presented ("SHA256:..."), and whether a different key is recorded for it.
    void hostKeyRefused(QString hostIp, QString fingerprint, bool changed);
    void hostKeyAccepted(QString hostIp, bool accepted);

private:
    void runCommand(const QString& command, const QByteArray* input);
    void closeSession();

    // Owned; null while not connected.
    ssh_session_struct* session_ = nullptr;
};

std::string sshErrorToString(SshConnection::SshError error);

} // namespace vela

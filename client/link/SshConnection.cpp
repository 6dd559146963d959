#include "SshConnection.h"

#include "files/ClientFiles.h"

#include <libssh/libssh.h>
#include <spdlog/spdlog.h>

#include <QDir>
#include <QFileInfo>
#include <QMetaType>

#include <array>
#include <memory>

namespace vela {

namespace {

constexpr std::size_t kMaxResponseBytes = 1000;
constexpr long kTimeoutSeconds = 15;

struct SessionDeleter {
    void operator()(ssh_session session) const {
        ssh_disconnect(session);
        ssh_free(session);
    }
};
using SessionPtr = std::unique_ptr<ssh_session_struct, SessionDeleter>;

struct ChannelDeleter {
    void operator()(ssh_channel channel) const {
        ssh_channel_close(channel);
        ssh_channel_free(channel);
    }
};
using ChannelPtr = std::unique_ptr<ssh_channel_struct, ChannelDeleter>;

// Overwrites a copy of a secret before its memory is given back.
void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        volatile char* data = bytes.data();
        for (int i = 0; i < bytes.size(); ++i) {
            data[i] = 0;
        }
    }
}

QString knownHostsFile() {
    return appDataFilePath(QStringLiteral("known_hosts"));
}

// A session to hostIp:22 whose host keys are looked up only in the client's own known-hosts file, not in the
// user's or the system's, and whose user's SSH configuration cannot redirect it. Null when libssh refuses.
SessionPtr newSession(const QString& hostIp, const QString& user) {
    SessionPtr session(ssh_new());
    if (!session) {
        return nullptr;
    }
    const QByteArray host = hostIp.toUtf8();
    const QByteArray userName = user.toUtf8();
    const QByteArray knownHosts = QDir::toNativeSeparators(knownHostsFile()).toUtf8();
    // The keys of the user the client runs for (HOME), where libssh would look up the account's home.
    const QByteArray sshDir = QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/.ssh")).toUtf8();
    int verbosity = SSH_LOG_PROTOCOL;
    unsigned int port = 22;
    // A host that does not answer ends the connect (and every later blocking call) after this long.
    long timeoutSeconds = kTimeoutSeconds;
    bool processConfig = false;
    const bool ok =
        ssh_options_set(session.get(), SSH_OPTIONS_HOST, host.constData()) == SSH_OK &&
        (userName.isEmpty() ||
         ssh_options_set(session.get(), SSH_OPTIONS_USER, userName.constData()) == SSH_OK) &&
        ssh_options_set(session.get(), SSH_OPTIONS_LOG_VERBOSITY, &verbosity) == SSH_OK &&
        ssh_options_set(session.get(), SSH_OPTIONS_PORT, &port) == SSH_OK &&
        ssh_options_set(session.get(), SSH_OPTIONS_TIMEOUT, &timeoutSeconds) == SSH_OK &&
        ssh_options_set(session.get(), SSH_OPTIONS_PROCESS_CONFIG, &processConfig) == SSH_OK &&
        ssh_options_set(session.get(), SSH_OPTIONS_SSH_DIR, sshDir.constData()) == SSH_OK &&
        ssh_options_set(session.get(), SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData()) == SSH_OK &&
        ssh_options_set(session.get(), SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHosts.constData()) == SSH_OK;
    return ok ? std::move(session) : nullptr;
}

// "SHA256:..." of the key the connected server presented; empty when it cannot be had.
QString keyFingerprint(ssh_key key) {
    unsigned char* hash = nullptr;
    size_t length = 0;
    QString fingerprint;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == 0) {
        if (char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length)) {
            fingerprint = QString::fromUtf8(text);
            ssh_string_free_char(text);
        }
        ssh_clean_pubkey_hash(&hash);
    }
    return fingerprint;
}

QString serverKeyFingerprint(ssh_session session) {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session, &key) != SSH_OK) {
        return {};
    }
    QString fingerprint = keyFingerprint(key);
    ssh_key_free(key);
    return fingerprint;
}

// "SHA256:..." of the key known_hosts records for the connected host, when libssh gives it; empty when it
// does not (it gives no recorded key for a host whose key changed).
QString recordedKeyFingerprint(ssh_session session) {
    ssh_knownhosts_entry* entry = nullptr;
    if (ssh_session_get_known_hosts_entry(session, &entry) == SSH_KNOWN_HOSTS_ERROR || entry == nullptr) {
        return {};
    }
    QString fingerprint = entry->publickey != nullptr ? keyFingerprint(entry->publickey) : QString();
    ssh_knownhosts_entry_free(entry);
    return fingerprint;
}

} // namespace

SshConnection::SshConnection(QObject* parent) : QObject(parent) {}

SshConnection::~SshConnection() {
    if (session_ != nullptr) {
        closeSession();
    }
}

void SshConnection::closeSession() {
    SessionDeleter{}(session_);
    session_ = nullptr;
    emit disconnected();
}

void SshConnection::connectAndLogin(QString hostIp, QString user, QString password) {
    if (session_ != nullptr) {
        closeSession();
    }
    SessionPtr session = newSession(hostIp, user);
    if (!session) {
        emit connectAndLoginResult(SessionCreationError);
        return;
    }
    session_ = session.release();
    if (ssh_connect(session_) != SSH_OK) {
        closeSession();
        emit connectAndLoginResult(SessionCreationError);
        return;
    }

    // The password goes out only to a host whose key the operator has trusted; a refusal is final for this
    // attempt and is never retried here.
    const ssh_known_hosts_e known = ssh_session_is_known_server(session_);
    if (known != SSH_KNOWN_HOSTS_OK) {
        const bool changed = known == SSH_KNOWN_HOSTS_CHANGED || known == SSH_KNOWN_HOSTS_OTHER;
        const QString fingerprint = serverKeyFingerprint(session_);
        if (changed) {
            // Both keys named, so the operator can tell a reinstalled host from another machine answering.
            const QString recorded = recordedKeyFingerprint(session_);
            spdlog::warn("SSH host key of {} refused: it presents {} but known_hosts records {}: {}",
                         hostIp.toStdString(), fingerprint.toStdString(),
                         recorded.isEmpty() ? std::string("another key") : recorded.toStdString(),
                         sshErrorToString(HostKeyVerificationError));
        } else {
            spdlog::warn("SSH host key of {} refused (not trusted yet, {}): {}", hostIp.toStdString(),
                         fingerprint.toStdString(), sshErrorToString(HostKeyVerificationError));
        }
        closeSession();
        emit hostKeyRefused(hostIp, fingerprint, changed);
        emit connectAndLoginResult(HostKeyVerificationError);
        return;
    }

    // A stored password first: each key an agent offers counts as a log-in attempt, so an agent with many
    // keys could use up the host's attempts before the password got its turn. Without a password (or when
    // the host refuses it) the operator's SSH key, from the agent or the user's ~/.ssh.
    QByteArray secret = password.toUtf8();
    int authentication =
        secret.isEmpty() ? SSH_AUTH_DENIED : ssh_userauth_password(session_, nullptr, secret.constData());
    wipe(secret);
    if (authentication != SSH_AUTH_SUCCESS) {
        authentication = ssh_userauth_publickey_auto(session_, nullptr, nullptr);
    }
    if (authentication != SSH_AUTH_SUCCESS) {
        closeSession();
        emit connectAndLoginResult(PasswordAuthenticationFailedError);
        return;
    }
    emit connectAndLoginResult(Success);
}

void SshConnection::acceptHostKey(QString hostIp, QString fingerprint) {
    bool accepted = false;
    SessionPtr session = newSession(hostIp, QString());
    if (session && ssh_connect(session.get()) == SSH_OK) {
        const ssh_known_hosts_e known = ssh_session_is_known_server(session.get());
        const bool unknown = known == SSH_KNOWN_HOSTS_UNKNOWN || known == SSH_KNOWN_HOSTS_NOT_FOUND;
        const QString presented = serverKeyFingerprint(session.get());
        if (unknown && !presented.isEmpty() && presented == fingerprint &&
            QDir().mkpath(QFileInfo(knownHostsFile()).absolutePath())) {
            accepted = ssh_session_update_known_hosts(session.get()) == SSH_OK;
        }
        if (known == SSH_KNOWN_HOSTS_OK) {
            accepted = presented == fingerprint;
        }
    }
    if (accepted) {
        spdlog::info("SSH host key of {} accepted: {}", hostIp.toStdString(), fingerprint.toStdString());
    } else {
        spdlog::warn("SSH host key of {} not accepted: the host presents no unknown key with fingerprint {}",
                     hostIp.toStdString(), fingerprint.toStdString());
    }
    emit hostKeyAccepted(hostIp, accepted);
}

void SshConnection::executeCommand(QString command) {
    runCommand(command, nullptr);
}

void SshConnection::executeCommandWithInput(QString command, QString input) {
    QByteArray bytes = input.toUtf8();
    runCommand(command, &bytes);
    wipe(bytes);
}

void SshConnection::runCommand(const QString& command, const QByteArray* input) {
    if (session_ == nullptr) {
        emit commandExecuted(command, NotConnected, QString());
        return;
    }
    ChannelPtr channel(ssh_channel_new(session_));
    if (!channel || ssh_channel_open_session(channel.get()) != SSH_OK) {
        emit commandExecuted(command, ChannelCreationError, QString());
        return;
    }
    const QByteArray commandText = command.toUtf8();
    int requested = SSH_AGAIN;
    while ((requested = ssh_channel_request_exec(channel.get(), commandText.constData())) == SSH_AGAIN) {
    }
    if (requested != SSH_OK) {
        emit commandExecuted(command, ChannelCreationError, QString());
        return;
    }
    if (input != nullptr) {
        // A command that exits without reading its input makes the write fail; its output is still read.
        if (!input->isEmpty()) {
            ssh_channel_write(channel.get(), input->constData(), static_cast<uint32_t>(input->size()));
        }
        ssh_channel_send_eof(channel.get());
    }

    std::array<char, kMaxResponseBytes> buffer{};
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const int read = ssh_channel_read(channel.get(), buffer.data() + filled,
                                          static_cast<uint32_t>(buffer.size() - filled), 0);
        if (read <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(read);
    }
    if (input == nullptr) {
        ssh_channel_send_eof(channel.get());
    }
    channel.reset();
    emit commandExecuted(command, Success,
                         QString::fromUtf8(buffer.data(), static_cast<int>(filled)).trimmed());
}

void SshConnection::disconnectFromHost() {
    if (session_ != nullptr) {
        closeSession();
    }
}

std::string sshErrorToString(SshConnection::SshError error) {
    switch (error) {
    case SshConnection::SessionCreationError:
        return "SSH Session Creation Error";
    case SshConnection::ChannelCreationError:
        return "SSH Channel Creation Error";
    case SshConnection::PasswordAuthenticationFailedError:
        return "SSH Password Authentication Error";
    case SshConnection::NotConnected:
        return "SSH Connection has not been established";
    case SshConnection::HostKeyVerificationError:
        return "SSH Host Key Verification Error";
    case SshConnection::Success:
        break;
    }
    return "SSH Operation Succeeded";
}

} // namespace vela

#pragma once
// A real OpenSSH server of the test's own on 127.0.0.2:22: its own configuration and host keys in a temporary
// folder, password log-in (and, when a test names one, log-in with one public key), for one test user that
// this fixture creates with a random password (and a sudoers entry) and removes again. Needs root; every step
// that cannot be done reports why, so the test can skip. The password is kept in memory only and never
// printed.

#include <QLockFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace vela::test {

class TestSshd {
public:
    static constexpr const char* kHost = "127.0.0.2";
    static constexpr const char* kUser = "lumora_ssh_test";

    TestSshd();
    // Stops the server (by its pid) and removes the user and the sudoers entry.
    ~TestSshd();
    TestSshd(const TestSshd&) = delete;
    TestSshd& operator=(const TestSshd&) = delete;

    // Variables every session of the test user gets, and that sudo keeps for the commands it runs (values
    // without blanks). Call before setUp.
    void setSessionEnvironment(std::vector<std::pair<QString, QString>> variables) {
        sessionEnvironment_ = std::move(variables);
    }
    // The one public key (OpenSSH text) the server accepts for the test user besides the password. Call
    // before setUp; without it, only passwords are accepted.
    void acceptPublicKey(const QByteArray& publicKey) { publicKey_ = publicKey; }
    // Creates the user and starts the server with a fresh host key. Empty on success, else the reason.
    QString setUp();
    // Gives the test user this password (any text without a line break). Empty on success, else the reason.
    QString setPassword(const QString& password);
    // Restarts the server with a newly generated host key. Empty on success, else the reason.
    QString restartWithNewKey();
    // Restarts the server allowing this many failed log-in attempts a connection (0: sshd's default).
    // Empty on success, else the reason.
    QString restartWithMaxAuthTries(int tries);
    // "SHA256:..." of the host key the server presents now.
    QString fingerprint() const { return fingerprint_; }
    QString password() const { return password_; }

private:
    QString start();
    void stop();
    QString generateKey();
    QString createUser();
    void removeUser();

    // Held for the fixture's life: the user, the sudoers entry and 127.0.0.2:22 are the machine's, one run at
    // a time.
    QLockFile lock_{QStringLiteral("/run/lumora_ssh_test.lock")};
    QTemporaryDir dir_;
    QProcess sshd_;
    QString password_;
    QByteArray publicKey_;
    std::vector<std::pair<QString, QString>> sessionEnvironment_;
    QString keyPath_;
    QString fingerprint_;
    int maxAuthTries_ = 0;
    int keyGeneration_ = 0;
    bool userCreated_ = false;
};

} // namespace vela::test

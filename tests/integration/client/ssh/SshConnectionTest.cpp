// The SSH connection on a thread of its own, as a server session drives it, against a real OpenSSH server on
// 127.0.0.2:22 with a test user. Skips (never fails) when not root or when that server cannot start.

#include "SshConnection.h"
#include "TestEnvironment.h"
#include "TestSshd.h"
#include "app/Registration.h"
#include "files/ClientFiles.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

using vela::SshConnection;
using vela::test::TestSshd;

namespace {

// One SshConnection on its own thread; every answer is recorded on the test's thread in arrival order.
class SshOnThread : public QObject {
    Q_OBJECT
public:
    SshOnThread() {
        connection_ = new SshConnection; // deleted on its thread when the thread finishes
        connection_->moveToThread(&thread_);
        connect(&thread_, &QThread::finished, connection_, &QObject::deleteLater);
        connect(this, &SshOnThread::loginSend, connection_, &SshConnection::connectAndLogin);
        connect(this, &SshOnThread::commandSend, connection_, &SshConnection::executeCommand);
        connect(this, &SshOnThread::commandWithInputSend, connection_,
                &SshConnection::executeCommandWithInput);
        connect(this, &SshOnThread::disconnectSend, connection_, &SshConnection::disconnectFromHost);
        connect(this, &SshOnThread::acceptSend, connection_, &SshConnection::acceptHostKey);
        connect(connection_, &SshConnection::connectAndLoginResult, this,
                [this](SshConnection::SshError result) { events << QStringLiteral("login %1").arg(result); });
        connect(connection_, &SshConnection::commandExecuted, this,
                [this](const QString& command, SshConnection::SshError error, const QString& response) {
                    events << QStringLiteral("command %1").arg(error);
                    commands << command;
                    responses << response;
                });
        connect(connection_, &SshConnection::disconnected, this,
                [this] { events << QStringLiteral("disconnected"); });
        connect(connection_, &SshConnection::hostKeyRefused, this,
                [this](const QString& host, const QString& fingerprint, bool changed) {
                    events << QStringLiteral("refused %1 %2").arg(host).arg(changed);
                    refusedFingerprint = fingerprint;
                });
        connect(connection_, &SshConnection::hostKeyAccepted, this, [this](const QString&, bool accepted) {
            events << QStringLiteral("accepted %1").arg(accepted);
        });
        thread_.start();
    }
    ~SshOnThread() override {
        thread_.quit();
        thread_.wait();
    }

    // Waits until count events have arrived in all; false on time-out.
    bool waitForEvents(int count, int timeoutMs = 20000) {
        return QTest::qWaitFor([&] { return events.size() >= count; }, timeoutMs);
    }
    bool login(const QString& password) {
        const int before = static_cast<int>(events.size());
        emit loginSend(QString::fromLatin1(TestSshd::kHost), QString::fromLatin1(TestSshd::kUser), password);
        return QTest::qWaitFor([&] { return events.mid(before).join(' ').contains(QStringLiteral("login")); },
                               20000);
    }

    QStringList events;
    QStringList commands;
    QStringList responses;
    QString refusedFingerprint;

signals:
    void loginSend(QString hostIp, QString user, QString password);
    void commandSend(QString command);
    void commandWithInputSend(QString command, QString input);
    void disconnectSend();
    void acceptSend(QString hostIp, QString fingerprint);

private:
    QThread thread_;
    SshConnection* connection_ = nullptr;
};

QString loginEvent(SshConnection::SshError result) {
    return QStringLiteral("login %1").arg(result);
}
QString commandEvent(SshConnection::SshError result) {
    return QStringLiteral("command %1").arg(result);
}

} // namespace

class SshConnectionTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestSshd> sshd_;
    QString skipReason_;
    QTemporaryDir clientKeys_;

    QString knownHosts() const { return vela::appDataFilePath(QStringLiteral("known_hosts")); }

    // Trusts the server's present key the way the views do: through the accept call with the fingerprint
    // shown.
    bool trustServer() {
        SshOnThread ssh;
        emit ssh.acceptSend(QString::fromLatin1(TestSshd::kHost), sshd_->fingerprint());
        return ssh.waitForEvents(1) && ssh.events == QStringList{QStringLiteral("accepted 1")};
    }

    // Where the operator's own key goes (~/.ssh/id_ed25519), with ~/.ssh made; empty when it cannot be made.
    static QString operatorKeyPath() {
        const QString sshDir = QDir::homePath() + QStringLiteral("/.ssh");
        return QDir().mkpath(sshDir) ? sshDir + QStringLiteral("/id_ed25519") : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerMetaTypes());
        sshd_ = std::make_unique<TestSshd>();
        // A key pair of the operator's, outside ~/.ssh until a test puts it there.
        QProcess keygen;
        keygen.start(QStringLiteral("ssh-keygen"),
                     {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                      QStringLiteral("-N"), QString(), QStringLiteral("-f"),
                      clientKeys_.filePath(QStringLiteral("id_ed25519"))});
        QFile publicKey(clientKeys_.filePath(QStringLiteral("id_ed25519.pub")));
        if (keygen.waitForFinished(20000) && keygen.exitCode() == 0 && publicKey.open(QIODevice::ReadOnly)) {
            sshd_->acceptPublicKey(publicKey.readAll());
        }
        skipReason_ = sshd_->setUp();
        if (!skipReason_.isEmpty()) {
            qWarning("SSH tests against sshd skipped: %s", qPrintable(skipReason_));
        }
    }
    void cleanupTestCase() { sshd_.reset(); }

    void errorTexts_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "SSH Session Creation Error";
        QTest::newRow("1") << 1 << "SSH Channel Creation Error";
        QTest::newRow("2") << 2 << "SSH Password Authentication Error";
        QTest::newRow("3") << 3 << "SSH Connection has not been established";
        QTest::newRow("4") << 4 << "SSH Operation Succeeded";
        QTest::newRow("5") << 5 << "SSH Host Key Verification Error";
        QTest::newRow("7, no value of its own") << 7 << "SSH Operation Succeeded";
    }
    void errorTexts() {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(vela::sshErrorToString(static_cast<SshConnection::SshError>(value))),
                 text);
    }

    // Needs no server: nothing is sent anywhere before a login.
    void commandBeforeLoginIsNotConnected() {
        SshOnThread ssh;
        emit ssh.commandSend(QStringLiteral("true"));
        emit ssh.commandWithInputSend(QStringLiteral("cat"), QStringLiteral("text"));
        QVERIFY(ssh.waitForEvents(2));
        QCOMPARE(ssh.events, (QStringList{commandEvent(SshConnection::NotConnected),
                                          commandEvent(SshConnection::NotConnected)}));
        QCOMPARE(ssh.commands, (QStringList{"true", "cat"}));
        QCOMPARE(ssh.responses, (QStringList{QString(), QString()}));
        emit ssh.disconnectSend();
        // A disconnect without a session reports nothing: a moment for a stray event.
        QTest::qWait(100);
        QCOMPARE(ssh.events.size(), 2); // no session, so no disconnected
    }

    // Runs first among the server tests: the data folder holds no known-hosts file yet.
    void unknownHostKeyIsRefusedUntilAccepted() {
        if (!skipReason_.isEmpty()) {
            QSKIP(qPrintable(skipReason_));
        }
        QVERIFY(!QFile::exists(knownHosts()));
        SshOnThread ssh;
        QVERIFY(ssh.login(sshd_->password()));
        // The password never went out: the refusal comes before authentication.
        QCOMPARE(ssh.events, (QStringList{"disconnected", "refused 127.0.0.2 0",
                                          loginEvent(SshConnection::HostKeyVerificationError)}));
        QCOMPARE(ssh.refusedFingerprint, sshd_->fingerprint());
        QVERIFY(!QFile::exists(knownHosts()));

        // A fingerprint other than the presented one records nothing.
        ssh.events.clear();
        emit ssh.acceptSend(QString::fromLatin1(TestSshd::kHost), QStringLiteral("SHA256:not-this-key"));
        QVERIFY(ssh.waitForEvents(1));
        QCOMPARE(ssh.events, QStringList{"accepted 0"});
        QVERIFY(!QFile::exists(knownHosts()));

        ssh.events.clear();
        emit ssh.acceptSend(QString::fromLatin1(TestSshd::kHost), ssh.refusedFingerprint);
        QVERIFY(ssh.waitForEvents(1));
        QCOMPARE(ssh.events, QStringList{"accepted 1"});
        QFile file(knownHosts());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("127.0.0.2 "));

        ssh.events.clear();
        QVERIFY(ssh.login(sshd_->password()));
        QCOMPARE(ssh.events, QStringList{loginEvent(SshConnection::Success)});
    }

    void commandOutput_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("response");
        QTest::newRow("trimmed at both ends") << "printf '  running \\n'"
                                              << "running";
        QTest::newRow("first 1000 of 1500 bytes")
            << "head -c 1500 /dev/zero | tr '\\000' x; echo" << QString(1000, QLatin1Char('x'));
        QTest::newRow("standard output only") << "echo out; echo err >&2"
                                              << "out";
        QTest::newRow("no output") << "true" << QString();
        QTest::newRow("UTF-8 both ways")
            << "printf 'caf\\303\\251 %s' \"$(echo ü)\"" << QStringLiteral("café ü");
    }
    void commandOutput() {
        if (!skipReason_.isEmpty()) {
            QSKIP(qPrintable(skipReason_));
        }
        QFETCH(QString, command);
        QFETCH(QString, response);
        QVERIFY(trustServer());
        SshOnThread ssh;
        QVERIFY(ssh.login(sshd_->password()));
        ssh.events.clear();
        emit ssh.commandSend(command);
        QVERIFY(ssh.waitForEvents(1));
        QCOMPARE(ssh.events, QStringList{commandEvent(SshConnection::Success)});
        QCOMPARE(ssh.commands, QStringList{command});
        QCOMPARE(ssh.responses, QStringList{response});
    }

    // Commands queued back to back run one after another, in order, on one session.
    void queuedCommandsRunInOrder() {
        if (!skipReason_.isEmpty()) {
            QSKIP(qPrintable(skipReason_));
        }
        QVERIFY(trustServer());
        SshOnThread ssh;
        QVERIFY(ssh.login(sshd_->password()));
        emit ssh.commandSend(QStringLiteral("sleep 0.3; echo first"));
        emit ssh.commandSend(QStringLiteral("echo second"));
        QVERIFY(ssh.waitForEvents(3));
        QCOMPARE(ssh.responses, (QStringList{"first", "second"}));
    }

    void loginSequences() {
        if (!skipReason_.isEmpty()) {
            QSKIP(qPrintable(skipReason_));
        }
        QVERIFY(trustServer());
        SshOnThread ssh;
        QVERIFY(ssh.login(sshd_->password()));
        QCOMPARE(ssh.events, QStringList{loginEvent(SshConnection::Success)});

        // A second login closes the first session first.
        ssh.events.clear();
        QVERIFY(ssh.login(sshd_->password()));
        QCOMPARE(ssh.events, (QStringList{"disconnected", loginEvent(SshConnection::Success)}));

        // A wrong password: the new session is closed, then the failure; the old one was closed before.
        ssh.events.clear();
        QVERIFY(ssh.login(QStringLiteral("wrong-password")));
        QCOMPARE(ssh.events, (QStringList{"disconnected", "disconnected",
                                          loginEvent(SshConnection::PasswordAuthenticationFailedError)}));
        ssh.events.clear();
        emit ssh.commandSend(QStringLiteral("true"));
        QVERIFY(ssh.waitForEvents(1));
        QCOMPARE(ssh.events, QStringList{commandEvent(SshConnection::NotConnected)});

        // Disconnecting closes once; a second disconnect has nothing to close.
        QVERIFY(ssh.login(sshd_->password()));
        ssh.events.clear();
        emit ssh.disconnectSend();
        emit ssh.disconnectSend();
        emit ssh.commandSend(QStringLiteral("true"));
        QVERIFY(ssh.waitForEvents(2));
        QCOMPARE(ssh.events, (QStringList{"disconnected", commandEvent(SshConnection::NotConnected)}));
    }

    // With the user's key in ~/.ssh no password is needed; without it, an empty password logs in nowhere.
    void keyLoginNeedsNoPassword() {
        if (!skipReason_.isEmpty()) {
            QSKIP(qPrintable(skipReason_));
        }
        QVERIFY(trustServer());
        const QString key = operatorKeyPath();
        QVERIFY(!key.isEmpty());
        QVERIFY(QFile::copy(clientKeys_.filePath(QStringLiteral("id_ed25519")), key));
        // Gone also when a check fails: a key left there makes the next test's ssh-keygen ask whether to
        // overwrite it, and wait for an answer.
        const auto restore = qScopeGuard([&] { QFile::remove(key); });
        QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);

        SshOnThread ssh;
        QVERIFY(ssh.login(QString()));
        QCOMPARE(ssh.events, QStringList{loginEvent(SshConnection::Success)});
        ssh.events.clear();
        emit ssh.commandSend(QStringLiteral("whoami"));
        QVERIFY(ssh.waitForEvents(1));
        QCOMPARE(ssh.responses, QStringList{QString::fromLatin1(TestSshd::kUser)});

        QVERIFY(QFile::remove(key));
        ssh.events.clear();
        QVERIFY(ssh.login(QString()));
        QCOMPARE(ssh.events.last(), loginEvent(SshConnection::PasswordAuthenticationFailedError));
    }

    // The sudo password reaches sudo on its standard input; the command text carries none.
    void sudoPasswordGoesThroughStandardInput() {
        if (!skipReason_.isEmpty()) {
            QSKIP(qPrintable(skipReason_));
        }
        if (!QFile::exists(QStringLiteral("/usr/bin/sudo"))) {
            QSKIP("no sudo (package sudo)");
        }
        QVERIFY(trustServer());
        SshOnThread ssh;
        QVERIFY(ssh.login(sshd_->password()));
        const QString command = QStringLiteral("sudo -S -p '' id -u");
        emit ssh.commandWithInputSend(command, sshd_->password() + QLatin1Char('\n'));
        emit ssh.commandWithInputSend(command, QStringLiteral("not-the-password\n"));
        emit ssh.commandWithInputSend(QStringLiteral("sudo -S -p '' true && echo done"),
                                      sshd_->password() + '\n');
        QVERIFY(ssh.waitForEvents(4, 60000));
        QCOMPARE(ssh.commands, (QStringList{command, command, "sudo -S -p '' true && echo done"}));
        QVERIFY(!ssh.commands.join(' ').contains(sshd_->password()));
        QCOMPARE(ssh.responses.at(0), QStringLiteral("0"));
        QVERIFY(ssh.responses.at(1).isEmpty());
        QCOMPARE(ssh.responses.at(2), QStringLiteral("done"));
    }

    // A stored password goes before the keys of the operator: a key the host does not accept would use up
    // its only log-in attempt, and the password would never be tried.
    void storedPasswordGoesBeforeKeys() {
        if (!skipReason_.isEmpty()) {
            QSKIP(qPrintable(skipReason_));
        }
        QVERIFY(trustServer());
        const QString key = operatorKeyPath();
        QVERIFY(!key.isEmpty());
        QProcess keygen;
        keygen.start(QStringLiteral("ssh-keygen"),
                     {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                      QStringLiteral("-N"), QString(), QStringLiteral("-f"), key});
        QVERIFY(keygen.waitForFinished(20000) && keygen.exitCode() == 0);
        // The tests after this one get sshd's default and no key, whatever this one finds.
        const auto restore = qScopeGuard([&] {
            QFile::remove(key);
            QFile::remove(key + QStringLiteral(".pub"));
            sshd_->restartWithMaxAuthTries(0);
        });
        const QString reason = sshd_->restartWithMaxAuthTries(1);
        if (!reason.isEmpty()) {
            QSKIP(qPrintable(reason));
        }

        SshOnThread ssh;
        QVERIFY(ssh.login(sshd_->password()));
        QCOMPARE(ssh.events, QStringList{loginEvent(SshConnection::Success)});
    }

    // Runs last: the server comes back with another key, which is refused and can never be accepted.
    void changedHostKeyIsAlwaysRefused() {
        if (!skipReason_.isEmpty()) {
            QSKIP(qPrintable(skipReason_));
        }
        QVERIFY(trustServer());
        QFile file(knownHosts());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray recorded = file.readAll();
        file.close();
        const QString oldFingerprint = sshd_->fingerprint();
        const QString reason = sshd_->restartWithNewKey();
        if (!reason.isEmpty()) {
            QSKIP(qPrintable(reason));
        }
        QVERIFY(sshd_->fingerprint() != oldFingerprint);

        SshOnThread ssh;
        QVERIFY(ssh.login(sshd_->password()));
        QCOMPARE(ssh.events, (QStringList{"disconnected", "refused 127.0.0.2 1",
                                          loginEvent(SshConnection::HostKeyVerificationError)}));
        QCOMPARE(ssh.refusedFingerprint, sshd_->fingerprint());

        ssh.events.clear();
        emit ssh.acceptSend(QString::fromLatin1(TestSshd::kHost), ssh.refusedFingerprint);
        QVERIFY(ssh.waitForEvents(1));
        QCOMPARE(ssh.events, QStringList{"accepted 0"});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), recorded);

        ssh.events.clear();
        QVERIFY(ssh.login(sshd_->password()));
        QCOMPARE(ssh.events.last(), loginEvent(SshConnection::HostKeyVerificationError));
    }
};

LUMORA_QTEST_MAIN(SshConnectionTest)
#include "SshConnectionTest.moc"

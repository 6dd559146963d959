// A server session that starts its capture server over SSH, against a real OpenSSH server of the test's own
// on 127.0.0.2:22 with a test user: the project's startCapture.sh through sudo with the password on standard
// input, a start that does not answer "running", a refused password, the question about an unknown host key
// and a changed host key. Skips (never fails) when not root or when that server cannot start.

#include "ServerProcess.h"
#include "SessionUnderTest.h"
#include "StartScripts.h"
#include "TestEnvironment.h"
#include "TestSshd.h"
#include "app/Registration.h"
#include "files/ClientFiles.h"
#include "servers/ServerInfo.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using vela::ServerStatus;
using vela::SshConnection;
using vela::test::SessionUnderTest;
using vela::test::TestSshd;

namespace {

const QString kHost = QString::fromLatin1(TestSshd::kHost);
const QString kUser = QString::fromLatin1(TestSshd::kUser);
const QString kAttempt = QStringLiteral("Attempting to start capture server via SSH connection at 127.0.0.2");
// A retry a test can wait past when it checks that none comes.
constexpr vela::Server::ConnectionDelays kShortRetry{
    .connectMs = 1000, .retryMs = 500, .machineCommandMs = 20000};

} // namespace

class ServerSshStartTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSshd> sshd_;
    QString skipReason_;
    // LUMORA_PRO_DIR and APPDATA of the remote sessions.
    QTemporaryDir remote_;

    QString remoteDir() const { return remote_.filePath(QStringLiteral("lumora")); }
    static QString knownHosts() { return vela::appDataFilePath(QStringLiteral("known_hosts")); }

    // Trusts the test server's key as the operator would, with the connection the sessions use.
    bool trustServer() {
        SshConnection connection;
        bool accepted = false;
        connect(&connection, &SshConnection::hostKeyAccepted, this,
                [&](const QString&, bool ok) { accepted = ok; });
        connection.acceptHostKey(kHost, sshd_->fingerprint());
        return accepted;
    }

    bool writeRemoteStartScript(const QByteArray& body) {
        QFile script(remoteDir() + QStringLiteral("/startCapture.sh"));
        QFile::remove(script.fileName());
        if (!script.open(QIODevice::WriteOnly) || script.write(body) != body.size()) {
            return false;
        }
        script.close();
        return script.setPermissions(script.permissions() | QFile::ExeOwner | QFile::ExeGroup |
                                     QFile::ExeOther);
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerMetaTypes());
        QVERIFY(remote_.isValid());
        QVERIFY(QDir().mkpath(remote_.filePath(QStringLiteral("appdata"))));
        sshd_ = std::make_unique<TestSshd>();
        sshd_->setSessionEnvironment({{QStringLiteral("LUMORA_PRO_DIR"), remoteDir()},
                                      {QStringLiteral("APPDATA"), remote_.filePath("appdata")}});
        skipReason_ = sshd_->setUp();
        if (skipReason_.isEmpty() && !QFile::exists(QStringLiteral("/usr/bin/sudo"))) {
            skipReason_ = QStringLiteral("no sudo (package sudo)");
        }
        if (!skipReason_.isEmpty()) {
            qWarning("SSH start tests skipped: %s", qPrintable(skipReason_));
            return;
        }
        QVERIFY(trustServer());
    }
    void cleanupTestCase() { sshd_.reset(); }

    void init() {
        if (!skipReason_.isEmpty()) {
            QSKIP(qPrintable(skipReason_));
        }
        // The tests after the host-key question's start from a trusted key even when that one failed.
        if (!QFile::exists(knownHosts())) {
            QVERIFY(trustServer());
        }
    }

    // A host whose key the client has not seen: the start is refused and the session asks about the key the
    // host presents. Refusing records nothing and tries nothing more; trusting records that key and the next
    // start gets past the host-key check to the log-in.
    void unknownHostKeyIsAskedAboutAndTrusted() {
        QVERIFY(QFile::remove(knownHosts()));
        const QString refused = QStringLiteral("error The SSH host key of 127.0.0.2 is not trusted");
        {
            SessionUnderTest session(kHost, testing_support::freeTcpPort(), kUser, sshd_->password());
            session.server().setConnectionDelays(kShortRetry);
            QSignalSpy question(&session.server(), &vela::Server::sshHostKeyQuestion);
            QVERIFY2(session.waitForLog(refused, 1, 60000), qPrintable(session.logLines().join('\n')));
            QCOMPARE(question.count(), 1);
            QCOMPARE(question.at(0), (QVariantList{kHost, sshd_->fingerprint(), false}));
            // Only the key that was offered can be trusted.
            session.server().trustSshHostKey(
                QStringLiteral("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
            session.server().refuseSshHostKey();
            QTest::qWait(kShortRetry.retryMs * 3); // several retry delays, and no attempt in any of them
            QCOMPARE(session.countInLog(kAttempt), 1);
            QVERIFY(!QFile::exists(knownHosts()));
        }
        SessionUnderTest session(kHost, testing_support::freeTcpPort(), kUser, sshd_->password());
        QSignalSpy question(&session.server(), &vela::Server::sshHostKeyQuestion);
        QVERIFY(question.wait(60000));
        session.server().trustSshHostKey(question.at(0).at(1).toString());
        QVERIFY2(session.waitForLog(QStringLiteral("info SSH connection established"), 1, 60000),
                 qPrintable(session.logLines().join('\n')));
        QCOMPARE(session.countInLog(kAttempt), 2);
        QCOMPARE(question.count(), 1);
        QFile file(knownHosts());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray recorded = file.readAll();
        QVERIFY2(recorded.startsWith("127.0.0.2 ssh-ed25519 "), recorded.constData());
        QCOMPARE(recorded.count('\n'), 1);
    }

    // "uname" says Linux; the start runs startCapture.sh through sudo, whose password (one that would run a
    // command if it were put into a command line) travels on standard input only; "running" leads to the
    // connection with the server on 127.0.0.2.
    void linuxHostStartsThroughSudo() {
        QVERIFY(vela::test::installStartScripts(remoteDir()));
        const QString marker = remote_.filePath(QStringLiteral("x"));
        const QString password = QStringLiteral("pw'; touch %1 #").arg(marker);
        const QString reason = sshd_->setPassword(password);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        const int port = testing_support::freeTcpPort();
        vela::test::CaptureServersGuard guard(port);
        {
            SessionUnderTest session(kHost, port, kUser, password);
            const bool up = session.waitForState(ServerStatus::SystemUp, 60000);
            QVERIFY2(up, qPrintable(session.logLines().join('\n')));
            QVERIFY(session.server().info()->isUnix());
            QCOMPARE(session.countInLog("debug SSH Operating System type query response: Linux"), 1);
            QCOMPARE(session.countInLog("debug SSH capture server start command response: running"), 1);
            QCOMPARE(session.countInLog(kAttempt), 1);
            QCOMPARE(vela::test::captureServersOnPort(port).size(), 1u);
        }
        QVERIFY(!QFile::exists(marker));
        QVERIFY(QTest::qWaitFor([&] { return vela::test::captureServersOnPort(port).empty(); }, 10000));
    }

    void startThatDoesNotAnswerRunningIsTriedAgain() {
        QVERIFY(writeRemoteStartScript("#!/bin/sh\necho started\n"));
        SessionUnderTest session(kHost, testing_support::freeTcpPort(), kUser, sshd_->password());
        const QString failed =
            QStringLiteral("error Failed to start the capture server application. Trying again.");
        QVERIFY2(session.waitForLog(failed, 1, 60000), qPrintable(session.logLines().join('\n')));
        QVERIFY(session.waitForLog(kAttempt, 2, 30000));
        // The 2 s retry is a coarse Qt timer, which may fire up to 5 % early.
        QVERIFY(session.logTime(kAttempt, 2) - session.logTime(failed.mid(6), 1) >= 1900);
        QCOMPARE(session.state(), ServerStatus::SystemDown);
    }

    void refusedPasswordEndsTheAttempts() {
        SessionUnderTest session(kHost, testing_support::freeTcpPort(), kUser,
                                 QStringLiteral("not the password"));
        session.server().setConnectionDelays(kShortRetry);
        QVERIFY(session.waitForLog(QStringLiteral("error Could not authenticate over SSH"), 1, 60000));
        QCOMPARE(session.state(), ServerStatus::SystemDown);
        QTest::qWait(kShortRetry.retryMs * 3); // several retry delays, and no attempt in any of them
        QCOMPARE(session.countInLog(kAttempt), 1);
    }

    // Runs last: the server comes back with another key, which ends the attempts before any password is sent.
    void changedHostKeyEndsTheAttempts() {
        const QString reason = sshd_->restartWithNewKey();
        if (!reason.isEmpty()) {
            QSKIP(qPrintable(reason));
        }
        QFile file(knownHosts());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray recorded = file.readAll();
        file.close();
        SessionUnderTest session(kHost, testing_support::freeTcpPort(), kUser, sshd_->password());
        session.server().setConnectionDelays(kShortRetry);
        QSignalSpy question(&session.server(), &vela::Server::sshHostKeyQuestion);
        QVERIFY(session.waitForLog(QStringLiteral("error The SSH host key of 127.0.0.2 is not trusted"), 1,
                                   60000));
        QCOMPARE(session.state(), ServerStatus::SystemDown);
        // The warning names the key presented now; it offers nothing to trust, and trusting it anyway
        // records nothing.
        QCOMPARE(question.count(), 1);
        QCOMPARE(question.at(0), (QVariantList{kHost, sshd_->fingerprint(), true}));
        session.server().trustSshHostKey(sshd_->fingerprint());
        QTest::qWait(kShortRetry.retryMs * 3); // several retry delays, and no attempt in any of them
        QCOMPARE(session.countInLog(kAttempt), 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), recorded);
    }
};

LUMORA_QTEST_MAIN(ServerSshStartTest)

#include "ServerSshStartTest.moc"

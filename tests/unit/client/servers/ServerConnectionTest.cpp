// The connection procedure of a server session with a fake SSH connection and shortened delays: which start
// it takes, how it judges the SSH answers, when it tries again and when it stops, and the operator's restart
// and shut-down actions. Only 127.0.0.0/8 is contacted: the remote sessions name 127.0.0.3, where nothing
// answers, and their SSH requests reach the fake only; no machine command ever runs.

#include "SessionUnderTest.h"
#include "TestEnvironment.h"
#include "app/Registration.h"
#include "servers/ServerInfo.h"

#include <QtTest>

using vela::Server;
using vela::ServerStatus;
using vela::SshConnection;
using vela::test::SessionUnderTest;

namespace {

const QString kRemote = QStringLiteral("127.0.0.3");
const QString kPassword = QStringLiteral("pw'; touch x #");
const QString kSudo = QStringLiteral("sudo -S -p '' -i ");
constexpr int kRetryMs = 150;
constexpr int kConnectMs = 100;
constexpr int kMachineCommandMs = 400;

// A port of 127.0.0.3 nobody listens on: the handshake is refused at once.
int unusedPort() {
    return 1;
}

Server::ConnectionDelays shortDelays() {
    return {kConnectMs, kRetryMs, kMachineCommandMs};
}

// A remote session with the fake SSH and short delays, past its first login request.
std::unique_ptr<SessionUnderTest> remoteSession() {
    auto session = std::make_unique<SessionUnderTest>(kRemote, unusedPort(), "capture", kPassword,
                                                      SessionUnderTest::Ssh::Fake);
    session->server().setConnectionDelays(shortDelays());
    if (!QTest::qWaitFor([&] { return !session->sshCalls.empty(); }, 5000)) {
        return nullptr;
    }
    return session;
}

int count(const std::vector<SessionUnderTest::SshCall>& calls, const QString& kind) {
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.kind == kind; }));
}

} // namespace

Q_DECLARE_METATYPE(SshConnection::SshError)

class ServerConnectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(vela::registerMetaTypes()); }

    // Only "1" (in any case there is) waits for a capture server started by hand; everything else starts it,
    // and a server at 127.0.0.1 is started with the local script even with SSH credentials stored.
    void startPath_data() {
        QTest::addColumn<QByteArray>("manualStart");
        QTest::addColumn<QString>("firstLine");
        const QString manual =
            QStringLiteral("info Waiting for capture server to be manually started at 127.0.0.1:");
        const QString local =
            QStringLiteral("info Attempting to start capture server remotely at 127.0.0.1:");
        QTest::newRow("1") << QByteArray("1") << manual;
        QTest::newRow("yes") << QByteArray("yes") << local;
        QTest::newRow("true") << QByteArray("true") << local;
        QTest::newRow("0") << QByteArray("0") << local;
        QTest::newRow("unset") << QByteArray() << local;
    }
    void startPath() {
        QFETCH(QByteArray, manualStart);
        QFETCH(QString, firstLine);
        vela::test::TemporaryEnvironment environment; // a LUMORA_PRO_DIR without start script
        environment.set("LUMORAPRO_MANUAL_START",
                        manualStart.isNull() ? std::nullopt : std::optional(manualStart));
        SessionUnderTest session(QStringLiteral("127.0.0.1"), 1, "capture", "secret",
                                 SessionUnderTest::Ssh::Fake);
        session.server().setConnectionDelays(shortDelays());
        QVERIFY(session.waitForState(ServerStatus::SystemConnecting, 5000));
        QVERIFY2(session.logLines().value(0).startsWith(firstLine),
                 qPrintable(session.logLines().join('\n')));
        QVERIFY(session.sshCalls.empty());
        if (firstLine.contains(QLatin1String("remotely"))) {
            QCOMPARE(session.countInLog("error Problem starting server. Error: 0"), 1);
        }
        // The refused handshake brings the whole start again.
        QVERIFY(session.waitForLog(firstLine.mid(5), 2, 5000));
    }

    void loginResult_data() {
        QTest::addColumn<SshConnection::SshError>("result");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("retried");
        QTest::newRow("session not created")
            << SshConnection::SessionCreationError << "error Counld not establish an SSH connection" << true;
        QTest::newRow("password refused") << SshConnection::PasswordAuthenticationFailedError
                                          << "error Could not authenticate over SSH with the provided "
                                             "username/password. Please update username "
                                             "and password to try again."
                                          << false;
        QTest::newRow("host key refused")
            << SshConnection::HostKeyVerificationError
            << "error The SSH host key of 127.0.0.3 is not trusted or has changed." << false;
    }
    void loginResult() {
        QFETCH(SshConnection::SshError, result);
        QFETCH(QString, line);
        QFETCH(bool, retried);
        auto session = remoteSession();
        QVERIFY(session);
        session->server().status()->setServerRunState(ServerStatus::SystemConnecting);
        session->server().connectAndLoginResultSSHRecv(result);
        QCOMPARE(session->state(), ServerStatus::SystemDown);
        QVERIFY2(session->logLines().filter(line).size() == 1, qPrintable(session->logLines().join('\n')));
        if (retried) {
            QTRY_VERIFY(count(session->sshCalls, "login") > 1);
        } else {
            QTest::qWait(kRetryMs * 4); // several retry delays, and no attempt in any of them
            QCOMPARE(count(session->sshCalls, "login"), 1);
        }
        // A final refusal gives way to new connection data only.
        if (!retried) {
            session->server().connectToServer();
            QCOMPARE(count(session->sshCalls, "login"), 2);
        }
    }

    void loginSuccessAsksForTheHostKind() {
        auto session = remoteSession();
        QVERIFY(session);
        session->server().connectAndLoginResultSSHRecv(SshConnection::Success);
        QCOMPARE(session->sshCalls.back().text, QStringLiteral("uname"));
        QVERIFY(session->sshCalls.back().input.isEmpty());
        QCOMPARE(session->logLines().filter("SSH connection established").size(), 1);
    }

    // "uname" decides the start command; only the exact "Linux" (the connection trims its output) is Linux,
    // and only there the command runs through sudo with the password on its standard input.
    void hostKindDecidesTheStartCommand_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("input");
        QTest::newRow("Linux") << "Linux"
                               << kSudo + "MELLANOX_RINGBUFF_FACTOR=18 '$LUMORA_PRO_DIR/startCapture.sh' 1"
                               << kPassword + "\n";
        QTest::newRow("linux") << "linux"
                               << "\"%LUMORA_PRO_DIR%/startCapture.cmd\" 1" << QString();
        QTest::newRow("Windows") << ""
                                 << "\"%LUMORA_PRO_DIR%/startCapture.cmd\" 1" << QString();
    }
    void hostKindDecidesTheStartCommand() {
        QFETCH(QString, answer);
        QFETCH(QString, command);
        QFETCH(QString, input);
        vela::test::TemporaryEnvironment environment;
        environment.set("LUMORA_PRO_DIR", std::nullopt);
        auto session = remoteSession();
        QVERIFY(session);
        session->server().commandExecutedSSHRecv("uname", SshConnection::Success, answer);
        QCOMPARE(session->server().info()->isUnix(), answer == QLatin1String("Linux"));
        QCOMPARE(session->sshCalls.back().text, command);
        QCOMPARE(session->sshCalls.back().input, input);
        QVERIFY(!command.contains(kPassword));
    }

    // What the start command's answer leads to: "running" connects a pause later; anything else, or a
    // failure, is a new attempt after the retry delay.
    void startAnswer_data() {
        QTest::addColumn<SshConnection::SshError>("error");
        QTest::addColumn<QString>("response");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("connects");
        QTest::newRow("running") << SshConnection::Success << "running"
                                 << "debug SSH capture server start command "
                                    "response: running"
                                 << true;
        QTest::newRow("started") << SshConnection::Success << "started"
                                 << "error Failed to start the capture server application. Trying again."
                                 << false;
        QTest::newRow("failed")
            << SshConnection::ChannelCreationError << ""
            << "error SSH capture server start command failed with error: SSH Channel Creation "
               "Error"
            << false;
    }
    void startAnswer() {
        QFETCH(SshConnection::SshError, error);
        QFETCH(QString, response);
        QFETCH(QString, line);
        QFETCH(bool, connects);
        auto session = remoteSession();
        QVERIFY(session);
        session->server().commandExecutedSSHRecv("uname", SshConnection::Success, "Linux");
        const QString start = session->sshCalls.back().text;
        const qint64 answeredAt = session->elapsedMs();
        session->server().commandExecutedSSHRecv(start, error, response);
        QVERIFY2(session->logLines().filter(line).size() == 1, qPrintable(session->logLines().join('\n')));
        if (connects) {
            QCOMPARE(session->state(), ServerStatus::SystemDown);
            QVERIFY(session->waitForState(ServerStatus::SystemConnecting, 5000));
            QVERIFY(session->states.back().atMs - answeredAt >= kConnectMs - 5);
        } else {
            QCOMPARE(session->state(), ServerStatus::SystemDown);
            QVERIFY(QTest::qWaitFor([&] { return count(session->sshCalls, "login") == 2; }, 5000));
            QVERIFY(session->sshCalls.back().atMs - answeredAt >= kRetryMs - 5);
        }
    }

    void otherAnswers_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<SshConnection::SshError>("error");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("retried");
        QTest::newRow("uname failed")
            << "uname" << SshConnection::NotConnected
            << "error SSH Operating System type query failed with error: SSH Connection has "
               "not been established"
            << true;
        QTest::newRow("restart answered") << kSudo + "shutdown -r now" << SshConnection::Success
                                          << "info SSH server restart response: bye" << false;
        QTest::newRow("shut-down failed")
            << kSudo + "shutdown now" << SshConnection::ChannelCreationError
            << "info SSH server shutdown command failed with error: SSH Channel "
               "Creation Error"
            << false;
        QTest::newRow("unknown command")
            << "ls" << SshConnection::Success << "error Invalid SSH Command." << false;
    }
    void otherAnswers() {
        QFETCH(QString, command);
        QFETCH(SshConnection::SshError, error);
        QFETCH(QString, line);
        QFETCH(bool, retried);
        auto session = remoteSession();
        QVERIFY(session);
        session->server().info()->setIsUnix(true);
        session->server().commandExecutedSSHRecv(command, error, "bye");
        QVERIFY2(session->logLines().filter(line).size() == 1, qPrintable(session->logLines().join('\n')));
        if (retried) {
            QTRY_VERIFY(count(session->sshCalls, "login") > 1);
        } else {
            QTest::qWait(kRetryMs * 3); // several retry delays, and no attempt in any of them
            QVERIFY(count(session->sshCalls, "login") <= 1);
        }
    }

    // While cameras update, every restart type is refused and nothing else happens.
    void restartRefusedWhileUpdating_data() {
        QTest::addColumn<Server::ServerRestartType>("type");
        for (const auto type : {Server::RestartMachine, Server::RestartServerProcess, Server::ShutdownMachine,
                                Server::RestartAllCameras, Server::ForceRebootAllCameras}) {
            QTest::addRow("%d", type) << type;
        }
    }
    void restartRefusedWhileUpdating() {
        QFETCH(Server::ServerRestartType, type);
        auto session = remoteSession();
        QVERIFY(session);
        session->detachRequestClient();
        session->server().status()->setServerRunState(ServerStatus::SystemUpdating);
        QSignalSpy disconnections(&session->server(), &Server::disconnectionRequestSend);
        const int lines = static_cast<int>(session->logLines().size());
        session->server().userRequestServerRestart(type);
        QCOMPARE(session->logLines().mid(lines), QStringList{"error Cameras are updating cannot restart"});
        QTest::qWait(kMachineCommandMs + 100); // past the machine-command delay, and nothing sent
        QCOMPARE(disconnections.count(), 0);
        QCOMPARE(count(session->sshCalls, "command"), 0);
    }

    // The end of a firmware update brings the server up, and that alone starts the status poll: one poll.
    void leavingAnUpdatePollsOnce() {
        vela::test::TemporaryEnvironment environment;
        environment.set("LUMORAPRO_MANUAL_START", QByteArray("1"));
        SessionUnderTest session(QStringLiteral("127.0.0.1"), 1, {}, {}, SessionUnderTest::Ssh::Fake);
        session.detachRequestClient();
        session.server().status()->setServerRunState(ServerStatus::SystemUpdating);
        QSignalSpy polls(&session.server(), &Server::updateSystemStatusRequestSend);
        session.server().fimwareUpdateStatusCheck();
        QCOMPARE(session.state(), ServerStatus::SystemUp);
        QCOMPARE(polls.count(), 1);
    }

    void machineRestartOfLocalServerOnlyLogs() {
        vela::test::TemporaryEnvironment environment;
        environment.set("LUMORAPRO_MANUAL_START", QByteArray("1"));
        SessionUnderTest session(QStringLiteral("127.0.0.1"), 1, {}, {}, SessionUnderTest::Ssh::Fake);
        session.server().setConnectionDelays(shortDelays());
        session.detachRequestClient();
        QSignalSpy disconnections(&session.server(), &Server::disconnectionRequestSend);
        session.server().userRequestServerRestart(Server::RestartMachine);
        session.server().userRequestServerRestart(Server::ShutdownMachine);
        QTRY_COMPARE(session.countInLog("error Problem restarting local server machine"), 2);
        QTest::qWait(kMachineCommandMs + 100); // past the machine-command delay, and nothing sent
        QCOMPARE(disconnections.count(), 0);
        QVERIFY(session.sshCalls.empty());
    }

    // The wrapped command goes out on the SSH connection a delay after the disconnection without reconnect,
    // and no new attempt follows.
    void machineCommandsOfRemoteLinuxServer_data() {
        QTest::addColumn<Server::ServerRestartType>("type");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("command");
        QTest::newRow("restart") << Server::RestartMachine << "info Restarting server"
                                 << kSudo + "shutdown -r now";
        QTest::newRow("shut-down") << Server::ShutdownMachine << "info Shutting down server"
                                   << kSudo + "shutdown now";
    }
    void machineCommandsOfRemoteLinuxServer() {
        QFETCH(Server::ServerRestartType, type);
        QFETCH(QString, line);
        QFETCH(QString, command);
        auto session = remoteSession();
        QVERIFY(session);
        session->server().commandExecutedSSHRecv("uname", SshConnection::Success, "Linux");
        session->detachRequestClient();
        QSignalSpy disconnections(&session->server(), &Server::disconnectionRequestSend);
        const std::size_t calls = session->sshCalls.size();
        const qint64 requestedAt = session->elapsedMs();
        session->server().userRequestServerRestart(type);
        QCOMPARE(session->countInLog(line), 1);
        QCOMPARE(disconnections.count(), 1);
        QCOMPARE(disconnections.at(0).at(0).toBool(), false);
        session->server().disconnectionReplyRecv(false);
        QCOMPARE(session->state(), ServerStatus::SystemDown);
        QCOMPARE(session->sshCalls.size(), calls);
        QVERIFY(QTest::qWaitFor([&] { return session->sshCalls.size() > calls; }, 5000));
        const SessionUnderTest::SshCall& sent = session->sshCalls.back();
        QCOMPARE(sent.text, command);
        QCOMPARE(sent.input, kPassword + "\n");
        QVERIFY(sent.atMs - requestedAt >= kMachineCommandMs - 5);
        QTest::qWait(kRetryMs * 3); // several retry delays, and no new login in any of them
        QCOMPARE(count(session->sshCalls, "login"), 1);
    }
};

LUMORA_QTEST_MAIN(ServerConnectionTest)
#include "ServerConnectionTest.moc"

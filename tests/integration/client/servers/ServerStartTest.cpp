// A server session against real capture servers on 127.0.0.1: one started by hand (by the fixture), and
// ones the session starts itself with the project's startLocalCapture.sh from a temporary LUMORA_PRO_DIR,
// through a killed server and a restart of the server process. Also startCapture.sh on its own.

#include "ClientTestServer.h"
#include "SessionUnderTest.h"
#include "SimRig.h"
#include "StartScripts.h"
#include "TestEnvironment.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "servers/DiscoveredDevices.h"
#include "servers/ServerInfo.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

#include <set>

using vela::Server;
using vela::ServerStatus;
using vela::test::SessionUnderTest;

namespace {

struct Request {
    QString name;
    QDateTime at;
};

// The requests the server logged, in order: "[2026-01-01 10:00:00.123] [info] [thread 7] New Request: X".
std::vector<Request> loggedRequests(const std::string& output) {
    static const QRegularExpression line(
        QStringLiteral(R"(^\[([0-9-]+ [0-9:.]+)\] \[info\] \[thread \d+\] New Request: RequestType::(\w+))"),
        QRegularExpression::MultilineOption);
    std::vector<Request> requests;
    auto matches = line.globalMatch(QString::fromStdString(output));
    while (matches.hasNext()) {
        const auto match = matches.next();
        requests.push_back(
            {match.captured(2),
             QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))});
    }
    return requests;
}

} // namespace

class ServerStartTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(vela::registerMetaTypes()); }

    // With LUMORAPRO_MANUAL_START=1 the session connects to the server already running and polls it: the
    // devices, then the status, about once a second, the next poll only after the last status answer.
    void manualStartConnectsAndPolls() {
        testing_support::ClientTestServer captureServer;
        QVERIFY(captureServer.ready());
        vela::test::TemporaryEnvironment environment;
        environment.set("LUMORAPRO_MANUAL_START", QByteArray("1"));
        SessionUnderTest session(QStringLiteral("127.0.0.1"), captureServer.port());
        QVERIFY(session.waitForState(ServerStatus::SystemUp, 20000));

        // Three rounds of polls; their spacing says how often they come.
        std::vector<Request> polls;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         polls.clear();
                         for (const Request& request : loggedRequests(captureServer.process().output())) {
                             if (request.name == QLatin1String("GET_SYSTEM_DEVICES") ||
                                 request.name == QLatin1String("GET_TARN_STATUS")) {
                                 polls.push_back(request);
                             }
                         }
                         return polls.size() >= 6;
                     },
                     30000),
                 qPrintable(QString::number(polls.size())));
        for (std::size_t i = 0; i < polls.size(); ++i) {
            QCOMPARE(polls[i].name,
                     QString::fromLatin1(i % 2 == 0 ? "GET_SYSTEM_DEVICES" : "GET_TARN_STATUS"));
            if (i >= 2 && i % 2 == 0) {
                QVERIFY2(polls[i - 1].at.msecsTo(polls[i].at) >= 950,
                         qPrintable(QStringLiteral("poll %1 came too soon").arg(i / 2)));
            }
        }

        // The machine's adapters as the server reports them; none is adopted, so all are discovered.
        const QList<vela::DiscoveredNic> nics = session.server().discoveredDevices()->nics();
        QVERIFY(!nics.isEmpty());
        std::set<QString> macs;
        for (const vela::DiscoveredNic& nic : nics) {
            QVERIFY(!nic.name().isEmpty());
            macs.insert(nic.mac());
        }
        QCOMPARE(macs.size(), static_cast<std::size_t>(nics.size()));

        session.destroy();
        QCOMPARE(captureServer.process().waitExit(), std::optional<int>(0));
    }

    // The session's status poll hands each camera of the server its own entry: the frame rate and
    // temperature the simulated cameras report show on the cameras added to the session.
    void statusPollsReachTheSessionsCameras() {
        struct RigEntry {
            tessel::serial_id_t serial;
            double frameRate;
            int temperature;
        };
        const std::vector<RigEntry> rig = {{21000401, 40, 47}, {21000402, 25, 33}};
        std::vector<testing_support::SimCamera> simCameras;
        for (const RigEntry& entry : rig) {
            testing_support::SimCamera camera;
            camera.serial = entry.serial;
            camera.frameRate = entry.frameRate;
            camera.extra = {{"sensorTemperature", entry.temperature}};
            simCameras.push_back(camera);
        }
        testing_support::ClientTestServer captureServer(
            {.emulatedGpu = false, .rigJson = testing_support::simRigJson(simCameras, 133)});
        QVERIFY(captureServer.ready());
        vela::test::TemporaryEnvironment environment;
        environment.set("LUMORAPRO_MANUAL_START", QByteArray("1"));
        SessionUnderTest session(QStringLiteral("127.0.0.1"), captureServer.port());
        QVERIFY(session.waitForState(ServerStatus::SystemUp, 20000));

        Server& server = session.server();
        std::vector<tessel::OpenCameraRequestInfo> opens;
        std::vector<tessel::StreamingRequestInfo> streams;
        for (const RigEntry& entry : rig) {
            tessel::CameraDiscoveryInfo discovery;
            discovery.camera.serial = entry.serial;
            server.addDiscoveredCamera(discovery);
            opens.emplace_back().serial = entry.serial;
            streams.emplace_back().serial = entry.serial;
        }
        // Opening and streaming replies have no handler in the session yet: the cameras are marked streaming
        // here, and asked again until the capture server, which finds its cameras shortly after it starts,
        // streams them.
        const auto flowing = [&] {
            for (const RigEntry& entry : rig) {
                if (server.findCamera(entry.serial)->status()->captureFrameRate() == 0.0) {
                    return false;
                }
            }
            return true;
        };
        for (int attempt = 0; attempt < 10 && !flowing(); ++attempt) {
            for (const RigEntry& entry : rig) {
                vela::CameraStatus* status = server.findCamera(entry.serial)->status();
                status->setState(vela::CameraStatus::CameraOpened);
                status->setState(vela::CameraStatus::CameraStreaming);
            }
            emit server.cameraListOpenRequestSend(opens);
            emit server.startStreamingCameraListRequestSend(streams);
            if (QTest::qWaitFor(flowing, 3000)) {
                break;
            }
        }
        QVERIFY(flowing());
        for (const RigEntry& entry : rig) {
            const vela::CameraStatus* status = server.findCamera(entry.serial)->status();
            // The server reports whole microseconds per frame: 40 and 25 frames a second come out exact.
            QCOMPARE(status->captureFrameRate(), entry.frameRate);
            QCOMPARE(status->temperature(), entry.temperature);
            QCOMPARE(status->dropFramesCount(), 0);
        }
    }

    // The session starts the capture server itself, notices a killed server, starts a new one a retry delay
    // later, and does the same when the operator restarts the server process.
    void localStartAndRestarts() {
        vela::test::TemporaryEnvironment environment;
        environment.set("QUORVANE_SIM_CONFIG", std::nullopt);
        QVERIFY(vela::test::installStartScripts(environment.lumoraProDir()));
        const int port = testing_support::freeTcpPort();
        vela::test::CaptureServersGuard guard(port);
        const QString starting = QStringLiteral("Attempting to start capture server remotely at 127.0.0.1");
        {
            SessionUnderTest session(QStringLiteral("127.0.0.1"), port);
            QVERIFY(session.waitForState(ServerStatus::SystemUp, 20000));
            // A server slower to listen than the connection delay is started again; the later one finds the
            // port taken and ends.
            QVERIFY(
                QTest::qWaitFor([&] { return vela::test::captureServersOnPort(port).size() == 1; }, 30000));
            const std::vector<pid_t> pids = vela::test::captureServersOnPort(port);
            QVERIFY(session.countInLog("debug Local server process started") >= 1);

            ::kill(pids.front(), SIGKILL);
            QVERIFY(session.waitForState(ServerStatus::SystemDown, 10000));
            const qint64 downAt = session.states.back().atMs;
            QVERIFY(session.waitForState(ServerStatus::SystemUp, 20000));
            const int attempts = session.countInLog(starting);
            // The 2 s retry is a coarse Qt timer, which may fire up to 5 % early.
            QVERIFY(session.logTime(starting, attempts) - downAt >= 1900);
            QVERIFY2(
                QTest::qWaitFor([&] { return vela::test::captureServersOnPort(port).size() == 1; }, 30000),
                qPrintable(session.logLines().join('\n')));
            const std::vector<pid_t> second = vela::test::captureServersOnPort(port);
            QVERIFY(second.front() != pids.front());

            session.server().userRequestServerRestart(Server::RestartServerProcess);
            QVERIFY(session.waitForState(ServerStatus::SystemDown, 10000));
            QVERIFY(session.waitForState(ServerStatus::SystemUp, 20000));
            QVERIFY(session.countInLog(starting) > attempts);
            QVERIFY(
                QTest::qWaitFor([&] { return vela::test::captureServersOnPort(port).size() == 1; }, 10000));
            QVERIFY(vela::test::captureServersOnPort(port).front() != second.front());
        }
        // The session's end disconnects, and the capture server ends with its client.
        QVERIFY(QTest::qWaitFor([&] { return vela::test::captureServersOnPort(port).empty(); }, 10000));
    }

    // "running" once the server listens, also when it was already started for that port (no second one
    // then); "failed" when another program holds the port.
    void startCaptureScriptAnswers() {
        vela::test::TemporaryEnvironment environment;
        environment.set("QUORVANE_SIM_CONFIG", std::nullopt);
        QVERIFY(vela::test::installStartScripts(environment.lumoraProDir()));
        const auto run = [&](int port) {
            QProcess script;
            script.start(environment.lumoraProDir() + "/startCapture.sh", {QString::number(port)});
            const bool finished = script.waitForFinished(30000);
            return std::pair(finished && script.exitCode() == 0,
                             QString::fromUtf8(script.readAllStandardOutput()));
        };
        const int port = testing_support::freeTcpPort();
        vela::test::CaptureServersGuard guard(port);
        const auto [firstOk, first] = run(port);
        const auto [secondOk, second] = run(port);
        QVERIFY(firstOk);
        QCOMPARE(first, QStringLiteral("running\n"));
        QVERIFY(secondOk);
        QCOMPARE(second, QStringLiteral("running\n"));
        QCOMPARE(vela::test::captureServersOnPort(port).size(), 1u);

        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::Any));
        vela::test::CaptureServersGuard otherGuard(other.serverPort());
        const auto [takenOk, taken] = run(other.serverPort());
        QVERIFY(!takenOk);
        QVERIFY2(taken.startsWith(QLatin1String("failed")), qPrintable(taken));
    }
};

LUMORA_QTEST_MAIN(ServerStartTest)

#include "ServerStartTest.moc"

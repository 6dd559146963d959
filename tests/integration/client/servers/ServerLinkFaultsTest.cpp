// A server object whose capture server fails under it: one that stops answering (a hung process, a host that
// lost power) counts as lost after the reply time-out and is reconnected, and never holds up the client's
// exit; a connection dropped during the handshake is tried again; cameras disabled for a network
// configuration whose answer was lost come back with the connection. The failures come from a peer that
// fails on cue; a failed firmware or camera-description transfer runs against the real server.

#include "servers/Server.h"

#include "RemoteServerClient.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "log/LogMessageList.h"
#include "servers/Nic.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"
#include "settings/AppSettings.h"

#include "Adoption.h"
#include "ClientTestServer.h"
#include "FaultyPeer.h"
#include "TempDir.h"
#include "TestEnvironment.h"

#include "tessel/Protocol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QtTest>

#include <fstream>
#include <memory>

using testing_support::FaultyPeer;
using vela::Camera;
using vela::CameraStatus;
using vela::Server;
using vela::ServerStatus;

namespace {

using Action = FaultyPeer::Action;

constexpr tessel::serial_id_t kSerial = 21000101;
constexpr int kUpMs = 20000;

// The replies the handshake needs, then the script's choice for everything after it.
FaultyPeer::Script afterHandshake(std::function<Action(int, int32_t)> then) {
    return [then](int connection, int32_t type) {
        if (type == GET_TARN_APP_VERSION || type == GET_SYS_INFO) {
            return Action::Answer;
        }
        return then(connection, type);
    };
}

} // namespace

class ServerLinkFaultsTest : public QObject {
    Q_OBJECT

    vela::AppSettings settings_;
    vela::LogMessageList log_;
    vela::ApplicationContext context_{&settings_, &log_};
    testing_support::TempDir files_;

    std::unique_ptr<Server> makeServer(uint16_t port) {
        auto server = std::make_unique<Server>(context_, QHostAddress(QStringLiteral("127.0.0.1")), port,
                                               QString(), QString());
        server->setConnectionDelays({100, 200, 20000});
        return server;
    }

    bool logged(const QString& text) const {
        const auto items = log_.items();
        return std::any_of(items.begin(), items.end(),
                           [&text](const vela::LogMessage& entry) { return entry.message().contains(text); });
    }

private slots:
    void initTestCase() {
        vela::registerMetaTypes();
        qputenv("LUMORAPRO_MANUAL_START", "1");
    }

    void init() { log_.clearLog(); }

    // The request after the handshake is never answered; the server object goes with a request blocked in
    // its receive (as when the client's window closes) and takes no longer than its own exit bound.
    void exitAgainstAServerThatStoppedAnswering() {
        FaultyPeer peer(Server::kAppVersion, afterHandshake([](int, int32_t) { return Action::Stall; }));
        auto server = makeServer(peer.port());
        auto* camera = new Camera(context_, kSerial, server.get());
        server->addCamera(camera);
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), ServerStatus::SystemUp, kUpMs);
        camera->status()->setState(CameraStatus::CameraOpened);
        QTRY_VERIFY_WITH_TIMEOUT(peer.stalled(), kUpMs);

        QElapsedTimer exit;
        exit.start();
        server.reset();
        // The bound is the product's grace plus the moment the cut takes; the client must be gone within 5 s.
        QVERIFY2(exit.elapsed() < 5000, qPrintable(QStringLiteral("exit took %1 ms").arg(exit.elapsed())));
        QVERIFY(exit.elapsed() >= Server::kExitGraceMs - 50);
    }

    // No reply within the time-out is a lost connection: the server goes down and connects again.
    void silenceCountsAsLostConnection() {
        // Only the first connection falls silent, once the server is up, and for longer than the test waits:
        // only the client's own time-out can end it.
        FaultyPeer peer(Server::kAppVersion, afterHandshake([](int connection, int32_t) {
                            return connection == 0 ? Action::Stall : Action::Answer;
                        }),
                        std::chrono::seconds(120));
        auto server = makeServer(peer.port());
        server->client()->requestReplyClient()->setReplyTimeout(std::chrono::milliseconds(1000));
        QTRY_VERIFY_WITH_TIMEOUT(peer.stalled(), kUpMs);
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("Connection error: Problem receiving reply header")),
                                 kUpMs);
        QTRY_VERIFY_WITH_TIMEOUT(peer.connections() >= 2, kUpMs);
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), ServerStatus::SystemUp, kUpMs);
    }

    // The connection drops while the client waits for the version or the host facts: a failed handshake,
    // tried again like any other.
    void lossDuringHandshakeIsRetried_data() {
        QTest::addColumn<int>("dropOn");
        QTest::newRow("version") << static_cast<int>(GET_TARN_APP_VERSION);
        QTest::newRow("host facts") << static_cast<int>(GET_SYS_INFO);
    }
    void lossDuringHandshakeIsRetried() {
        QFETCH(int, dropOn);
        FaultyPeer peer(Server::kAppVersion, [dropOn](int connection, int32_t type) {
            return connection == 0 && type == dropOn ? Action::Close : Action::Answer;
        });
        auto server = makeServer(peer.port());
        QTRY_VERIFY_WITH_TIMEOUT(peer.connections() >= 2, kUpMs);
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), ServerStatus::SystemUp, kUpMs);
    }

    // The connection breaks before the answer to a network configuration: the cameras it disabled and the
    // adapters it marked come back once the server is connected again.
    void nicConfigurationLostWithTheConnection() {
        FaultyPeer peer(Server::kAppVersion, [](int connection, int32_t type) {
            return connection == 0 && type == SET_NIC_CONFIG ? Action::Close : Action::Answer;
        });
        auto server = makeServer(peer.port());
        auto* camera = new Camera(context_, kSerial, server.get());
        server->addCamera(camera);
        auto* nic = new vela::Nic(context_, QStringLiteral("00:11:22:33:44:55"), server.get());
        server->addNic(nic);
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), ServerStatus::SystemUp, kUpMs);

        server->setNicConfig({vela::NicConfigChange(nic, QStringLiteral("192.168.7.1"),
                                                    QStringLiteral("255.255.255.0"), 9000)},
                             true);
        QVERIFY(!camera->isEnabledByUser());
        QCOMPARE(nic->state(), vela::Nic::NicStateConfiguring);
        QTRY_VERIFY_WITH_TIMEOUT(peer.connections() >= 2, kUpMs);
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), ServerStatus::SystemUp, kUpMs);
        QVERIFY(camera->isEnabledByUser());
        QVERIFY(nic->state() != vela::Nic::NicStateConfiguring);
    }

    // A firmware or camera-description file that cannot be sent ends the update it was for: the server
    // and its camera return to their states, and the log says why.
    void failedTransferEndsTheUpdate_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("file");
        QTest::newRow("empty firmware") << static_cast<int>(tessel::FIRMWARE_IMAGE) << "empty.bin";
        QTest::newRow("missing camera description")
            << static_cast<int>(tessel::FIRMWARE_XML) << "missing.xml";
    }
    void failedTransferEndsTheUpdate() {
        QFETCH(int, type);
        QFETCH(QString, file);
        std::ofstream(files_.path() / "empty.bin").flush();
        const QUrl url =
            QUrl::fromLocalFile(QString::fromStdString((files_.path() / file.toStdString()).string()));

        testing_support::ClientTestServer capture;
        QVERIFY(capture.ready());
        auto server = makeServer(capture.port());
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), ServerStatus::SystemUp, kUpMs);
        // Opened without a stream: a failed start of an update leaves a camera open.
        server->info()->setInitialStreamSetting(Camera::NoStream);
        Camera* camera = vela::test::adoptCamera(server.get(), QStringLiteral("ZYT 1:0"), kSerial);
        QVERIFY(camera != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(camera->status()->isOpen(), vela::test::kReportWaitMs);
        const CameraStatus::CameraState before = camera->status()->state();

        server->updateCameraFirmware({camera}, static_cast<tessel::FirmwareUpdateType>(type), url);
        QCOMPARE(server->status()->serverRunState(), ServerStatus::SystemUpdating);
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), ServerStatus::SystemUp, kUpMs);
        QCOMPARE(camera->status()->state(), before);
        QVERIFY(logged(QStringLiteral("Problem sending file")));
        QVERIFY(logged(QStringLiteral("Problem starting")));
        // Nothing refuses the operator any more.
        log_.clearLog();
        server->userRequestServerRestart(Server::RestartAllCameras);
        QVERIFY(!logged(QStringLiteral("Cameras are updating cannot restart")));
    }
};

int main(int argc, char** argv) {
    vela::test::TemporaryEnvironment environment;
    QApplication app(argc, argv);
    ServerLinkFaultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ServerLinkFaultsTest.moc"

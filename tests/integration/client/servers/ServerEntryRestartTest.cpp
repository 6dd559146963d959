// A server's entry in systemInfo.json across a restart of the client, against real capture servers on a port
// other than 6666: the entry written while the cameras stream brings the same server back on the same port
// with the same cameras streaming.

#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "log/LogMessageList.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"
#include "settings/AppSettings.h"

#include "Adoption.h"
#include "ClientTestServer.h"
#include "TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

using vela::Camera;
using vela::Server;
using vela::ServerStatus;

namespace {

// The default rig's two cameras behind its first adapter port.
constexpr tessel::serial_id_t kFirst = 21000101, kSecond = 21000102;
const QString kPort = QStringLiteral("ZYT 1:0");

bool bothStreaming(const Server& server) {
    const Camera* first = server.findCamera(kFirst);
    const Camera* second = server.findCamera(kSecond);
    return first != nullptr && second != nullptr && first->status()->isStreaming() &&
           second->status()->isStreaming();
}

} // namespace

class ServerEntryRestartTest : public QObject {
    Q_OBJECT

    vela::AppSettings settings_;
    vela::LogMessageList log_;
    vela::ApplicationContext context_{&settings_, &log_};

private slots:
    void initTestCase() {
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
    }

    void sameServerComesBackOnItsPort() {
        QJsonObject entry;
        uint16_t port = 0;
        {
            testing_support::ClientTestServer capture;
            QVERIFY(capture.ready());
            port = capture.port();
            QVERIFY(port != 6666);
            Server server(context_, QHostAddress(QStringLiteral("127.0.0.1")), port, QString(), QString());
            QTRY_COMPARE_WITH_TIMEOUT(server.status()->serverRunState(), ServerStatus::SystemUp, 20000);
            server.info()->setInitialStreamSetting(Camera::StreamNoThumbail);
            QVERIFY(vela::test::adoptCameras(&server, kPort, {kFirst, kSecond}));
            QTRY_VERIFY_WITH_TIMEOUT(bothStreaming(server), 20000);
            // Saved as the back end saves it: through the file's text.
            entry = QJsonDocument::fromJson(QJsonDocument(server.toJson()).toJson()).object();
        }
        QCOMPARE(entry.value(QStringLiteral("port")).toInt(), int(port));
        QCOMPARE(entry.value(QStringLiteral("cameras")).toArray().size(), 2);

        // A new capture server on the same port, as after restarting the machine.
        testing_support::ClientTestServer::Options options;
        options.port = port;
        testing_support::ClientTestServer capture(options);
        QVERIFY2(capture.ready(), capture.process().output().c_str());
        std::unique_ptr<Server> server(Server::fromJson(context_, entry));
        QCOMPARE(server->info()->port(), int(port));
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), ServerStatus::SystemUp, 20000);
        QCOMPARE(server->interfaces().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(bothStreaming(*server), 20000);
        QCOMPARE(server->toJson(), entry);
    }
};

LUMORA_QTEST_MAIN(ServerEntryRestartTest)

#include "ServerEntryRestartTest.moc"

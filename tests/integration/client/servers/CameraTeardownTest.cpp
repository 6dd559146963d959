// Cameras of a connected server object destroyed while their requests are still queued on the request
// thread, on the wire or answered on their way back, against the real server with simulated cameras. The
// answers are lost with the camera, its request client goes on its own thread, and the server object and
// the capture server go on serving. Built also with AddressSanitizer, which turns a use of a destroyed
// camera or client into a failure.

#include "servers/Server.h"

#include "RemoteCameraClient.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "log/LogMessageList.h"
#include "servers/ServerList.h"
#include "servers/ServerStatus.h"
#include "settings/AppSettings.h"

#include "ClientTestServer.h"
#include "LiveRig.h"
#include "LogLines.h"
#include "TestEnvironment.h"

#include "tessel/TextField.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

#include <memory>

using testing_support::ClientTestServer;
using vela::Camera;
using vela::Server;

namespace {

constexpr tessel::serial_id_t kSerial = 21000101;

} // namespace

class CameraTeardownTest : public QObject {
    Q_OBJECT

    vela::AppSettings settings_;
    vela::LogMessageList log_;
    vela::ApplicationContext context_{&settings_, &log_};

    // A burst of requests of every kind whose answer carries data back to the camera.
    static void burst(Camera& camera, int rounds) {
        tessel::CAMERA_PARAMETER parameter;
        GeneralUtility::CopyStringToCharArray("LumoraNoSuchParameter", parameter.name);
        tessel::OpenCameraRequestInfo open;
        open.serial = kSerial;
        emit camera.openRequestSend(open);
        for (int i = 0; i < rounds; ++i) {
            camera.userGetFullParameterList();
            emit camera.getParameterListRequestSend({QStringLiteral("Width"), QStringLiteral("Height")});
            emit camera.setParameterListRequestSend(
                QVector<tessel::CAMERA_PARAMETER>(30, parameter).toList());
            emit camera.getCapsRequestSend();
            emit camera.getCurrentTimestampRequestSend();
            camera.pollNodes();
        }
    }

private slots:
    void initTestCase() {
        vela::registerMetaTypes();
        qputenv("LUMORAPRO_MANUAL_START", "1");
    }

    // Destroyed at once, and after each of several pauses that let part of the burst through.
    void destroyWithRequestsInFlight() {
        ClientTestServer capture;
        QVERIFY(capture.ready());
        Server server(context_, QHostAddress(QStringLiteral("127.0.0.1")), capture.port(), QString(),
                      QString());
        QTRY_COMPARE_WITH_TIMEOUT(server.status()->serverRunState(), vela::ServerStatus::SystemUp, 20000);

        for (const int pauseMs : {0, 1, 5, 20, 60}) {
            auto* camera = new Camera(context_, kSerial, &server);
            server.addCamera(camera);
            QPointer<vela::RemoteCameraClient> client = camera->requestClient();
            burst(*camera, 8);
            camera->setIsSelected(true);
            if (pauseMs > 0) {
                QTest::qWait(pauseMs); // how far the requests got when the camera goes is the subject
            }
            delete camera;
            // The client finishes what it was given on its own thread, then goes.
            QTRY_VERIFY_WITH_TIMEOUT(client.isNull(), 30000);
            QCoreApplication::sendPostedEvents(); // answers that were already queued for the GUI thread
            QVERIFY(server.cameraList().empty());
        }

        // The connection is still in step: a new camera of the same serial gets its answer.
        auto* camera = new Camera(context_, kSerial, &server);
        server.addCamera(camera);
        bool answered = false;
        connect(camera->requestClient(), &vela::RemoteCameraClient::getCameraCapsReply, this,
                [&answered](tessel::CameraCapsResponseInfo response) {
                    answered = response.error == tessel::SUCCESS;
                });
        emit camera->getCapsRequestSend();
        QTRY_VERIFY_WITH_TIMEOUT(answered, 20000);
        QVERIFY(server.status()->isConnected());
    }

    // The server object goes while its cameras' requests are in flight: its threads are joined with the
    // requests done, and the capture server ends as after any client.
    void destroyServerWithCameraRequestsInFlight() {
        ClientTestServer capture;
        QVERIFY(capture.ready());
        auto server = std::make_unique<Server>(context_, QHostAddress(QStringLiteral("127.0.0.1")),
                                               capture.port(), QString(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), vela::ServerStatus::SystemUp, 20000);
        auto* camera = new Camera(context_, kSerial, server.get());
        server->addCamera(camera);
        QPointer<vela::RemoteCameraClient> client = camera->requestClient();
        burst(*camera, 8);
        server.reset();
        QVERIFY(client.isNull());
        QCOMPARE(capture.process().waitExit(std::chrono::seconds(30)), std::optional<int>(0));
    }

    // The end of an ordinary session (the client's exit) with open cameras: each server object closes its
    // connection, and its cameras' closing has nothing left to go through. That is no lost connection: no
    // "Connection error" on the debug output or in the log.
    void exitWithOpenCamerasReportsNoConnectionError() {
        auto list = std::make_unique<vela::ServerList>(context_);
        // Streaming with thumbnails, as the demo's cameras are.
        vela::test::LiveRig rig(list.get(), vela::test::LiveRig::simulated(2));
        QVERIFY2(rig.ready(), qPrintable(rig.failure()));
        log_.clearLog();

        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
        list.reset();
        QCoreApplication::sendPostedEvents();
        qInstallMessageHandler(previous);

        QVERIFY2(messages.filter(QStringLiteral("Connection error")).isEmpty(),
                 qPrintable(messages.join(QLatin1Char('\n'))));
        const QStringList lines = vela::test::logLines(log_);
        QVERIFY2(lines.filter(QStringLiteral("Connection error")).isEmpty(),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(rig.capture().process().waitExit(std::chrono::seconds(30)), std::optional<int>(0));
    }
};

int main(int argc, char** argv) {
    vela::test::TemporaryEnvironment environment;
    QApplication app(argc, argv);
    CameraTeardownTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CameraTeardownTest.moc"

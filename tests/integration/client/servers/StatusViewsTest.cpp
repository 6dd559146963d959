// The status bar and the status tree of one real capture server with its simulated cameras streaming, in a
// window on an X server of the test's own: the figures shown while the server runs and after it was killed,
// each state saved as a PNG and probed.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "cameras/CameraStatus.h"
#include "log/LogMessageList.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"
#include "settings/AppConfigManager.h"

#include "Adoption.h"
#include "ClientTestServer.h"
#include "TestEnvironment.h"
#include "WindowGrab.h"

#include "platform/graph/ObjectList.h"
#include "platform/graph/ObjectListModel.h"

#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include <algorithm>
#include <memory>

using vela::Camera;
using vela::Server;
using vela::ServerStatus;

namespace {

// The default rig's two cameras behind its first adapter port.
constexpr tessel::serial_id_t kFirst = 21000101, kSecond = 21000102;
// Adapter port that adoptCameras receives together with kFirst and kSecond, so both cameras are
// adopted behind it.
const QString kPort = QStringLiteral("ZYT 1:0");

using vela::test::itemsNamed;

// Reads the row's "texts" property as a string list. A row without that property gives an empty
// list, so a later value(n) yields an empty string and the comparison fails cleanly instead of
// crashing.
QStringList texts(QQuickItem* row) {
    return row->property("texts").toStringList();
}

// The centre of an indicator's severity square, in window coordinates.
QPoint squareCentre(QQuickItem* indicator) {
    // Takes the first item named severitySquare under the indicator and maps its local centre
    // (width/2, height/2) into the scene. These are the coordinates the probes use on the grabbed
    // window image.
    QQuickItem* square = itemsNamed(indicator, QStringLiteral("severitySquare")).value(0);
    return square->mapToScene(QPointF(square->width() / 2, square->height() / 2)).toPoint();
}

} // namespace

class StatusViewsTest : public QObject {
    Q_OBJECT

    // The log view of the status view reads the back end's log; the server writes to it.
    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
    // Copied from the back end's configuration and handed to every Server the test builds; its
    // logList also feeds the view's log.
    vela::ApplicationContext context_;

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        // Set before the back end is constructed, so its construction already sees the variable.
        qputenv("LUMORAPRO_MANUAL_START", "1");
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        context_ = backEnd_->config()->applicationContext();
    }
    // The back end lives across all test functions and is destroyed only here.
    void cleanupTestCase() { backEnd_.reset(); }

    void figuresOfARunningAndAKilledServer() {
        // A real capture server on a port of its own; ready() must hold before anything connects
        // to capture.port().
        testing_support::ClientTestServer capture;
        QVERIFY(capture.ready());
        auto server = std::make_unique<Server>(context_, QHostAddress(QStringLiteral("127.0.0.1")),
                                               capture.port(), QString(), QString());
        // A one-element list whose model is exposed to QML as testServers, so the status bar
        // counts exactly one server.
        platform::graph::ObjectList<Server> servers;
        servers.append(server.get());
        // The stream setting and the adoption below need the server up first; the wait allows it
        // up to 20 s.
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), ServerStatus::SystemUp, 20000);
        // Set before adoption so both cameras start streaming with this setting.
        server->info()->setInitialStreamSetting(Camera::StreamNoThumbail);
        QVERIFY(vela::test::adoptCameras(server.get(), kPort, {kFirst, kSecond}));
        Camera* first = server->findCamera(kFirst);
        Camera* second = server->findCamera(kSecond);
        QTRY_VERIFY_WITH_TIMEOUT(first->status()->isStreaming() && second->status()->isStreaming(), 20000);
        // One status poll after streaming began, so the counts and levels include both cameras.
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->openCameraCount(), 2, 5000);

        QQuickView view;
        // All context properties are set before setSource, so the QML bindings find them on their
        // first evaluation.
        view.rootContext()->setContextProperty(QStringLiteral("testServers"), servers.model());
        view.rootContext()->setContextProperty(QStringLiteral("testServer"), server.get());
        view.rootContext()->setContextProperty(QStringLiteral("lumoraBackEnd"), backEnd_.get());
        view.rootContext()->setContextProperty(QStringLiteral("testLog"), context_.logList);
        view.setSource(QUrl::fromLocalFile(QStringLiteral(LUMORA_SERVER_SCENES "/StatusViews.qml")));
        // A QML load error leaves the status as Error, which stops the test here before the window
        // is shown.
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        // Grabbing needs an exposed, painted window.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem* root = view.rootObject();

        const QList<QQuickItem*> serverItems = itemsNamed(root, QStringLiteral("serverItem"));
        QCOMPARE(serverItems.size(), 1);
        QCOMPARE(serverItems.first()->property("title").toString(),
                 QStringLiteral("Server 127.0.0.1:%1").arg(capture.port()));
        QQuickItem* serversUp = itemsNamed(root, QStringLiteral("serversUp")).value(0);
        QQuickItem* streaming = itemsNamed(root, QStringLiteral("camerasStreaming")).value(0);
        QVERIFY(serversUp != nullptr && streaming != nullptr);
        // QTRY because bindings update through the event loop: "1/1" is one server up out of one,
        // and "2/2" is two cameras streaming out of two.
        QTRY_COMPARE(serversUp->property("statusText").toString(), QStringLiteral("1/1"));
        QTRY_COMPARE(streaming->property("statusText").toString(), QStringLiteral("2/2"));

        QList<QQuickItem*> rows = itemsNamed(root, QStringLiteral("cameraRow"));
        QCOMPARE(rows.size(), 2);
        // The rows follow the camera order, so row 0 is kFirst and row 1 is kSecond.
        QCOMPARE(texts(rows.at(0)).value(0), first->info()->screenName());
        QCOMPARE(texts(rows.at(1)).value(0), second->info()->screenName());
        // Open, so the camera's own temperature shows; the simulated rig reports no PTP offset.
        QVERIFY2(texts(rows.at(0)).value(4).endsWith(QStringLiteral("\u00b0C")),
                 qPrintable(texts(rows.at(0)).join(QLatin1Char('|'))));
        // When the offset equals the no-PTP value, column 3 must read "N/A"; otherwise it must
        // show a value ending in "us".
        const bool noPtp = first->status()->ptpNsOffset() == first->status()->ptpNsOffsetNoPtp();
        QVERIFY(noPtp ? texts(rows.at(0)).value(3) == QLatin1String("N/A")
                      : texts(rows.at(0)).value(3).endsWith(QLatin1String("us")));
        // Row 1 of the server table must leave "N/A" in its column 1 once a status poll has filled
        // it.
        QTRY_VERIFY(!texts(itemsNamed(root, QStringLiteral("serverTable")).value(0)->childItems().value(1))
                         .value(1)
                         .contains(QStringLiteral("N/A")));

        // These are the colours the severity squares are expected to show for the accept and error
        // states.
        const QColor accept(QStringLiteral("#4CAF50"));
        const QColor error(QStringLiteral("#F44336"));
        // Saved under this name and returned, so the same pixels are probed.
        QImage image = vela::test::grabToPng(view, QStringLiteral("status-views-server-up"));
        QStringList failures = vela::test::probeFailures(
            image, {{QStringLiteral("Servers Up square"), squareCentre(serversUp), accept},
                    {QStringLiteral("Cameras Streaming square"), squareCentre(streaming), accept}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));

        // The server dies: the session notices, and every live figure becomes "not available".
        capture.process().kill();
        // The session may take up to 10 s to notice the dead process.
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), ServerStatus::SystemDown, 10000);
        QTRY_COMPARE(serversUp->property("statusText").toString(), QStringLiteral("0/1"));
        // The row items are looked up again after the state change; both cameras stay listed after
        // the server is gone.
        rows = itemsNamed(root, QStringLiteral("cameraRow"));
        QCOMPARE(rows.size(), 2);
        for (QQuickItem* row : rows) {
            // mid(3) keeps columns 3 and 4, the PTP offset and the temperature, so exactly these
            // two columns must become "N/A".
            QTRY_COMPARE(texts(row).mid(3), (QStringList{QStringLiteral("N/A"), QStringLiteral("N/A")}));
        }
        QQuickItem* table = itemsNamed(root, QStringLiteral("serverTable")).value(0);
        QCOMPARE(texts(table->childItems().value(1)).value(1), QStringLiteral("N/A"));
        QCOMPARE(texts(table->childItems().value(2)).value(1), QStringLiteral("N/A"));

        image = vela::test::grabToPng(view, QStringLiteral("status-views-server-killed"));
        // After the kill, only the Servers Up square is expected to switch to the error colour.
        failures = vela::test::probeFailures(
            image, {{QStringLiteral("Servers Up square"), squareCentre(serversUp), error}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

// Provides main for this test object.
LUMORA_QTEST_MAIN(StatusViewsTest)

#include "StatusViewsTest.moc"

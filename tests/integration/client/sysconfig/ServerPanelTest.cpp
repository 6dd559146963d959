// The server panel's discovered-device sections in a window on an X server of the test's own: what a real
// capture server with simulated cameras reports is listed and adopted through the panel's buttons, and an
// unformatted disk is formatted only after the countdown of its confirmation.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "devices/CudaDevice.h"
#include "devices/StorageDeviceList.h"
#include "log/LogMessageList.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Nic.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"
#include "settings/AppConfigManager.h"

#include "ClientTestServer.h"
#include "FolderAsDisk.h"
#include "TestEnvironment.h"
#include "WindowGrab.h"

#include "tessel/TextField.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::Server;
using vela::ServerStatus;
using vela::test::itemsNamed;

namespace {

QString textOf(QQuickItem* row) {
    return row->property("text").toString();
}

QList<QQuickItem*> visibleNamed(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> shown;
    for (QQuickItem* item : itemsNamed(root, name)) {
        if (item->isVisible()) {
            shown << item;
        }
    }
    return shown;
}

void clickButtonOf(QQuickView& view, QQuickItem* row) {
    QQuickItem* button = itemsNamed(row, QStringLiteral("actionButton")).value(0);
    QVERIFY(button != nullptr);
    // A row that just appeared is placed by its list on the next polish.
    QTRY_VERIFY(vela::test::laidOut(button));
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre);
}

} // namespace

class ServerPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
    vela::ApplicationContext context_;

    std::unique_ptr<QQuickView> showPanel(Server* server) {
        auto view = std::make_unique<QQuickView>();
        view->rootContext()->setContextProperty(QStringLiteral("testServer"), server);
        view->rootContext()->setContextProperty(QStringLiteral("lumoraBackEnd"), backEnd_.get());
        view->setSource(QUrl::fromLocalFile(QStringLiteral(LUMORA_SYSCONFIG_SCENES "/ServerPanel.qml")));
        if (view->status() != QQuickView::Ready) {
            return nullptr;
        }
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) {
            return nullptr;
        }
        return view;
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        context_ = backEnd_->config()->applicationContext();
    }
    void cleanupTestCase() { backEnd_.reset(); }

    // The adapters, cameras, disks and GPU of the real server are listed; the panel's buttons adopt an
    // adapter, every camera at once, a disk and the GPU, and each leaves its section.
    void discoveredDevicesAreListedAndAdopted() {
        testing_support::ClientTestServer capture({.emulatedGpu = true});
        QVERIFY(capture.ready());
        Server server(context_, QHostAddress(QStringLiteral("127.0.0.1")), capture.port(), QString(),
                      QString());
        QTRY_COMPARE_WITH_TIMEOUT(server.status()->serverRunState(), ServerStatus::SystemUp, 20000);
        server.userSetServerAlias(QStringLiteral("Stage left"));
        auto view = showPanel(&server);
        QVERIFY(view != nullptr);
        QQuickItem* root = view->rootObject();

        QQuickItem* title = itemsNamed(root, QStringLiteral("serverTitle")).value(0);
        QVERIFY(title != nullptr);
        QTRY_COMPARE(title->property("text").toString(),
                     QStringLiteral("Stage left [127.0.0.1] (%1)").arg(server.status()->description()));
        // The default rig: two ports of one adapter, two cameras behind each.
        QTRY_VERIFY_WITH_TIMEOUT(visibleNamed(root, QStringLiteral("nicEntry")).size() >= 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(visibleNamed(root, QStringLiteral("cameraEntry")).size(), 4, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleNamed(root, QStringLiteral("storageEntry")).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(visibleNamed(root, QStringLiteral("cudaEntry")).size(), 1, 10000);
        QVERIFY(textOf(visibleNamed(root, QStringLiteral("cameraEntry")).first())
                    .contains(QRegularExpression(
                        QStringLiteral("^21000101 \\(.+ - \\d+\\.\\d+\\.\\d+\\.\\d+\\)$"))));
        QVERIFY(visibleNamed(root, QStringLiteral("unformattedEntry")).isEmpty());
        vela::test::grabToPng(*view, QStringLiteral("server-panel-discovered"));

        QQuickItem* port = nullptr;
        for (QQuickItem* row : visibleNamed(root, QStringLiteral("nicEntry"))) {
            if (textOf(row).startsWith(QStringLiteral("ZYT 1:0"))) {
                port = row;
            }
        }
        QVERIFY(port != nullptr);
        const int nics = visibleNamed(root, QStringLiteral("nicEntry")).size();
        clickButtonOf(*view, port);
        QTRY_VERIFY(server.findNic(QStringLiteral("ZYT 1:0")) != nullptr);
        QTRY_COMPARE(visibleNamed(root, QStringLiteral("nicEntry")).size(), nics - 1);

        clickButtonOf(*view, visibleNamed(root, QStringLiteral("addAllCameras")).value(0));
        QTRY_COMPARE(server.cameraList().size(), std::size_t{4});
        QCOMPARE(server.findNic(QStringLiteral("ZYT 1:0"))->cameras().size(), 2);
        QTRY_VERIFY(visibleNamed(root, QStringLiteral("cameraEntry")).isEmpty());
        QVERIFY(visibleNamed(root, QStringLiteral("cameraSection")).isEmpty());
        QVERIFY(visibleNamed(root, QStringLiteral("addAllCameras")).isEmpty());

        QQuickItem* disk = visibleNamed(root, QStringLiteral("storageEntry")).first();
        const QString device = textOf(disk).section(QLatin1Char(' '), 0, 0);
        const int disks = visibleNamed(root, QStringLiteral("storageEntry")).size();
        clickButtonOf(*view, disk);
        QTRY_VERIFY(server.storageDeviceList()->findByName(device) != nullptr);
        QTRY_COMPARE(visibleNamed(root, QStringLiteral("storageEntry")).size(), disks - 1);
        clickButtonOf(*view, visibleNamed(root, QStringLiteral("cudaEntry")).first());
        QTRY_COMPARE(server.cudaDevices().size(), 1);
        QTRY_VERIFY(visibleNamed(root, QStringLiteral("cudaSection")).isEmpty());

        // Later discovery replies keep the adopted devices out of the lists: two of each, so at least one
        // was asked for after the last adoption.
        QSignalSpy cameraReplies(server.discoveredDevices(), &vela::DiscoveredDevices::camerasChanged);
        QSignalSpy deviceReplies(server.discoveredDevices(), &vela::DiscoveredDevices::nicsChanged);
        QTRY_VERIFY_WITH_TIMEOUT(cameraReplies.count() >= 2 && deviceReplies.count() >= 2, 20000);
        QVERIFY(visibleNamed(root, QStringLiteral("cameraEntry")).isEmpty());
        QCOMPARE(visibleNamed(root, QStringLiteral("storageEntry")).size(), disks - 1);
        QVERIFY(visibleNamed(root, QStringLiteral("cudaEntry")).isEmpty());
        vela::test::grabToPng(*view, QStringLiteral("server-panel-adopted"));
    }

    // An unformatted disk is formatted only through its confirmation, whose OK is usable after five seconds;
    // the request names the device. (A server that is down, so no discovery reply replaces the disk given
    // here.)
    void anUnformattedDiskIsFormattedAfterTheCountdown() {
        Server server(context_, QHostAddress(QStringLiteral("127.0.0.1")), 1, QString(), QString());
        server.setConnectionDelays({.connectMs = 1000, .retryMs = 600000, .machineCommandMs = 20000});
        QTRY_COMPARE_WITH_TIMEOUT(server.status()->serverRunState(), ServerStatus::SystemDown, 5000);
        vela::DiscoveredStorage formatted = vela::test::folderAsDisk(QDir::tempPath());
        StorageDeviceInfo blank;
        GeneralUtility::CopyStringToCharArray("/dev/lumoratest2", blank.mount.device);
        server.discoveredDevices()->setStorage({formatted, vela::DiscoveredStorage(blank)});
        QStringList formatRequests;
        connect(&server, &Server::startFormatStorageDeviceRequestSend, this,
                [&formatRequests](tessel::StorageDeviceMount mount) {
                    formatRequests << QString::fromStdString(tessel::readText(mount.device));
                });

        auto view = showPanel(&server);
        QVERIFY(view != nullptr);
        QQuickItem* root = view->rootObject();
        QCOMPARE(visibleNamed(root, QStringLiteral("storageEntry")).size(), 1);
        const QList<QQuickItem*> unformatted = visibleNamed(root, QStringLiteral("unformattedEntry"));
        QCOMPARE(unformatted.size(), 1);
        QCOMPARE(textOf(unformatted.first()), QStringLiteral("/dev/lumoratest2"));

        // Started before the click, so the count (started by the opening) has run at least this long.
        QElapsedTimer sinceClick;
        sinceClick.start();
        clickButtonOf(*view, unformatted.first());
        QObject* dialog = root->findChild<QObject*>(QStringLiteral("formatDialog"));
        QVERIFY(dialog != nullptr);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(),
                 QStringLiteral("FORMAT STORAGE DEVICE /dev/lumoratest2 TO ext4"));
        QObject* ok = dialog->property("okButton").value<QObject*>();
        const auto okText = [ok] { return ok->property("text").toString(); };
        // The count shows on the button from the opening on (which may take a second of it), and OK waits.
        const QRegularExpression counting(QStringLiteral("^\\(([1-5])\\) Ok$"));
        QVERIFY2(counting.match(okText()).hasMatch(), qPrintable(okText()));
        QVERIFY(!ok->property("enabled").toBool());
        // A second of the count gone, and still nothing to click.
        QTRY_VERIFY_WITH_TIMEOUT(okText() != QStringLiteral("(5) Ok"), 5000);
        QVERIFY2(counting.match(okText()).hasMatch(), qPrintable(okText()));
        vela::test::grabToPng(*view, QStringLiteral("server-panel-format-countdown"));
        QVERIFY(!ok->property("enabled").toBool());
        QCOMPARE(formatRequests.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(ok->property("enabled").toBool(), 6000);
        QCOMPARE(ok->property("text").toString(), QStringLiteral("Ok"));
        // Five seconds of the wall clock, however fast the window draws.
        QVERIFY2(sinceClick.elapsed() >= 5000, qPrintable(QString::number(sinceClick.elapsed())));
        // The button's new text resizes it: the click goes where the button box puts it on its polish.
        auto* okItem = qobject_cast<QQuickItem*>(ok);
        QTRY_VERIFY(vela::test::laidOut(okItem));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                          okItem->mapToScene(QPointF(okItem->width() / 2, okItem->height() / 2)).toPoint());
        QTRY_COMPARE(formatRequests.count(), 1);
        QCOMPARE(formatRequests.first(), QStringLiteral("/dev/lumoratest2"));

        // The format-all confirmation lists every unformatted disk.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        clickButtonOf(*view, visibleNamed(root, QStringLiteral("formatAll")).value(0));
        QObject* all = root->findChild<QObject*>(QStringLiteral("formatAllDialog"));
        QTRY_VERIFY(all->property("opened").toBool());
        QTRY_VERIFY(vela::test::laidOut(all->property("contentItem").value<QQuickItem*>()));
        vela::test::grabToPng(*view, QStringLiteral("server-panel-format-all"));
        QMetaObject::invokeMethod(all, "reject");
        QTRY_VERIFY(!all->property("opened").toBool());
        QCOMPARE(formatRequests.count(), 1);
    }
};

LUMORA_QTEST_MAIN(ServerPanelTest)
#include "ServerPanelTest.moc"

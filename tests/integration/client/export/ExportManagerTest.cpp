// The export queue against a real capture server with simulated cameras and takes recorded on it: what is
// queued and when it starts, pausing, reordering, cancelling, the format and script settings, and how the
// queue goes on when an item fails or disappears.

#include "ExportFixture.h"

#include "files/ClientFiles.h"
#include "servers/ExportServer.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"

#include "tessel/Protocol.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTcpServer>

using vela::Exportable;
using vela::ExportManager;
using vela::RecordTake;
using vela::test::RecordingScript;

namespace {

int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress(QStringLiteral("127.0.0.2")));
    return probe.serverPort();
}

} // namespace

class ExportManagerTest : public QObject {
    Q_OBJECT

    vela::test::ExportFixture f_;
    QList<RecordTake*> takes_; // owned by the fixture's project
    int nextTake_ = 0;

    // A recorded take no test has exported yet.
    RecordTake* freshTake() {
        Q_ASSERT(nextTake_ < takes_.size());
        return takes_[nextTake_++];
    }

    QStringList queueNames() const {
        QStringList names;
        for (Exportable* item : f_.exporter_->exportQueue()) {
            names << item->displayName();
        }
        return names;
    }

    static QString configPath() { return vela::appDataFilePath(QStringLiteral("exportConfig.json")); }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        QVERIFY(f_.setUpRig(72));
        for (int i = 0; i < 13; ++i) {
            RecordTake* take = f_.recordTake(QStringLiteral("t%1").arg(i));
            QVERIFY(take != nullptr);
            takes_ << take;
        }
    }

    void init() {
        QFile::remove(configPath());
        f_.makeExporter();
        f_.log_.clearLog();
    }

    void cleanup() {
        if (f_.exporter_ != nullptr) {
            f_.exporter_->setPaused(false);
            f_.exporter_->clearExportQueue();
            QVERIFY(f_.waitIdle());
        }
        f_.exporter_.reset();
        f_.records_->setExportPath(f_.exportRoot_.path());
    }

    // Idle, an item starts at once and leaves the queue; while it runs, items only queue, and one already
    // waiting is refused. The finished take has its frames in its folder, its location recorded and the
    // script started with its folder and its kind.
    void enqueueStartsWhenIdleAndAppendsWhileRunning() {
        RecordingScript script;
        f_.exporter_->setPostExportScriptUrl(script.url());
        RecordTake* first = freshTake();
        RecordTake* second = freshTake();
        QSignalSpy queueChanged(f_.exporter_.get(), &ExportManager::exportQueueChanged);

        QVERIFY(f_.exporter_->enqueueExport(first));
        QCOMPARE(f_.exporter_->currentExport(), first);
        QVERIFY(f_.exporter_->exportQueue().isEmpty());
        QVERIFY(f_.exporter_->enqueueExport(second));
        QVERIFY(!f_.exporter_->enqueueExport(second));
        QCOMPARE(f_.exporter_->exportQueue(), QList<Exportable*>{second});
        QCOMPARE(f_.exporter_->currentExport(), first);
        QCOMPARE(f_.exporter_->exportQueueVariant().size(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(f_.exporter_->currentExport(), second, 20000);
        QVERIFY(f_.waitIdle());
        for (RecordTake* take : {first, second}) {
            QCOMPARE(take->capture()->exportLocations().size(), 1);
            const QString folder = take->exportAbsolutePath() + QStringLiteral("/capture/61000102");
            QCOMPARE(vela::test::RecordingFixture::filesIn(folder).size(), take->capture()->minFrameCount());
        }
        QTRY_COMPARE_WITH_TIMEOUT(script.runs().size(), 2, 5000);
        QVERIFY(script.runs().contains(first->exportAbsolutePath() + QStringLiteral(" P")));
        QCOMPARE(f_.linesWith(QStringLiteral("[exporter] [export:"))
                     .filter(QStringLiteral("Starting export "))
                     .size(),
                 2);
    }

    // Pausing lets the running export finish (its script runs) and keeps the queue; resuming starts it.
    void pauseFinishesCurrentAndKeepsQueue() {
        RecordingScript script;
        f_.exporter_->setPostExportScriptUrl(script.url());
        RecordTake* first = freshTake();
        RecordTake* second = freshTake();
        QVERIFY(f_.exporter_->enqueueExport(first));
        QVERIFY(f_.exporter_->enqueueExport(second));
        f_.exporter_->setPaused(true);
        QVERIFY(f_.waitIdle());
        QCOMPARE(f_.exporter_->exportQueue(), QList<Exportable*>{second});
        QCOMPARE(first->capture()->exportLocations().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(script.runs().size(), 1, 5000);
        // The paused queue must start nothing within the exporter's poll period.
        QTest::qWait(700);
        QCOMPARE(f_.exporter_->currentExport(), nullptr);

        QSignalSpy pausedChanged(f_.exporter_.get(), &ExportManager::pausedChanged);
        f_.exporter_->setPaused(false);
        QCOMPARE(pausedChanged.count(), 1);
        QCOMPARE(f_.exporter_->currentExport(), second);
        QVERIFY(f_.exporter_->exportQueue().isEmpty());
        QVERIFY(f_.waitIdle());
        QCOMPARE(second->capture()->exportLocations().size(), 1);
    }

    void moveExport_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("order");
        QTest::newRow("first to third") << 0 << 2 << "0 1 2 3 -> 1 2 0 3";
        QTest::newRow("last to first") << 3 << 0 << "0 1 2 3 -> 3 0 1 2";
        QTest::newRow("onto itself") << 1 << 1 << "";
        QTest::newRow("from before the start") << -1 << 0 << "";
        QTest::newRow("past the end") << 0 << 4 << "";
    }

    // Moves inside the queue reorder it; moves that change nothing say nothing.
    void moveExport() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, order);
        f_.exporter_->setPaused(true);
        QList<Exportable*> items;
        for (int i = 0; i < 4; ++i) {
            items << takes_[i];
            QVERIFY(f_.exporter_->enqueueExport(takes_[i]));
        }
        QCOMPARE(f_.exporter_->currentExport(), nullptr);
        QSignalSpy changed(f_.exporter_.get(), &ExportManager::exportQueueChanged);
        f_.exporter_->moveExport(from, to);
        QList<Exportable*> expected = items;
        if (!order.isEmpty()) {
            expected.clear();
            for (const QString& index : order.section(QStringLiteral(" -> "), 1).split(QLatin1Char(' '))) {
                expected << items[index.toInt()];
            }
        }
        QCOMPARE(changed.count(), order.isEmpty() ? 0 : 1);
        QCOMPARE(f_.exporter_->exportQueue(), expected);

        // Removing one that waits drops it; one not waiting changes nothing.
        f_.exporter_->removeFromQueue(takes_[1]);
        f_.exporter_->removeFromQueue(takes_[1]);
        QCOMPARE(f_.exporter_->exportQueue().size(), 3);
        QCOMPARE(changed.count(), order.isEmpty() ? 1 : 2);
        f_.exporter_->clearExportQueue();
    }

    // A second cancel sends nothing more; the cancelled item records no location and runs no script, and
    // the next one starts once the server has stopped.
    void cancellingTwiceSendsOneCancel() {
        RecordingScript script;
        f_.exporter_->setPostExportScriptUrl(script.url());
        RecordTake* cancelled = freshTake();
        RecordTake* next = freshTake();
        const std::size_t cancelsBefore = f_.rig_->requestsOf(CANCEL_EXPORT).size();
        QSignalSpy cancelledChanged(f_.exporter_.get(), &ExportManager::currentCancelledChanged);
        QVERIFY(f_.exporter_->enqueueExport(cancelled));
        QVERIFY(f_.exporter_->enqueueExport(next));
        f_.exporter_->cancelCurrentExport();
        f_.exporter_->cancelCurrentExport();
        QVERIFY(f_.exporter_->currentCancelled());
        QCOMPARE(cancelledChanged.count(), 1);
        QCOMPARE(f_.exporter_->currentExport(), cancelled);

        QTRY_COMPARE_WITH_TIMEOUT(f_.exporter_->currentExport(), next, 20000);
        QVERIFY(!f_.exporter_->currentCancelled());
        QVERIFY(f_.waitIdle());
        QCOMPARE(f_.rig_->requestsOf(CANCEL_EXPORT).size(), cancelsBefore + 1);
        QCOMPARE(f_.linesWith(QStringLiteral("Finished cancelling export")).size(), 1);
        QVERIFY(cancelled->capture()->exportLocations().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(script.runs().size(), 1, 5000);
        // The finished script must not run a second time.
        QTest::qWait(300);
        QCOMPARE(script.runs(), QStringList{next->exportAbsolutePath() + QStringLiteral(" P")});
    }

    void serverRenamedDuringItsPart_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("portStep");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("new address, the part ends") << QStringLiteral("127.0.0.3") << 0 << false;
        QTest::newRow("new port, the part is cancelled") << QString() << 1 << true;
    }

    // The connection pop-up stays enabled while a server is connected: a new address or port typed during
    // its part keeps the connection, and the part's end still ends the item (exported, or cancelled).
    void serverRenamedDuringItsPart() {
        QFETCH(QString, address);
        QFETCH(int, portStep);
        QFETCH(bool, cancel);
        vela::Server* server = f_.rig_->server();
        const QString ip = server->info()->ip();
        const int port = server->info()->port();
        const QString user = server->info()->username();
        // The rig's server is shared by every test of this program.
        const auto restore =
            qScopeGuard([&] { server->userReconfigureConnectionInfo(ip, port, user, QString()); });
        RecordTake* take = freshTake();
        QVERIFY(f_.exporter_->enqueueExport(take));
        QCOMPARE(f_.list_->exportingServers(), QStringList{QStringLiteral("%1:%2").arg(ip).arg(port)});

        server->userReconfigureConnectionInfo(address.isEmpty() ? ip : address, port + portStep, user,
                                              QString());
        QVERIFY(server->info()->ip() != ip || server->info()->port() != port);
        if (cancel) {
            f_.exporter_->cancelCurrentExport();
        }
        QVERIFY(f_.waitIdle());
        QVERIFY(server->status()->isConnected());
        QVERIFY(f_.list_->exportingServers().isEmpty());
        QVERIFY(f_.list_->exportFailures().isEmpty());
        QCOMPARE(take->capture()->exportLocations().size(), cancel ? 0 : 1);
        if (!cancel) {
            const QString folder = take->exportAbsolutePath() + QStringLiteral("/capture/61000101");
            QCOMPARE(vela::test::RecordingFixture::filesIn(folder).size(), take->capture()->minFrameCount());
        }
        QCOMPARE(f_.linesWith(QStringLiteral("Finished cancelling export")).size(), cancel ? 1 : 0);
    }

    void exportFormatInt_data() {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("stored");
        QTest::newRow("jpeg") << 3 << 3;
        QTest::newRow("above the last") << 9 << 5;
        QTest::newRow("7") << 7 << 5;
        QTest::newRow("256 keeps its low byte") << 256 << 0;
        QTest::newRow("258 keeps its low byte") << 258 << 2;
        QTest::newRow("-1") << -1 << 5;
    }

    void exportFormatInt() {
        QFETCH(int, written);
        QFETCH(int, stored);
        f_.exporter_->setExportFormatInt(written);
        QCOMPARE(f_.exporter_->exportFormatInt(), stored);
        QSignalSpy changed(f_.exporter_.get(), &ExportManager::exportFormatChanged);
        f_.exporter_->setExportFormatInt(written);
        QCOMPARE(changed.count(), 0);
    }

    void isExportFromExtSupported_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("supported");
        QTest::newRow("raw as jpeg") << "raw" << int(EXPORT_JPEG) << true;
        QTest::newRow("raw as dng") << "raw" << int(EXPORT_DNG) << true;
        QTest::newRow("raw as h264") << "raw" << int(EXPORT_H264) << false;
        QTest::newRow("h264 as h264") << "h264" << int(EXPORT_H264) << true;
        QTest::newRow("h264 as h265") << "h264" << int(EXPORT_H265) << false;
        QTest::newRow("h265 as h265") << "h265" << int(EXPORT_H265) << true;
        QTest::newRow("h265 as raw") << "h265" << int(EXPORT_RAW) << false;
        QTest::newRow("no extension") << "" << int(EXPORT_H265) << true;
        QTest::newRow("avi") << "avi" << int(EXPORT_RAW) << false;
    }

    // Only an unknown name is worth an error line.
    void isExportFromExtSupported() {
        QFETCH(QString, extension);
        QFETCH(int, format);
        QFETCH(bool, supported);
        f_.exporter_->setExportFormatInt(format);
        QCOMPARE(f_.exporter_->isExportFromExtSupported(extension), supported);
        const QStringList errors =
            f_.linesWith(QStringLiteral("[exporter] Error checking if export from extension"));
        QCOMPARE(errors.size(), extension == QStringLiteral("avi") ? 1 : 0);
    }

    // The settings outlive the manager; a file whose root is no object reads as empty without a word.
    void settingsFile() {
        f_.exporter_->setPostExportScriptUrl(QUrl::fromLocalFile(QStringLiteral("/opt/post.sh")));
        f_.exporter_->setExportFormatInt(EXPORT_TIFF);
        f_.exporter_.reset();
        QFile saved(configPath());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QJsonObject object = QJsonDocument::fromJson(saved.readAll()).object();
        QCOMPARE(object.value(QStringLiteral("postExportScript")).toString(), QStringLiteral("/opt/post.sh"));
        QCOMPARE(object.value(QStringLiteral("exportFormat")).toInt(), int(EXPORT_TIFF));
        saved.close();
        f_.makeExporter();
        QCOMPARE(f_.exporter_->scriptPath(), QStringLiteral("/opt/post.sh"));
        QCOMPARE(f_.exporter_->exportFormatInt(), int(EXPORT_TIFF));
        f_.exporter_->setPostExportScriptUrl(QUrl());
        QCOMPARE(f_.exporter_->scriptPath(), QString());
        f_.exporter_.reset();

        QFile array(configPath());
        QVERIFY(array.open(QIODevice::WriteOnly | QIODevice::Truncate));
        array.write("[\"/opt/post.sh\", 3]");
        array.close();
        f_.log_.clearLog();
        f_.makeExporter();
        QCOMPARE(f_.exporter_->scriptPath(), QString());
        QCOMPARE(f_.exporter_->exportFormatInt(), 0);
        QVERIFY(f_.linesWith(QStringLiteral("[exporter]")).isEmpty());
    }

    // With every server down, an item fails at once (logged, nothing recorded, no script) and the next one
    // is tried; a completion with nothing current is ignored.
    void allServersDownFailsTheItemAndGoesOn() {
        vela::ServerList downList(f_.context_);
        downList.userAddServer(QStringLiteral("127.0.0.2"), closedPort());
        ExportManager exporter(f_.context_, &downList);
        RecordingScript script;
        exporter.setPostExportScriptUrl(script.url());
        RecordTake* first = freshTake();
        RecordTake* second = freshTake();
        QSignalSpy currentChanged(&exporter, &ExportManager::currentExportChanged);
        exporter.setPaused(true);
        QVERIFY(exporter.enqueueExport(first));
        QVERIFY(exporter.enqueueExport(second));
        exporter.setPaused(false);

        QCOMPARE(exporter.currentExport(), nullptr);
        QVERIFY(exporter.exportQueue().isEmpty());
        const QStringList failed = f_.linesWith(QStringLiteral("No server took a part of the export"));
        QCOMPARE(failed.size(), 2);
        QVERIFY(failed[0].startsWith(QStringLiteral("error [exporter] [export:")));
        QVERIFY(currentChanged.count() >= 3);
        QVERIFY(first->capture()->exportLocations().isEmpty());
        QVERIFY(second->capture()->exportLocations().isEmpty());

        emit downList.allServersFinishedExport();
        QCOMPARE(exporter.currentExport(), nullptr);
        // No script may run for the failed exports.
        QTest::qWait(300);
        QVERIFY(script.runs().isEmpty());
    }

    // Without an export location the servers would write into their own working folders: nothing is sent.
    void emptyExportLocationIsRefused() {
        f_.records_->setExportPath(QString());
        RecordTake* take = freshTake();
        const std::size_t before = f_.rig_->requestsOf(EXPORT_IMAGES).size();
        QVERIFY(f_.exporter_->enqueueExport(take));
        QCOMPARE(f_.exporter_->currentExport(), nullptr);
        QCOMPARE(f_.linesWith(QStringLiteral("No export location is set")).size(), 1);
        // Nothing may be sent for the refused export.
        QTest::qWait(700);
        QCOMPARE(f_.rig_->requestsOf(EXPORT_IMAGES).size(), before);
        QVERIFY(take->capture()->exportLocations().isEmpty());
        QVERIFY(f_.list_->exportingServers().isEmpty());
    }

    // An export location that does not exist yet (the default one on a fresh machine, or a folder typed in
    // by hand) is made by the server with its missing parents; the frames land in it.
    void missingExportLocationIsMade() {
        const QString missing = f_.exportRoot_.path() + QStringLiteral("/not yet/made");
        QVERIFY(!QFileInfo::exists(f_.exportRoot_.path() + QStringLiteral("/not yet")));
        f_.records_->setExportPath(missing);
        RecordTake* take = freshTake();
        QVERIFY(take->exportAbsolutePath().startsWith(missing + QLatin1Char('/')));

        QVERIFY(f_.exporter_->enqueueExport(take));
        QVERIFY(f_.waitIdle());
        QCOMPARE(take->capture()->exportLocations().size(), 1);
        const QString folder = take->exportAbsolutePath() + QStringLiteral("/capture/61000102");
        QCOMPARE(vela::test::RecordingFixture::filesIn(folder).size(), take->capture()->minFrameCount());
        QVERIFY(f_.linesWith(QStringLiteral("Problem exporting")).isEmpty());
    }

    // A project unloaded while its take exports: the export is cancelled on the server, its other queued
    // items leave the queue, and the next item of another project starts.
    void unloadingTheExportingProject() {
        QVERIFY(f_.records_->userAddNewProject(QStringLiteral("side")));
        vela::RecordProject* side = f_.records_->userGetProjectLoadIfNeeded(QStringLiteral("side"));
        QVERIFY(side != nullptr);
        RecordTake* exporting = f_.recordTake(QStringLiteral("s1"), side);
        RecordTake* waiting = f_.recordTake(QStringLiteral("s2"), side);
        QVERIFY(exporting != nullptr && waiting != nullptr);
        RecordTake* after = freshTake();
        const std::size_t cancelsBefore = f_.rig_->requestsOf(CANCEL_EXPORT).size();
        QVERIFY(f_.exporter_->enqueueExport(exporting));
        QVERIFY(f_.exporter_->enqueueExport(waiting));
        QVERIFY(f_.exporter_->enqueueExport(after));
        QSignalSpy currentChanged(f_.exporter_.get(), &ExportManager::currentExportChanged);

        f_.records_->userUnloadProject(side);
        QTRY_COMPARE_WITH_TIMEOUT(f_.exporter_->exportQueue(), QList<Exportable*>{after}, 5000);
        QCOMPARE(f_.exporter_->currentExport(), nullptr);
        QVERIFY(f_.exporter_->currentCancelled());
        QTRY_COMPARE_WITH_TIMEOUT(f_.rig_->requestsOf(CANCEL_EXPORT).size(), cancelsBefore + 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(f_.exporter_->currentExport(), after, 20000);
        QVERIFY(f_.waitIdle());
        QCOMPARE(after->capture()->exportLocations().size(), 1);
        QCOMPARE(f_.linesWith(QStringLiteral("The item was removed during its export")).size(), 1);
    }
};

LUMORA_QTEST_MAIN(ExportManagerTest)
#include "ExportManagerTest.moc"

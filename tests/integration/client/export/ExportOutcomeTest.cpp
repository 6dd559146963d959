// A capture server that dies during its part of an export: the part fails (logged), the item is not marked
// exported, and the queue goes on to the next item instead of waiting for good.

#include "ExportFixture.h"

#include "takes/ExportManager.h"
#include "takes/RecordTake.h"

#include <QtTest>

#include <csignal>

using vela::RecordTake;

class ExportServerLossTest : public QObject {
    Q_OBJECT

    vela::test::ExportFixture f_;

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
    }

    void serverKilledDuringItsPartFailsTheItem() {
        // Straight to the server, not through the relay, so its death reaches the client as a closed
        // connection.
        QVERIFY(f_.exportRoot_.isValid());
        QVERIFY(f_.setUp({{.serial = 61100101, .width = 320, .height = 240, .frameRate = 30}}, 92, false,
                         vela::Camera::StreamNoThumbail, false));
        f_.records_->setExportPath(f_.exportRoot_.path());
        f_.manager_->setRecordingMode(vela::RecordingManager::MultiFrameRecording);
        f_.manager_->setMultiFrameCount(10);
        RecordTake* first = f_.recordTake(QStringLiteral("first"));
        RecordTake* second = f_.recordTake(QStringLiteral("second"));
        QVERIFY(first != nullptr && second != nullptr);
        vela::ExportManager* exporter = f_.makeExporter();

        // The export request waits unread in the stopped server; the server then dies with it.
        const pid_t pid = f_.rig_->capture().process().pid();
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        exporter->setPaused(true);
        QVERIFY(exporter->enqueueExport(first));
        QVERIFY(exporter->enqueueExport(second));
        exporter->setPaused(false);
        QCOMPARE(exporter->currentExport(), static_cast<vela::Exportable*>(first));
        QCOMPARE(f_.list_->exportingServers().size(), 1);
        f_.rig_->capture().process().kill();

        QVERIFY(f_.waitIdle(30000));
        QVERIFY(exporter->exportQueue().isEmpty());
        const QString lost = QStringLiteral("[export:%1] Export failed on this server: the server was lost")
                                 .arg(first->displayName());
        QCOMPARE(f_.linesWith(lost).size(), 1);
        QCOMPARE(f_.linesWith(QStringLiteral("the item is not marked as exported")).size(), 1);
        const QString refused =
            QStringLiteral("[export:%1] No server took a part of the export").arg(second->displayName());
        QCOMPARE(f_.linesWith(refused).size(), 1);
        QVERIFY(first->capture()->exportLocations().isEmpty());
        QVERIFY(second->capture()->exportLocations().isEmpty());
    }
};

LUMORA_QTEST_MAIN(ExportServerLossTest)
#include "ExportServerLossTest.moc"

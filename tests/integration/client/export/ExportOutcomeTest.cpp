// How an export ends, through the real server and the export manager. A take whose recording lacks some frame
// files (frames it counted bad) exports to the end: the scene file is written, the export location recorded
// in the project file and the post-export script run, and the missing frames are said once. A destination the
// server cannot write and a server that dies during its part fail the item: nothing is recorded, no script
// runs, the reason is said, and the queue goes on to the next item.

#include "ExportFixture.h"

#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "takes/ExportManager.h"
#include "takes/RecordTake.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QtTest>

#include <sys/mount.h>

#include <cerrno>
#include <csignal>
#include <cstring>

using vela::RecordTake;

namespace {

enum class Fault { MissingFrames, FullDestination, ServerLost };

// A file system of 64 KiB on a folder of its own: not one raw frame of the rig fits. Unmounted on
// destruction.
class FullVolume {
public:
    FullVolume() {
        if (folder_.isValid() && ::mount("lumora-test-export", folder_.path().toUtf8().constData(), "tmpfs",
                                         0, "size=64k,mode=0755") == 0) {
            mounted_ = true;
        } else {
            error_ = errno;
        }
    }
    ~FullVolume() {
        if (mounted_) {
            ::umount2(folder_.path().toUtf8().constData(), MNT_DETACH);
        }
    }
    FullVolume(const FullVolume&) = delete;
    FullVolume& operator=(const FullVolume&) = delete;

    bool mounted() const { return mounted_; }
    QString why() const { return QString::fromUtf8(std::strerror(error_)); }
    QString path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
    int error_ = 0;
};

// The frame files of a recording folder, in name order.
QStringList frameFiles(const QString& recording) {
    QStringList files;
    QDirIterator it(recording, {QStringLiteral("frame*.raw")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    return files;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class ExportOutcomeTest : public QObject {
    Q_OBJECT

    vela::test::ExportFixture f_;
    int takes_ = 0;

    QString projectFileText() const {
        QFile file(f_.records_->projectFilePath(f_.projectName_));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        QVERIFY(f_.exportRoot_.isValid());
        // Straight to the server, not through the relay, so that its death reaches the client as a closed
        // connection.
        QVERIFY(f_.setUp({{.serial = 61100101, .width = 320, .height = 240, .frameRate = 30},
                          {.serial = 61100102, .width = 320, .height = 240, .frameRate = 30}},
                         92, false, vela::Camera::StreamNoThumbail, false));
        f_.manager_->setRecordingMode(vela::RecordingManager::MultiFrameRecording);
        f_.manager_->setMultiFrameCount(12);
    }

    void init() {
        f_.records_->setExportPath(f_.exportRoot_.path());
        f_.log_.clearLog();
    }

    void exportEnds_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("format");
        QTest::newRow("frame files missing: exported to the end") << Fault::MissingFrames << int(EXPORT_JPEG);
        QTest::newRow("destination full: failed") << Fault::FullDestination << int(EXPORT_RAW);
        // Last: the rig's server does not come back.
        QTest::newRow("server lost mid-part: failed") << Fault::ServerLost << int(EXPORT_RAW);
    }

    void exportEnds() {
        QFETCH(Fault, fault);
        QFETCH(int, format);
        RecordTake* take = f_.recordTake(QStringLiteral("take%1").arg(++takes_));
        RecordTake* next = f_.recordTake(QStringLiteral("take%1").arg(++takes_));
        QVERIFY(take != nullptr && next != nullptr);
        vela::ExportManager* exporter = f_.makeExporter();
        exporter->setExportFormatInt(format);
        vela::test::RecordingScript script;
        exporter->setPostExportScriptUrl(script.url());
        const vela::Server* server = f_.rig_->server();
        const QString endpoint =
            QStringLiteral("%1:%2").arg(server->info()->ip()).arg(server->info()->port());

        // Frame files missing by camera: those the test removes, and any the recording counted bad itself.
        QMap<QString, quint64> missing;
        FullVolume volume;
        if (fault == Fault::MissingFrames) {
            for (const vela::RecordCameraData* camera : take->capture()->cameraData()) {
                QStringList frames = frameFiles(camera->recordPath());
                // Three frames of one camera were never written (a busy disk, a dropped packet).
                if (camera->cameraSerialNumber() == QStringLiteral("61100101")) {
                    QVERIFY2(frames.size() >= 8, qPrintable(frames.join(QLatin1Char(' '))));
                    for (const QString& frame : {frames[7], frames[4], frames[1]}) {
                        QVERIFY(QFile::remove(frame));
                        frames.removeOne(frame);
                    }
                }
                if (const int lacking = camera->totalFrames() - static_cast<int>(frames.size());
                    lacking > 0) {
                    missing.insert(camera->exportName(), static_cast<quint64>(lacking));
                }
            }
        } else if (fault == Fault::FullDestination) {
            if (!volume.mounted()) {
                QSKIP(qPrintable(QStringLiteral("a tmpfs cannot be mounted here: %1").arg(volume.why())));
            }
            f_.records_->setExportPath(volume.path());
        }

        const pid_t pid = f_.rig_->capture().process().pid();
        if (fault == Fault::ServerLost) {
            // The export request waits unread in the stopped server; the server then dies with it.
            QCOMPARE(::kill(pid, SIGSTOP), 0);
        }
        exporter->setPaused(true);
        QVERIFY(exporter->enqueueExport(take));
        QVERIFY(exporter->enqueueExport(next));
        exporter->setPaused(false);
        QCOMPARE(exporter->currentExport(), static_cast<vela::Exportable*>(take));
        QCOMPARE(f_.list_->exportingServers(), QStringList{endpoint});
        if (fault == Fault::ServerLost) {
            f_.rig_->capture().process().kill();
            QVERIFY(f_.waitIdle(30000));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(exporter->currentExport() != take, 30000);
        }

        const QString name = take->displayName();
        const QString sceneFile = take->exportAbsolutePath() + QStringLiteral("/sceneinfoconfig.xml");
        const QStringList notMarked = f_.linesWith(QStringLiteral("the item is not marked as exported"));
        const QStringList missingLines = f_.linesWith(QStringLiteral("were not in the recording"));
        if (fault == Fault::MissingFrames) {
            QVERIFY2(notMarked.isEmpty(), qPrintable(notMarked.join(QLatin1Char('\n'))));
            QCOMPARE(take->capture()->exportLocations().size(), 1);
            QVERIFY(QFileInfo::exists(sceneFile));
            // The location reaches the project file at the project's next save (here the one at exit).
            f_.records_->saveProjectToFile(f_.project_);
            QVERIFY(projectFileText().contains(take->capture()->exportLocations().first()));
            QTRY_VERIFY_WITH_TIMEOUT(
                script.runs().contains(take->exportAbsolutePath() + QStringLiteral(" P")), 5000);
            QVERIFY(!f_.linesWith(QStringLiteral("Executing %1").arg(script.path)).isEmpty());
            // Every frame that exists is exported; each missing one is named by the relay, and the item's
            // counts are said once.
            qsizetype missingTotal = 0;
            for (const vela::RecordCameraData* camera : take->capture()->cameraData()) {
                const QString folder =
                    take->exportAbsolutePath() + QStringLiteral("/capture/") + camera->exportName();
                QCOMPARE(vela::test::RecordingFixture::filesIn(folder).size(),
                         camera->totalFrames() - static_cast<qsizetype>(missing.value(camera->exportName())));
                missingTotal += static_cast<qsizetype>(missing.value(camera->exportName()));
            }
            QVERIFY(missing.value(QStringLiteral("61100101")) >= 3);
            QCOMPARE(f_.linesWith(QStringLiteral("Problem exporting, error code: Error::NOT_EXIST")).size(),
                     missingTotal);
            QStringList counts;
            for (auto it = missing.cbegin(); it != missing.cend(); ++it) {
                counts << (it.value() == 1 ? QStringLiteral("1 frame of %1").arg(it.key())
                                           : QStringLiteral("%1 frames of %2").arg(it.value()).arg(it.key()));
            }
            QCOMPARE(missingLines,
                     QStringList{QStringLiteral("warning [exporter] [export:%1] %2 were not in the "
                                                "recording")
                                     .arg(name, counts.join(QStringLiteral(", ")))});
        } else {
            QVERIFY(take->capture()->exportLocations().isEmpty());
            QVERIFY(!QFileInfo::exists(sceneFile));
            f_.records_->saveProjectToFile(f_.project_);
            QVERIFY(!projectFileText().contains(take->exportAbsolutePath()));
            QVERIFY(missingLines.isEmpty());
            const QString reason = fault == Fault::ServerLost
                                       ? QStringLiteral("the server was lost")
                                       : QStringLiteral("export failures, the first Error::FILE_IO for ");
            QCOMPARE(notMarked.size(), 1);
            QVERIFY2(
                notMarked[0].startsWith(
                    QStringLiteral("error [exporter] [export:%1] Export failed on %2 (").arg(name, endpoint)),
                qPrintable(notMarked[0]));
            QVERIFY2(notMarked[0].contains(reason), qPrintable(notMarked[0]));
            // The script of an item is started (and logged) as the item is marked; a failed one has none.
            QVERIFY(f_.linesWith(QStringLiteral("Executing %1").arg(script.path)).isEmpty());
        }

        // The queue goes on: the next item exports, or (its server gone) is refused at once.
        QVERIFY(f_.waitIdle(30000));
        if (fault == Fault::ServerLost) {
            const QString refused =
                QStringLiteral("[export:%1] No server took a part of the export").arg(next->displayName());
            QCOMPARE(f_.linesWith(refused).size(), 1);
            QVERIFY(next->capture()->exportLocations().isEmpty());
        } else if (fault == Fault::MissingFrames) {
            QCOMPARE(next->capture()->exportLocations().size(), 1);
        }
        f_.exporter_.reset();
    }
};

LUMORA_QTEST_MAIN(ExportOutcomeTest)
#include "ExportOutcomeTest.moc"

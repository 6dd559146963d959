// One server's export relay against a real capture server with simulated cameras: what it sends for an
// export, how it polls the progress until the server is done, and how it asks the server to delete folders
// (and which ones the server empties).

#include "ExportFixture.h"

#include "devices/StorageDevice.h"
#include "devices/StorageDeviceList.h"
#include "servers/ExportServer.h"
#include "servers/Exportable.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"

#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <QTcpServer>

Q_DECLARE_METATYPE(std::vector<tessel::DeletePathRequestInfo>)
Q_DECLARE_METATYPE(std::vector<tessel::ExportJob>)

using vela::ExportServer;
using vela::ServerExportStatus;

namespace {

// An item whose jobs the test chooses; everything else is plain.
class ChosenJobsItem : public vela::Exportable {
public:
    ChosenJobsItem(std::vector<tessel::ExportJob> jobs, QString target)
        : jobs_(std::move(jobs)), target_(std::move(target)) {}
    void exportFinished(QString) override {}
    std::vector<tessel::ExportJob> exportJobsForServer(vela::Server*) override { return jobs_; }
    QString exportAbsolutePath() override { return target_; }
    QString displayName() const override { return QStringLiteral("chosen"); }

private:
    std::vector<tessel::ExportJob> jobs_;
    QString target_;
};

// A port on 127.0.0.2 nobody answers on.
int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress(QStringLiteral("127.0.0.2")));
    return probe.serverPort();
}

} // namespace

class ExportRelayTest : public QObject {
    Q_OBJECT

    vela::test::ExportFixture f_;
    vela::RecordTake* take_ = nullptr;

    ExportServer* relay() const { return f_.rig_->server()->exportServer(); }

    bool waitForCompletion(QSignalSpy& completed) {
        return QTest::qWaitFor([&] { return completed.count() > 0; }, 20000);
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        QVERIFY(f_.setUpRig(71));
        take_ = f_.recordTake(QStringLiteral("walk"));
        QVERIFY(take_ != nullptr);
    }

    void init() { f_.log_.clearLog(); }

    // A server that is down takes no part: it names the item in its log and sends nothing; the server that
    // is up gets its jobs and reports back with its address when it has written them.
    void downServerRefusesWhileOthersStart() {
        f_.list_->userAddServer(QStringLiteral("127.0.0.2"), closedPort());
        vela::Server* down = f_.list_->serverObjects().at(f_.list_->serverObjects().size() - 1);
        QVERIFY(!down->status()->isConnected());
        QSignalSpy downSent(down->exportServer(), &ExportServer::exportCapturesRequestSend);
        QSignalSpy allDone(f_.list_.get(), &vela::ServerList::allServersFinishedExport);
        const std::size_t before = f_.rig_->requestsOf(EXPORT_IMAGES).size();

        QVERIFY(!down->exportServer()->startExport(take_, EXPORT_RAW));
        QCOMPARE(downSent.count(), 0);
        QCOMPARE(f_.linesWith(QStringLiteral("Server down, cannot export images for walk")).size(), 1);

        f_.list_->startExportOnServers(take_, EXPORT_RAW);
        QCOMPARE(f_.list_->exportingServers(),
                 QStringList{QStringLiteral("127.0.0.1:%1").arg(f_.rig_->server()->info()->port())});
        QCOMPARE(downSent.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(allDone.count(), 1, 20000);
        QCOMPARE(f_.rig_->requestsOf(EXPORT_IMAGES).size(), before + 1);
        const QString folder = take_->exportAbsolutePath() + QStringLiteral("/capture/61000101");
        QCOMPARE(vela::test::RecordingFixture::filesIn(folder).size(), take_->capture()->minFrameCount());
        QVERIFY(f_.list_->userRemoveServer(down));
    }

    // The entries of every job count; the format byte is set in each job, the status is back to zero at the
    // end and the completion carries the server's address.
    void jobsOfThreeAndFiveEntriesCountEight() {
        const std::vector<tessel::ExportJob> recorded = take_->exportJobsForServer(f_.rig_->server());
        QCOMPARE(recorded.size(), std::size_t{1});
        std::vector<tessel::ExportJob> jobs(2, recorded[0]);
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            jobs[j].entries.clear();
            const std::size_t count = j == 0 ? 3 : 5;
            for (std::size_t i = 0; i < count; ++i) {
                auto entry = recorded[0].entries[i % recorded[0].entries.size()];
                GeneralUtility::CopyStringToCharArray("copies/" + std::to_string(j) + "_" + std::to_string(i),
                                                      entry.paths.destination);
                jobs[j].entries.push_back(entry);
            }
        }
        ChosenJobsItem item(jobs, f_.exportRoot_.path());
        ServerExportStatus* status = relay()->exportStatus();
        QSignalSpy sent(relay(), &ExportServer::exportCapturesRequestSend);
        QSignalSpy completed(relay(), &ExportServer::currentExportCompleted);

        QVERIFY(relay()->startExport(&item, EXPORT_JPEG));
        QCOMPARE(status->numJobsTotal(), 8);
        QCOMPARE(status->numJobsLeft(), 8);
        QVERIFY(status->exportActive());
        const auto sentJobs = sent.at(0).at(0).value<std::vector<tessel::ExportJob>>();
        QCOMPARE(sentJobs.size(), std::size_t{2});
        QCOMPARE(sentJobs[0].format, EXPORT_JPEG);
        QCOMPARE(sentJobs[1].format, EXPORT_JPEG);
        QCOMPARE(f_.linesWith(QStringLiteral("[export:chosen]"))
                     .filter(QStringLiteral("Starting export, jobs = 8"))
                     .size(),
                 1);
        QCOMPARE(f_.linesWith(QStringLiteral("[exportFormat:jpeg] starting")).size(), 8);

        QVERIFY(waitForCompletion(completed));
        QCOMPARE(completed.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(status->numJobsTotal(), 0);
        QVERIFY(!status->exportActive());
        QCOMPARE(vela::test::RecordingFixture::filesIn(f_.exportRoot_.path() + QStringLiteral("/copies/1_4"))
                     .size(),
                 take_->capture()->minFrameCount());
    }

    // An answer with no entries left ends the export there: no further poll.
    void progressWithNothingLeftEndsAtOnce() {
        QSignalSpy completed(relay(), &ExportServer::currentExportCompleted);
        QSignalSpy polled(relay(), &ExportServer::exportProgressRequestSend);
        relay()->exportProgressReplyRecv(tessel::ExportProgressInfo{}, {});
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
        // Longer than the poll period: no progress poll may follow.
        QTest::qWait(800);
        QCOMPARE(polled.count(), 0);
    }

    // A server with nothing to do for the item still gets the empty job list (which puts nothing on the
    // wire), is polled once and is done.
    void noJobsStillSendsPollsOnceAndCompletes() {
        ChosenJobsItem item({}, f_.exportRoot_.path());
        QSignalSpy sent(relay(), &ExportServer::exportCapturesRequestSend);
        QSignalSpy completed(relay(), &ExportServer::currentExportCompleted);
        const std::size_t exportsBefore = f_.rig_->requestsOf(EXPORT_IMAGES).size();
        const std::size_t pollsBefore = f_.rig_->requestsOf(GET_EXPORT_PROGRESS).size();
        QVERIFY(relay()->startExport(&item, EXPORT_RAW));
        QCOMPARE(sent.count(), 1);
        QVERIFY(sent.at(0).at(0).value<std::vector<tessel::ExportJob>>().empty());
        QCOMPARE(relay()->exportStatus()->numJobsTotal(), 0);
        QVERIFY(waitForCompletion(completed));
        QCOMPARE(f_.rig_->requestsOf(EXPORT_IMAGES).size(), exportsBefore);
        QCOMPARE(f_.rig_->requestsOf(GET_EXPORT_PROGRESS).size(), pollsBefore + 1);
        // Longer than the poll period: no second completion and no poll follow.
        QTest::qWait(800);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(f_.rig_->requestsOf(GET_EXPORT_PROGRESS).size(), pollsBefore + 1);
    }

    // Paths go a request's worth at a time and each answer is logged.
    void thirtyPathsGoAsTwentyFourAndSix() {
        const QString home = QString::fromStdString(f_.rig_->capture().home().string());
        QStringList paths;
        for (int i = 0; i < 30; ++i) {
            const QString folder = home + QStringLiteral("/olds/%1").arg(i);
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/frames")));
            paths << folder;
        }
        QSignalSpy sent(relay(), &ExportServer::deleteDirectoriesRequestSend);
        const std::size_t before = f_.rig_->requestsOf(DELETE_DIRECTORIES).size();
        QVERIFY(relay()->deleteDirectories(paths));
        QCOMPARE(sent.count(), 2);
        QCOMPARE(sent.at(0).at(0).value<std::vector<tessel::DeletePathRequestInfo>>().size(),
                 std::size_t{24});
        const auto second = sent.at(1).at(0).value<std::vector<tessel::DeletePathRequestInfo>>();
        QCOMPARE(second.size(), std::size_t{6});
        QCOMPARE(tessel::readText(second[5].path), paths[29].toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(f_.linesWith(QStringLiteral("Deleted path ")).size(), 30, 10000);
        QCOMPARE(f_.rig_->requestsOf(DELETE_DIRECTORIES).size(), before + 2);
        QVERIFY(!QDir(paths[29] + QStringLiteral("/frames")).exists());
    }

    // A path too long for the request field would arrive cut, naming another folder: it is refused and only
    // the others are sent.
    void pathTooLongIsRefused() {
        const QString home = QString::fromStdString(f_.rig_->capture().home().string());
        const QString kept = home + QStringLiteral("/olds/kept");
        QVERIFY(QDir().mkpath(kept));
        const QString tooLong = kept + QLatin1Char('/') + QString(300 - kept.size() - 1, QLatin1Char('x'));
        QCOMPARE(tooLong.size(), 300);
        const QString other = home + QStringLiteral("/olds/other");
        QVERIFY(QDir().mkpath(other + QStringLiteral("/frames")));
        QVERIFY(QDir().mkpath(kept + QStringLiteral("/frames")));
        QSignalSpy sent(relay(), &ExportServer::deleteDirectoriesRequestSend);

        QVERIFY(!relay()->deleteDirectories({tooLong, other}));
        QCOMPARE(f_.linesWith(QStringLiteral("Cannot delete path ") + tooLong).size(), 1);
        QCOMPARE(sent.count(), 1);
        const auto requests = sent.at(0).at(0).value<std::vector<tessel::DeletePathRequestInfo>>();
        QCOMPARE(requests.size(), std::size_t{1});
        QCOMPARE(tessel::readText(requests[0].path), other.toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(other + QStringLiteral("/frames")).exists(), 10000);
        QVERIFY(QDir(kept + QStringLiteral("/frames")).exists());
    }

    // The client's own deletes of recorded takes, judged by the server by what the folders hold: a capture's
    // camera folders and a disk's whole recording folder go, and a file no recording wrote keeps the disk's
    // folder whole. Last: it deletes the takes the other cases export.
    void recordedTakesAreDeletedAndForeignFilesKept() {
        vela::RecordTake* gone = f_.recordTake(QStringLiteral("gone"));
        QVERIFY(gone != nullptr);
        QStringList cameraFolders;
        for (const vela::RecordCameraData* data : gone->capture()->cameraDataOnServer(f_.rig_->server())) {
            cameraFolders << data->recordPath();
        }
        QCOMPARE(cameraFolders.size(), 2);
        QVERIFY(!vela::test::RecordingFixture::filesIn(cameraFolders[0]).isEmpty());
        QVERIFY(relay()->deleteCaptureDirectories(gone->capture()->displayName(), cameraFolders));
        for (const QString& folder : cameraFolders) {
            QTRY_COMPARE_WITH_TIMEOUT(f_.linesWith(QStringLiteral("Deleted path ") + folder).size(), 1,
                                      10000);
            QVERIFY(QDir(folder).exists());
            QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        }

        vela::StorageDevice* disk = f_.rig_->disk();
        const QString diskFolder = disk->imageAbsoluteDir();
        const QString foreign = diskFolder + QStringLiteral("/notes.txt");
        QFile notes(foreign);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        const int takeFiles = static_cast<int>(vela::test::RecordingFixture::filesIn(diskFolder).size());
        f_.log_.clearLog(); // the camera folders' lines start with the disk folder's path
        QVERIFY(f_.rig_->server()->storageDeviceList()->deleteAllCamerasTakes(disk));
        QTRY_COMPARE_WITH_TIMEOUT(f_.linesWith(QStringLiteral("Cannot delete path ") + diskFolder).size(), 1,
                                  10000);
        QCOMPARE(vela::test::RecordingFixture::filesIn(diskFolder).size(), takeFiles);

        QVERIFY(QFile::remove(foreign));
        QVERIFY(f_.rig_->server()->storageDeviceList()->deleteAllCamerasTakes(disk));
        QTRY_COMPARE_WITH_TIMEOUT(f_.linesWith(QStringLiteral("Deleted path ") + diskFolder).size(), 1,
                                  10000);
        QVERIFY(QDir(diskFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
};

LUMORA_QTEST_MAIN(ExportRelayTest)
#include "ExportRelayTest.moc"

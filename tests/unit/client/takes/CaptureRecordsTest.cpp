// Export paths, camera data and captures: the path chain, the frame rate of a camera's recording, the
// completion of a capture against the displayed cameras, deletion, export locations, and the export jobs
// a capture gives each server, with the names and lengths it refuses.

#include "TakesTestSupport.h"

#include "app/Registration.h"

#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"

#include "TestEnvironment.h"

#include "tessel/TextField.h"

#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(QList<vela::RecordCameraData::Fields>)

using vela::RecordCameraData;
using vela::RecordCapture;
using vela::StatusSeverityLevel;
using vela::test::cameraFields;
using vela::test::captureWith;
using vela::test::destinationOf;
using vela::test::ProjectStandIn;

// Captures created in a test are owned by project_, so no test deletes them itself.
class CaptureRecordsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::ModelContext> model_;
    // Recreated before every test; its path is the parent of every capture path, and it counts the
    // saves and removals captures request.
    std::unique_ptr<ProjectStandIn> project_;

    // Every object under test is built against this one context, which lives only as long as
    // model_.
    const vela::ApplicationContext& context() const { return model_->context(); }

private slots:
    // Runs once before all tests: servers are kept off the network and the meta types must
    // register, or the whole run stops here.
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerMetaTypes());
    }

    // Runs before each test function and each data row, so no state carries over between rows.
    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        project_ = std::make_unique<ProjectStandIn>(QStringLiteral("/exports"), QStringLiteral("ProjA"));
    }

    // The project goes first, so the captures it owns are destroyed while the context they were
    // built with still exists.
    void cleanup() {
        project_.reset();
        model_.reset();
    }

    // Rows cover a root with a trailing slash, empty segments and a Windows-style root.
    void exportPathsJoinTheirSegments_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("capture");
        QTest::addColumn<QString>("absolute");
        QTest::addColumn<QString>("relative");
        // The trailing slash is not doubled, and an empty capture segment adds nothing, so
        // "/exports/" + "ProjA" + "" gives "/exports/ProjA".
        QTest::newRow("root ending in a slash") << "/exports/"
                                                << "ProjA"
                                                << ""
                                                << "/exports/ProjA"
                                                << "ProjA";
        // With both segments empty the absolute path is the root itself and the relative path is
        // empty.
        QTest::newRow("empty project name") << "/exports"
                                            << ""
                                            << ""
                                            << "/exports"
                                            << "";
        // Backslashes in the root come out as forward slashes in the absolute path, while
        // rootPath() still returns the root exactly as given.
        QTest::newRow("backslashes and a calibration") << "D:\\exports"
                                                       << "ProjA"
                                                       << "calibrations/cal1"
                                                       << "D:/exports/ProjA/calibrations/cal1"
                                                       << "ProjA/calibrations/cal1";
    }
    void exportPathsJoinTheirSegments() {
        QFETCH(QString, root);
        QFETCH(QString, project);
        QFETCH(QString, capture);
        QFETCH(QString, absolute);
        QFETCH(QString, relative);
        // Each segment holds a pointer to its parent, so the chain is root, then project, then
        // capture.
        vela::RootExportPath rootPath(root);
        vela::SubExportPath projectPath(&rootPath, project);
        vela::SubExportPath capturePath(&projectPath, capture);
        QCOMPARE(capturePath.absolutePath(), absolute);
        QCOMPARE(capturePath.relativePath(), relative);
        // The root is handed back unchanged, even when the absolute path has normalised its
        // separators.
        QCOMPARE(capturePath.rootPath(), root);
    }

    // Nothing is cached: a new export location or project name shows at once below it.
    void exportPathsFollowTheirParents() {
        vela::RootExportPath root(QStringLiteral("/a"));
        vela::SubExportPath project(&root, QStringLiteral("P"));
        vela::SubExportPath capture(&project, QStringLiteral("c"));
        // Both parents change after the capture path was built; the capture path is not touched.
        root.setPath(QStringLiteral("/b"));
        project.setSegment(QStringLiteral("Q"));
        QCOMPARE(capture.absolutePath(), QStringLiteral("/b/Q/c"));
        QCOMPARE(capture.relativePath(), QStringLiteral("Q/c"));
    }

    // The interval is in microseconds, so the rate is one million divided by it, rounded up when
    // the remainder is at least half the interval taken by integer division.
    void frameRateIsTheRoundedInverseOfTheInterval_data() {
        QTest::addColumn<quint64>("intervalUs");
        QTest::addColumn<int>("rate");
        // A zero interval gives 0 rather than a division.
        QTest::newRow("no interval") << quint64{0} << 0;
        // 1000000 / 3 = 333333 remainder 1, and 3 / 2 = 1, so the remainder is not below half and
        // the rate rounds up to 333334.
        QTest::newRow("remainder 1 of 3 is not below 1") << quint64{3} << 333334;
        // 1000000 / 7 = 142857 remainder 1, and 7 / 2 = 3, so it stays at 142857.
        QTest::newRow("remainder 1 of 7 is below 3") << quint64{7} << 142857;
        // 1000000 / 33333 = 30 remainder 10, far below 16666, so 30.
        QTest::newRow("30 fps") << quint64{33333} << 30;
        QTest::newRow("exact") << quint64{40000} << 25;
        // 1000000 / 400000 = 2 remainder 200000, exactly half, so it rounds up to 3.
        QTest::newRow("half rounds up") << quint64{400000} << 3;
        // 1000000 / 3000000 = 0 remainder 1000000, below 1500000, so an interval over a second
        // gives 0.
        QTest::newRow("slower than 1 fps") << quint64{3000000} << 0;
    }
    void frameRateIsTheRoundedInverseOfTheInterval() {
        QFETCH(quint64, intervalUs);
        QFETCH(int, rate);
        QCOMPARE(RecordCameraData::frameRateFromInterval(intervalUs), rate);
    }

    // The entry of a camera of a server object: identity always, the recording only when it succeeded.
    void cameraDataComesFromTheCamerasLastRecording() {
        auto server = model_->makeServer();
        // Serial 1234 is reported as "00001234", padded to eight digits.
        auto* camera = new vela::Camera(context(), 1234, server.get());
        server->addCamera(camera);
        camera->info()->setDisplayName(QStringLiteral("left"));
        // The recording directory is copied into the fixed char array of the last-recording info.
        GeneralUtility::CopyStringToCharArray("/data/rec/00001234", camera->lastRecordingInfo()->directory);
        tessel::RecordingMetadata& result = camera->lastRecordingInfo()->result;
        result.countFrames = 100;
        result.badFrames = 2;
        // An average delta of 3 microseconds gives the 333334 rate traced in the frame-rate table.
        result.averageTimestampDelta = 3;
        result.recordingExtension = tessel::EXTENSION_H265;

        // The boolean marks the recording as successful, so the recording fields are copied.
        std::unique_ptr<RecordCameraData> ok(RecordCameraData::fromCamera(context(), camera, true, nullptr));
        QCOMPARE(ok->cameraSerialNumber(), QStringLiteral("00001234"));
        QCOMPARE(ok->cameraDisplayName(), QStringLiteral("left"));
        QCOMPARE(ok->serverAddress(), QStringLiteral("127.0.0.2"));
        QCOMPARE(ok->serverPort(), 1);
        // The camera has no storage device set, so the name comes back empty.
        QCOMPARE(ok->storageDeviceName(), QString());
        QCOMPARE(ok->recordPath(), QStringLiteral("/data/rec/00001234"));
        QCOMPARE(ok->recordingFileExtension(), QStringLiteral("h265"));
        QCOMPARE(ok->totalFrames(), 100);
        QCOMPARE(ok->badFrames(), 2);
        QCOMPARE(ok->frameRate(), 333334);
        // A successful recording with 2 bad frames is reported as a warning, not as acceptable.
        QCOMPARE(ok->status(), StatusSeverityLevel::StatusWarning);

        // The same camera with the failure flag keeps its identity but drops every recording
        // field.
        std::unique_ptr<RecordCameraData> failed(
            RecordCameraData::fromCamera(context(), camera, false, nullptr));
        QCOMPARE(failed->cameraDisplayName(), QStringLiteral("left"));
        QCOMPARE(failed->recordPath(), QString());
        QCOMPARE(failed->recordingFileExtension(), QString());
        QCOMPARE(failed->totalFrames(), 0);
        QCOMPARE(failed->frameRate(), 0);
        // A failed recording is reported as an error.
        QCOMPARE(failed->status(), StatusSeverityLevel::StatusError);
    }

    void cameraDataChecksAndNames() {
        // Entries from this helper have no bad frames and no display name unless given, so the
        // status is acceptable.
        auto fields = cameraFields("00000007", "127.0.0.3", 100);
        RecordCameraData data(context(), fields, nullptr);
        QCOMPARE(data.status(), StatusSeverityLevel::StatusAcceptable);
        QCOMPARE(data.exportName(), QStringLiteral("00000007"));
        // The range is half-open, 0 to the frame count, which is why 99 is valid and 100 is not.
        QVERIFY(data.frameRange() == std::make_pair(0u, 100u));
        QVERIFY(!data.isValidFrameId(-1));
        QVERIFY(data.isValidFrameId(0));
        QVERIFY(data.isValidFrameId(99));
        QVERIFY(!data.isValidFrameId(100));

        // Only "raw" counts as uncompressed among the three known extensions.
        QVERIFY(!data.isCompressedRecording("raw"));
        QVERIFY(data.isCompressedRecording("h264"));
        QVERIFY(data.isCompressedRecording("h265"));
        // Clears earlier log output so only the line from the unknown extension is counted.
        model_->takeLines();
        // An unknown extension is treated as compressed and logs one error tagged with the
        // camera's serial.
        QVERIFY(data.isCompressedRecording("avi"));
        const QStringList lines = model_->takeLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("error [cameraData:00000007] Error trying to verify if recording is "
                                     "compressed. "),
                 qPrintable(lines[0]));

        // With a display name set, the export name uses it instead of the serial.
        fields.cameraDisplayName = QStringLiteral("left");
        QCOMPARE(RecordCameraData(context(), fields, nullptr).exportName(), QStringLiteral("left"));
    }

    // The project-file object round-trips, and a missing or mistyped key gives its default.
    void cameraDataJson() {
        // The fourth argument marks the entry as successful and the fifth gives its display name.
        auto fields = cameraFields("00000007", "127.0.0.3", 100, true, "left");
        fields.storageDeviceName = QStringLiteral("/dev/sdb1");
        fields.badFrames = 3;
        fields.serverPort = 7000;
        const QJsonObject object = RecordCameraData(context(), fields, nullptr).toJson();
        // The project-file keys differ from the accessor names: recordPath is "subDirectory" and
        // storageDeviceName is "storageDevice".
        QCOMPARE(object.value("subDirectory").toString(), fields.recordPath);
        QCOMPARE(object.value("storageDevice").toString(), fields.storageDeviceName);
        QCOMPARE(object.value("numTotalFrames").toInt(), 100);
        std::unique_ptr<RecordCameraData> read(RecordCameraData::fromJson(context(), object, nullptr));
        // Every field, including the overridden port and bad frames, survives a write and a read.
        QVERIFY(read->fields() == fields);

        // The port is a string and the frame count a boolean, so neither is read; success is
        // absent altogether.
        std::unique_ptr<RecordCameraData> defaults(RecordCameraData::fromJson(
            context(), QJsonObject{{"serverPort", "7000"}, {"numTotalFrames", true}}, nullptr));
        // A port that is not read falls back to 6666.
        QCOMPARE(defaults->serverPort(), 6666);
        QCOMPARE(defaults->totalFrames(), 0);
        QCOMPARE(defaults->success(), false);
    }

    void displayNameFallsBackToTheTimestamp() {
        // An empty name leaves the display name to come from the timestamp.
        auto* capture = new RecordCapture(context(), QString(), RecordCapture::PERFORMANCE_CAPTURE,
                                          &project_->path, project_.get());
        QSignalSpy displayName(capture, &vela::Exportable::displayNameChanged);
        // Setting the timestamp changes the display name, so the signal fires exactly once.
        capture->setTimestampToNow();
        QCOMPARE(displayName.count(), 1);
        QCOMPARE(capture->displayName(), capture->timestampRecord());
        // Six underscores separate the seven fields of the format below, from year to
        // milliseconds.
        QCOMPARE(capture->timestampRecord().count('_'), 6);
        QCOMPARE(capture->timestampRecordDate().toString("yyyy_MM_dd_HH_mm_ss_zzz"),
                 capture->timestampRecord());

        // A capture given a name shows that name and not its timestamp.
        auto* named = new RecordCapture(context(), QStringLiteral("take1"),
                                        RecordCapture::PERFORMANCE_CAPTURE, &project_->path, project_.get());
        QCOMPARE(named->displayName(), QStringLiteral("take1"));
    }

    // Completion against the displayed cameras S, in display order.
    void completionOrdersDropsAndTotals_data() {
        QTest::addColumn<QList<RecordCameraData::Fields>>("entries");
        QTest::addColumn<QStringList>("displayed");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("minFrames");
        QTest::addColumn<int>("badFrames");
        QTest::addColumn<int>("minRate");
        QTest::addColumn<int>("status");

        // Entry a has 100 frames, no bad frames and the helper's default rate of 50, which the
        // third row shows alone.
        auto a = cameraFields("A", "127.0.0.3", 100);
        auto b = cameraFields("B", "127.0.0.3", 80);
        b.badFrames = 2;
        b.frameRate = 30;
        // A failed entry with 9 bad frames; the totals never include it.
        auto failed = cameraFields("F", "127.0.0.3", 0, false);
        failed.badFrames = 9;
        // Entries are reordered to B, F, A as displayed; the totals come from B and A only, min
        // frames 80, bad 2, min rate 30, and the failed entry makes the status an error.
        QTest::newRow("display order, failed entry left out of the totals")
            << QList{a, failed, b} << QStringList{"B", "F", "A"} << QStringList{"B", "F", "A"} << 80 << 2
            << 30 << int(StatusSeverityLevel::StatusError);
        // A failed entry that still has its recording folder is kept even though its camera is not
        // displayed.
        auto removed = cameraFields("R", "127.0.0.3", 0, false); // awaiting recovery
        auto empty = cameraFields("E", "127.0.0.3", 0, false);
        empty.recordPath.clear();
        // Displayed entries come first, then undisplayed ones kept in their original order, so R
        // stays ahead of B.
        QTest::newRow("removed camera's entries kept after the displayed ones")
            << QList{removed, a, b} << QStringList{"A"} << QStringList{"A", "R", "B"} << 80 << 2 << 30
            << int(StatusSeverityLevel::StatusError);
        // An undisplayed failed entry with no folder is dropped, leaving only a, so the totals are
        // 100, 0 and 50.
        QTest::newRow("undisplayed entry without a folder dropped")
            << QList{a, empty} << QStringList{"A"} << QStringList{"A"} << 100 << 0 << 50
            << int(StatusSeverityLevel::StatusAcceptable);
        // The only entry is dropped and X matches nothing, so the order ends empty with zero
        // totals and an error status.
        QTest::newRow("all dropped") << QList{empty} << QStringList{"X"} << QStringList{} << 0 << 0 << 0
                                     << int(StatusSeverityLevel::StatusError);
        // A displayed failed entry is kept in the order but adds nothing to the totals.
        QTest::newRow("all failed") << QList{failed} << QStringList{"F"} << QStringList{"F"} << 0 << 0 << 0
                                    << int(StatusSeverityLevel::StatusError);
    }
    void completionOrdersDropsAndTotals() {
        QFETCH(QList<RecordCameraData::Fields>, entries);
        QFETCH(QStringList, displayed);
        QFETCH(QStringList, order);
        QFETCH(int, minFrames);
        QFETCH(int, badFrames);
        QFETCH(int, minRate);
        QFETCH(int, status);
        // The helper builds the capture under the project from a list of entry fields.
        auto* capture = captureWith(context(), *project_, "t", RecordCapture::PERFORMANCE_CAPTURE, entries);
        QSignalSpy completed(capture, &RecordCapture::captureCompleted);
        QVERIFY(capture->checkCompleted(displayed));
        QStringList serials;
        for (const RecordCameraData* data : capture->cameraData()) {
            serials << data->cameraSerialNumber();
        }
        QCOMPARE(serials, order);
        QCOMPARE(capture->minFrameCount(), minFrames);
        QCOMPARE(capture->badFrameCount(), badFrames);
        QCOMPARE(capture->minFrameRate(), minRate);
        QCOMPARE(int(capture->overallStatus()), status);
        // Completing emits the completion signal once and asks the project for one save.
        QCOMPARE(completed.count(), 1);
        QCOMPARE(project_->saves, 1);
    }

    // An entry waiting for its frames takes the counts its server described; it is a success only when a
    // frame was saved, and waits no more either way.
    void recoveryFillsTheWaitingEntry_data() {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("bad");
        QTest::addColumn<bool>("success");
        QTest::newRow("frames saved") << 120 << 3 << true;
        // With every frame bad no frame was saved, so the entry stays a failure.
        QTest::newRow("every frame bad") << 40 << 40 << false;
    }
    void recoveryFillsTheWaitingEntry() {
        QFETCH(int, frames);
        QFETCH(int, bad);
        QFETCH(bool, success);
        // One failed entry that still has a folder leaves the capture incomplete until it is
        // recovered.
        auto* capture = captureWith(context(), *project_, "t", RecordCapture::PERFORMANCE_CAPTURE,
                                    {cameraFields("R", "127.0.0.3", 0, false)});
        QVERIFY(capture->incomplete());
        tessel::RecordingMetadata metadata;
        metadata.countFrames = static_cast<uint32_t>(frames);
        metadata.badFrames = static_cast<uint32_t>(bad);
        metadata.averageTimestampDelta = 20000;
        metadata.recordingExtension = tessel::EXTENSION_RAW;
        // The server address and port select the waiting entry; the folder and counts replace what
        // it held.
        QVERIFY(capture->recoverCameraData("127.0.0.3", 1, "/data/rec/R", metadata));
        const RecordCameraData* entry = capture->cameraDataAt(0);
        QCOMPARE(entry->success(), success);
        QCOMPARE(entry->recordPath(), QStringLiteral("/data/rec/R"));
        QCOMPARE(entry->totalFrames(), frames);
        QCOMPARE(entry->badFrames(), bad);
        QVERIFY(!entry->awaitsRecovery());
        QVERIFY(!capture->incomplete());
        // Nothing waits any more, so a second recovery with the same data finds no entry and
        // returns false.
        QVERIFY(!capture->recoverCameraData("127.0.0.3", 1, "/data/rec/R", metadata));
    }

    // An empty capture asks its project to remove it, after the call has returned.
    void anEmptyCaptureAsksToBeRemoved() {
        // A capture with no entries at all.
        auto* capture = new RecordCapture(context(), QStringLiteral("t"), RecordCapture::PERFORMANCE_CAPTURE,
                                          &project_->path, project_.get());
        // Clears earlier log output so only the removal notice is compared.
        model_->takeLines();
        QVERIFY(!capture->checkCompleted({"A"}));
        // The removal is not requested during the call itself.
        QVERIFY(project_->removals.isEmpty());
        // QTRY_COMPARE runs the event loop until the project has received the removal request for
        // this capture.
        QTRY_COMPARE(project_->removals, QList<RecordCapture*>{capture});
        // A capture that asks to be removed asks for no save.
        QCOMPARE(project_->saves, 0);
        QCOMPARE(model_->takeLines(),
                 QStringList{"info [capture:t] Capture contains no valid data, remove from project."});
    }

    void deletionIsFinal() {
        auto* capture = captureWith(context(), *project_, "t", RecordCapture::PERFORMANCE_CAPTURE,
                                    {cameraFields("A", "127.0.0.3", 10)});
        QSignalSpy deleted(capture, &RecordCapture::deletedChanged);
        // The second call changes nothing, so the signal counts one.
        capture->markDeleted();
        capture->markDeleted();
        QCOMPARE(deleted.count(), 1);
        // A deleted capture reports its status as not available, whatever its entries hold.
        QCOMPARE(capture->overallStatus(), StatusSeverityLevel::StatusNotAvailable);
        QCOMPARE(capture->toJson().value("deleted").toBool(), true);
    }

    void capturesAtOrBeforeTheLastDiskClearAreDeleted_data() {
        QTest::addColumn<QDateTime>("lastDiskClear");
        QTest::addColumn<bool>("deleted");
        // The same instant as the timestamp string in the object below.
        const QDateTime recorded(QDate(2024, 5, 17), QTime(10, 30, 0, 250));
        // A clear at the exact recording millisecond counts as at or before, so the capture is
        // deleted.
        QTest::newRow("cleared at the same millisecond") << recorded << true;
        QTest::newRow("cleared a millisecond before") << recorded.addMSecs(-1) << false;
        // An invalid date means no clear, so nothing is deleted.
        QTest::newRow("never cleared") << QDateTime() << false;
    }
    void capturesAtOrBeforeTheLastDiskClearAreDeleted() {
        QFETCH(QDateTime, lastDiskClear);
        QFETCH(bool, deleted);
        // The timestamp uses the underscore format that timestampRecordDate round-trips, and
        // aliasName is read into the alias.
        const QJsonObject object{{"timestampRecord", "2024_05_17_10_30_00_250"}, {"aliasName", "bg"}};
        auto* capture = RecordCapture::fromJson(context(), object, RecordCapture::BACKGROUND_CAPTURE,
                                                lastDiskClear, &project_->path, project_.get());
        QCOMPARE(capture->deleted(), deleted);
        QCOMPARE(capture->aliasName(), QStringLiteral("bg"));
        // The kind passed to fromJson decides the letter, B for background.
        QCOMPARE(capture->captureType().letter(), QLatin1Char('B'));
    }

    void captureJsonRoundTrips() {
        auto* capture = captureWith(context(), *project_, "t", RecordCapture::PERFORMANCE_CAPTURE,
                                    {cameraFields("B", "127.0.0.3", 80), cameraFields("A", "127.0.0.4", 90)});
        // Completing with both cameras displayed reorders the entries to A, B before they are
        // written.
        QVERIFY(capture->checkCompleted({"A", "B"}));
        // Records the capture's export location so the object carries one location to compare.
        capture->addExportLocation();
        const QJsonObject object = capture->toJson();
        auto* read = RecordCapture::fromJson(context(), object, RecordCapture::PERFORMANCE_CAPTURE,
                                             QDateTime(), &project_->path, project_.get());
        // Writing the read capture gives back exactly the object it was read from.
        QCOMPARE(read->toJson(), object);
        QCOMPARE(read->numCameras(), 2);
        QCOMPARE(read->minFrameCount(), 80);

        // Applying the same object again changes no list.
        QSignalSpy cameraData(read, &RecordCapture::recordCameraDataChanged);
        QSignalSpy locations(read, &RecordCapture::exportLocationsChagned);
        // Re-reading leaves the camera entries untouched, while the location signal still fires
        // once and the list stays at one entry.
        read->readJson(object);
        QCOMPARE(cameraData.count(), 0);
        QCOMPARE(locations.count(), 1);
        QCOMPARE(read->exportLocations().size(), 1);
    }

    void anExportLocationIsRecordedOnce() {
        auto* capture =
            new RecordCapture(context(), QStringLiteral("take1"), RecordCapture::PERFORMANCE_CAPTURE,
                              &project_->path, project_.get());
        QSignalSpy changed(capture, &RecordCapture::exportLocationsChagned);
        // The location recorded is the capture's export path with "capture" appended; the repeated
        // call adds nothing and emits nothing.
        capture->addExportLocation();
        capture->addExportLocation();
        QCOMPARE(capture->exportLocations(), QStringList{"/exports/ProjA/take1/capture"});
        QCOMPARE(changed.count(), 1);
    }

    // The job records for each server, field by field: the export location as root, one entry per camera
    // recorded there with its recording as source, the folder below the location as destination (camera
    // display name, else serial) and one range over every frame. A server holding none of the cameras gets
    // a job with a root and no entries.
    void exportJobsPerServer() {
        auto* capture = captureWith(context(), *project_, "take1", RecordCapture::PERFORMANCE_CAPTURE,
                                    {cameraFields("00000001", "127.0.0.3", 100, true, "left"),
                                     cameraFields("00000002", "127.0.0.4", 90),
                                     cameraFields("00000003", "127.0.0.3", 80, true, "right")});
        auto first = vela::test::serverAt(*model_, "127.0.0.3");
        auto second = vela::test::serverAt(*model_, "127.0.0.4");
        // A server that holds none of the capture's cameras.
        auto idle = vela::test::serverAt(*model_, "127.0.0.5");

        struct Expected {
            QString source, destination;
            uint32_t frames;
        };
        // Every server gets exactly one raw job rooted at the project root, whose entries follow
        // the capture's own order for that server's cameras.
        const auto check = [&](vela::Server* server, const QList<Expected>& expected) {
            const auto jobs = capture->exportJobsForServer(server);
            QCOMPARE(jobs.size(), std::size_t{1});
            const tessel::ExportJob& job = jobs[0];
            // The job root is the export location "/exports", while each destination is relative
            // to it.
            QCOMPARE(QString::fromStdString(tessel::readText(job.exportPath)), QStringLiteral("/exports"));
            QCOMPARE(int(job.format), int(EXPORT_RAW));
            QCOMPARE(int(job.entries.size()), expected.size());
            for (int i = 0; i < expected.size(); ++i) {
                const ExportJobEntry& entry = job.entries[i];
                QCOMPARE(QString::fromStdString(tessel::readText(entry.paths.source)), expected[i].source);
                QCOMPARE(destinationOf(entry), expected[i].destination);
                // One range per entry, from frame 0 over the whole recording.
                QCOMPARE(entry.ranges.size(), std::size_t{1});
                QCOMPARE(entry.ranges[0].startFrame, 0u);
                QCOMPARE(entry.ranges[0].frameCount, expected[i].frames);
            }
        };
        check(first.get(), {{"/data/rec/00000001", "ProjA/take1/capture/left", 100},
                            {"/data/rec/00000003", "ProjA/take1/capture/right", 80}});
        check(second.get(), {{"/data/rec/00000002", "ProjA/take1/capture/00000002", 90}});
        // The idle server still gets a job, with no entries.
        check(idle.get(), {});
    }

    void kindsChooseFoldersAndLetters_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("absolute");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("letter");
        // Performance and background captures sit directly under the project folder and differ
        // only in the subfolder name and letter.
        QTest::newRow("performance") << int(RecordCapture::PERFORMANCE_CAPTURE) << "/exports/ProjA/x"
                                     << "ProjA/x/capture/cam"
                                     << "P";
        QTest::newRow("background") << int(RecordCapture::BACKGROUND_CAPTURE) << "/exports/ProjA/x"
                                    << "ProjA/x/background/cam"
                                    << "B";
        // Calibration captures sit under a "calibrations" folder in the project.
        QTest::newRow("calibration") << int(RecordCapture::CALIBRATION_CAPTURE)
                                     << "/exports/ProjA/calibrations/x"
                                     << "ProjA/calibrations/x/capture/cam"
                                     << "C";
        // A kind outside the three named values is handled as a calibration.
        QTest::newRow("any other value is a calibration") << 7 << "/exports/ProjA/calibrations/x"
                                                          << "ProjA/calibrations/x/capture/cam"
                                                          << "C";
    }
    void kindsChooseFoldersAndLetters() {
        QFETCH(int, kind);
        QFETCH(QString, absolute);
        QFETCH(QString, destination);
        QFETCH(QString, letter);
        // The helper takes the kind as a plain int, which is how the out-of-range 7 reaches the
        // capture.
        auto* capture =
            captureWith(context(), *project_, "x", kind, {cameraFields("1", "127.0.0.3", 5, true, "cam")});
        auto server = vela::test::serverAt(*model_, "127.0.0.3");
        QCOMPARE(capture->exportAbsolutePath(), absolute);
        const auto jobs = capture->exportJobsForServer(server.get());
        QCOMPARE(jobs.size(), std::size_t{1});
        QCOMPARE(destinationOf(jobs[0].entries[0]), destination);
        QCOMPARE(QString(capture->captureType().letter()), letter);
    }

    // Names that would move the files out of the export location, and paths longer than their record
    // field, refuse the whole capture: no job for any server, one error line, nothing recorded at the end.
    void unsafeNamesAndLongPathsAreRefused_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("projectName");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("cameraName");
        QTest::addColumn<QString>("refusal");
        // 254 characters but 262 bytes of UTF-8 with the folders above it.
        const QString longName = QString(230, QLatin1Char('n')) + QString(8, QChar(0x00e9));
        QTest::newRow("alias going up") << "/exports"
                                        << "ProjA"
                                        << ".."
                                        << "cam"
                                        << "the name \"..\"";
        QTest::newRow("project name going up") << "/exports"
                                               << "../up"
                                               << "t"
                                               << "cam"
                                               << "the name \"../up\"";
        QTest::newRow("camera name with a separator") << "/exports"
                                                      << "ProjA"
                                                      << "t"
                                                      << "a/b"
                                                      << "the name \"a/b\"";
        QTest::newRow("camera name with a backslash") << "/exports"
                                                      << "ProjA"
                                                      << "t"
                                                      << "a\\b"
                                                      << "the name \"a\\b\"";
        QTest::newRow("alias with a control character") << "/exports"
                                                        << "ProjA"
                                                        << "t\x01"
                                                        << "cam"
                                                        << "control character";
        // One slash and 299 characters make a 300-character root.
        QTest::newRow("300-character export location") << "/" + QString(299, QLatin1Char('r')) << "ProjA"
                                                       << "t"
                                                       << "cam"
                                                       << "export location";
        // The characters fit but the UTF-8 byte count of the destination passes 255.
        QTest::newRow("destination over 255 bytes") << "/exports"
                                                    << "ProjA"
                                                    << "t" << longName << "longer than 255 bytes";
    }
    void unsafeNamesAndLongPathsAreRefused() {
        QFETCH(QString, root);
        QFETCH(QString, projectName);
        QFETCH(QString, alias);
        QFETCH(QString, cameraName);
        QFETCH(QString, refusal);
        // A local project, so each row can set its own root and name; the capture it owns goes
        // with it at the end of the function.
        ProjectStandIn project(root, projectName);
        auto* capture = captureWith(context(), project, alias, RecordCapture::PERFORMANCE_CAPTURE,
                                    {cameraFields("1", "127.0.0.3", 5, true, cameraName)});
        auto server = vela::test::serverAt(*model_, "127.0.0.3");
        // Clears earlier log output so only the lines from the two calls below are counted.
        model_->takeLines();
        QVERIFY(capture->exportJobsForServer(server.get()).empty());
        // Finishing an export of a refused capture must not record any location.
        capture->exportFinished(QString());
        QVERIFY(capture->exportLocations().isEmpty());
        const QStringList lines = model_->takeLines();
        // The job request and the finish call together leave two lines, each an error tagged with
        // the capture that names the refusal reason from the row.
        QCOMPARE(lines.size(), 2);
        for (const QString& line : lines) {
            QVERIFY2(line.startsWith("error [capture:") && line.contains("Export refused: ") &&
                         line.contains(refusal),
                     qPrintable(line));
        }
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so the generated moc file is included
// after it.
LUMORA_QTEST_MAIN(CaptureRecordsTest)
#include "CaptureRecordsTest.moc"

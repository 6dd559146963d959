// Takes and notes through real files in a temporary export folder whose path holds blanks and quotes: the
// jobs of a take with and without background, the scene file, the calibration copy, the post-export script
// (a script that writes its arguments to a file), the links to background and calibration, and the refusal
// of a take whose name would leave the export folder.

#include "TakesTestSupport.h"

#include "app/Registration.h"

#include "takes/Notes.h"
#include "takes/RecordCapture.h"
#include "takes/RecordTake.h"

#include "TestEnvironment.h"

#include "tessel/TextField.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using vela::Notes;
using vela::RecordCapture;
using vela::RecordTake;
using vela::test::cameraFields;
using vela::test::captureWith;
using vela::test::destinationOf;
using vela::test::ProjectStandIn;

namespace {

// A file that cannot be opened reads as an empty array, so a missing output compares unequal
// instead of aborting the test.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are made first, because callers place files several folders deep, such as a
// calibration source under a project. The result is true only when every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes the argument count, then each argument on a line of its own, to "args.txt" beside the script.
const char kScript[] = "#!/bin/sh\n"
                       "out=\"$(dirname \"$0\")/args.txt\"\n"
                       "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
                       "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                       "mv \"$out.tmp\" \"$out\"\n";

} // namespace

// The temporary folder, export root and script are set up once for the whole run. The model and
// project are rebuilt before each test and dropped after it, so logs and captures never carry over
// from one test to the next.
class TakesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Holds blanks, an apostrophe and double quotes, so every path built from it checks quoting in
    // file names, log lines and script arguments.
    QString exportRoot_;
    // Lives outside the export root, so cleanup's removal of that root leaves the script in place
    // for later tests.
    QString script_;
    // Rebuilt in init for each test; its takeLines() also drains the log, which tests call to
    // discard earlier lines before the part they check.
    std::unique_ptr<vela::test::ModelContext> model_;
    std::unique_ptr<ProjectStandIn> project_;

    // Only valid between init and cleanup, while model_ exists.
    const vela::ApplicationContext& context() const { return model_->context(); }

    // A take of the project with one camera on 127.0.0.3 and the given totals.
    RecordTake* takeWith(const QString& alias, int minFrameCount, int minFrameRate) {
        // The two nullptr arguments are passed as they stand; the take is built on the project and
        // its path, and its capture is reshaped below.
        auto* take = new RecordTake(context(), project_.get(), &project_->path, nullptr, nullptr, alias);
        // Round-tripping through the capture's own JSON changes only the camera list and the two
        // totals, leaving every other field as the take created it.
        QJsonObject object = take->capture()->toJson();
        object.insert("recordCameraData",
                      QJsonArray{vela::RecordCameraData(
                                     context(), cameraFields("1", "127.0.0.3", 5, true, "cam"), nullptr)
                                     .toJson()});
        object.insert("minFrameCount", minFrameCount);
        object.insert("minFrameRate", minFrameRate);
        take->capture()->readJson(object);
        return take;
    }

    // The arguments the script was last started with; empty when it did not run within the time.
    QStringList scriptArguments() {
        const QString file = QFileInfo(script_).absolutePath() + "/args.txt";
        // The script writes to a temporary name and then renames it, so once args.txt exists its
        // content is complete; the wait gives up after 10 seconds.
        if (!QTest::qWaitFor([&] { return QFile::exists(file); }, 10000)) {
            return {};
        }
        QStringList lines = QString::fromUtf8(readAll(file)).split('\n');
        // Removed after reading, so the next call waits for a fresh run rather than finding this
        // one's output.
        QFile::remove(file);
        // The output ends with a line break, so splitting leaves an empty last element. For
        // example, "2\nA\nP\n" gives ["2","A","P",""], and the empty one is dropped here.
        lines.removeLast(); // after the last line break
        // The first line is the count the shell saw; an argument holding a line break would add
        // lines and fail here. A marker is returned instead of an empty list, so a failing
        // QCOMPARE shows why.
        if (lines.isEmpty() || lines.takeFirst().toInt() != lines.size()) {
            return {QStringLiteral("argument count does not match")};
        }
        return lines;
    }

private slots:
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerMetaTypes());
        QVERIFY(dir_.isValid());
        // The export root is not created here; cleanup deletes it after each test.
        exportRoot_ = dir_.path() + "/my exports/it's \"here\"";
        script_ = dir_.path() + "/post export/write args.sh";
        QVERIFY(writeFile(script_, kScript));
        // The owner execute bit is needed because the script is started by its path through its
        // "#!/bin/sh" line.
        QVERIFY(QFile::setPermissions(script_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        // The project name holds double quotes, which appear verbatim in each folder the tests
        // expect.
        project_ = std::make_unique<ProjectStandIn>(exportRoot_, QStringLiteral("Pro \"A\""));
    }

    void cleanup() {
        project_.reset();
        model_.reset();
        // Clears scene files, copies and folders written by the test, so checks such as "nothing
        // exists at exportRoot_/x" start from an empty root.
        QDir(exportRoot_).removeRecursively();
    }

    // Setting new text stamps the edit time and signals both changes once. Setting the same text
    // again changes neither the text nor the time, as the fixed earlier time shows.
    void notesStampTheirEdits() {
        Notes notes(nullptr);
        QSignalSpy text(&notes, &Notes::noteTextChanged);
        QSignalSpy time(&notes, &Notes::lastEditTimeChanged);
        const QDateTime before = QDateTime::currentDateTime();
        notes.setNoteText(QStringLiteral("good take"));
        QCOMPARE(text.count(), 1);
        QCOMPARE(time.count(), 1);
        QVERIFY(notes.lastEditTime() >= before);

        // A fixed past time makes any fresh stamp detectable as a change.
        const QDateTime earlier(QDate(2020, 1, 2), QTime(3, 4, 5));
        notes.setLastEditTime(earlier);
        notes.setNoteText(QStringLiteral("good take"));
        QCOMPARE(notes.lastEditTime(), earlier);
        QCOMPARE(text.count(), 1);

        Notes read(nullptr);
        read.readJson(notes.toJson());
        QCOMPARE(read.noteText(), QStringLiteral("good take"));
        QCOMPARE(read.lastEditTime(), earlier);
        // An unparsable time reads as an invalid QDateTime, and writing it back gives an empty
        // string.
        read.readJson(QJsonObject{{"noteText", "x"}, {"lastEditTime", "not a time"}});
        QVERIFY(!read.lastEditTime().isValid());
        QCOMPARE(read.toJson().value("lastEditTime").toString(), QString());
    }

    // The end frame is the frame count minus one, floored at zero: 100 frames give 99, 1 gives 0,
    // and 0 also gives 0 rather than -1.
    void sceneFileEndFrame_data() {
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("endFrame");
        QTest::newRow("no frame") << 0 << "EndFrame=\"0\"";
        QTest::newRow("one frame") << 1 << "EndFrame=\"0\"";
        QTest::newRow("100 frames") << 100 << "EndFrame=\"99\"";
    }
    void sceneFileEndFrame() {
        QFETCH(int, frames);
        QFETCH(QString, endFrame);
        RecordTake* take = takeWith(QStringLiteral("take 'one'"), frames, 30);
        QVERIFY(take->writeSceneInfo());
        // The take's folder sits under the project's folder in the export root, with both names
        // used verbatim, quotes included.
        const QByteArray xml = readAll(exportRoot_ + "/Pro \"A\"/take 'one'/sceneinfoconfig.xml");
        QVERIFY2(xml.contains(endFrame.toUtf8()), xml.constData());
    }

    // The whole export's end: both export locations, the scene file as checked in, the script with the take's
    // folder and "P" as two arguments.
    void exportFinishedWritesTheSceneFileAndRunsTheScript() {
        RecordTake* take = takeWith(QStringLiteral("take 'one'"), 100, 30);
        auto* background = captureWith(context(), *project_, "bg", RecordCapture::BACKGROUND_CAPTURE,
                                       {cameraFields("1", "127.0.0.3", 5, true, "cam")});
        take->setBackground(background);
        // Drains earlier log lines so the comparison below sees exactly the two lines the export
        // writes.
        model_->takeLines();
        take->exportFinished(script_);

        const QString folder = exportRoot_ + "/Pro \"A\"/take 'one'";
        QCOMPARE(take->exportAbsolutePath(), folder);
        // The capture goes to the take's "capture" subfolder and the background to its
        // "background" subfolder.
        QCOMPARE(take->capture()->exportLocations(), QStringList{folder + "/capture"});
        QCOMPARE(background->exportLocations(), QStringList{folder + "/background"});
        // The scene file must match the checked-in file byte for byte.
        QFile expected(QFINDTESTDATA("data/sceneinfoconfig.xml"));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        QCOMPARE(readAll(folder + "/sceneinfoconfig.xml"), expected.readAll());
        // A take passes "P"; the next test shows "B" for a background and "C" for a calibration.
        QCOMPARE(scriptArguments(), (QStringList{folder, "P"}));
        QCOMPARE(model_->takeLines(),
                 (QStringList{"info [take:take 'one'] XML written to " + folder + "/sceneinfoconfig.xml",
                              "info [take:take 'one'] Executing " + script_ + " with arguments " + folder +
                                  " P"}));
    }

    void capturesRunTheScriptWithTheirLetter_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("letter");
        // A background exports under the project's folder into "background", while a calibration
        // goes under "calibrations" into "capture".
        QTest::newRow("background") << int(RecordCapture::BACKGROUND_CAPTURE) << "/Pro \"A\"/bg 'x'"
                                    << "/Pro \"A\"/bg 'x'/background"
                                    << "B";
        QTest::newRow("calibration") << int(RecordCapture::CALIBRATION_CAPTURE)
                                     << "/Pro \"A\"/calibrations/bg 'x'"
                                     << "/Pro \"A\"/calibrations/bg 'x'/capture"
                                     << "C";
    }
    void capturesRunTheScriptWithTheirLetter() {
        QFETCH(int, kind);
        QFETCH(QString, folder);
        QFETCH(QString, location);
        QFETCH(QString, letter);
        // No cameras are needed here: only the folder, the letter and the export location are
        // checked.
        auto* capture = captureWith(context(), *project_, "bg 'x'", kind, {});
        capture->exportFinished(script_);
        QCOMPARE(scriptArguments(), (QStringList{exportRoot_ + folder, letter}));
        QCOMPARE(capture->exportLocations(), QStringList{exportRoot_ + location});
    }

    void aScriptThatCannotStartIsLogged() {
        auto* capture = captureWith(context(), *project_, "bg", RecordCapture::BACKGROUND_CAPTURE, {});
        model_->takeLines();
        // The missing path sits directly in the temporary folder, so nothing at that name can be
        // started.
        capture->exportFinished(dir_.path() + "/missing script");
        QCOMPARE(model_->takeLines(),
                 QStringList{"error [capture:bg] Problem executing " + dir_.path() + "/missing script"});
        // The export location is still recorded even though the script could not start.
        QCOMPARE(capture->exportLocations().size(), 1);
    }

    // A calibration never exported copies nothing and says nothing; an exported one is copied once, and a
    // second export of the take warns about the file already there and still rewrites the scene file.
    void calibrationFileIsCopiedOnce() {
        // Ten frames, so the rewritten scene file below must hold EndFrame 9.
        RecordTake* take = takeWith(QStringLiteral("t1"), 10, 25);
        auto* calibration = captureWith(context(), *project_, "cal1", RecordCapture::CALIBRATION_CAPTURE, {});
        // The source file exists before anything is exported, so the first export shows that
        // copying waits on the calibration's own exportFinished, not on the file being present.
        const QString source = exportRoot_ + "/Pro \"A\"/calibrations/cal1/calibration/calibration.xml";
        QVERIFY(writeFile(source, "<calibration/>"));
        take->setCalibration(calibration);
        const QString takeFolder = exportRoot_ + "/Pro \"A\"/t1";
        model_->takeLines();

        // An empty script path; only the scene file line is logged, and no calibration folder
        // appears.
        take->exportFinished(QString());
        QVERIFY(!QFile::exists(takeFolder + "/calibration"));
        QCOMPARE(model_->takeLines(),
                 QStringList{"info [take:t1] XML written to " + takeFolder + "/sceneinfoconfig.xml"});

        calibration->exportFinished(QString());
        take->exportFinished(QString());
        QCOMPARE(readAll(takeFolder + "/calibration/calibration.xml"), QByteArray("<calibration/>"));
        QVERIFY(model_->takeLines().contains("info [take:t1] Calibration XML " + source + " copied to " +
                                             takeFolder + "/calibration"));

        // The scene file is overwritten with junk, so the check below proves the next export
        // rewrites it even though the calibration copy now fails with a warning.
        QVERIFY(writeFile(takeFolder + "/sceneinfoconfig.xml", "stale"));
        take->exportFinished(QString());
        QVERIFY(readAll(takeFolder + "/sceneinfoconfig.xml").contains("EndFrame=\"9\""));
        QVERIFY(model_->takeLines().contains("warning [take:t1] Problem copying calibration XML " + source +
                                             " to " + takeFolder + "/calibration"));
    }

    // Without background one job per server (the capture's); with one, the background's job first, under
    // the take's folder.
    void takeJobsPerServer() {
        RecordTake* take = takeWith(QStringLiteral("t1"), 5, 25);
        auto server = vela::test::serverAt(*model_, "127.0.0.3");
        auto other = vela::test::serverAt(*model_, "127.0.0.4");
        for (vela::Server* s : {server.get(), other.get()}) {
            QCOMPARE(take->exportJobsForServer(s).size(), std::size_t{1});
        }

        auto* background = captureWith(context(), *project_, "bg", RecordCapture::BACKGROUND_CAPTURE,
                                       {cameraFields("9", "127.0.0.3", 7, true, "cam")});
        take->setBackground(background);
        const auto jobs = take->exportJobsForServer(server.get());
        QCOMPARE(jobs.size(), std::size_t{2});
        // The destination is relative to the export root: project, take, the "background"
        // subfolder, then the camera name. The background's job comes before the capture's.
        QCOMPARE(destinationOf(jobs[0].entries[0]), QStringLiteral("Pro \"A\"/t1/background/cam"));
        // The background camera was given 7, and that value shows up as the job's frame count.
        QCOMPARE(jobs[0].entries[0].ranges[0].frameCount, 7u);
        QCOMPARE(destinationOf(jobs[1].entries[0]), QStringLiteral("Pro \"A\"/t1/capture/cam"));
        for (const auto& job : jobs) {
            // Each job's export path reads back, through tessel::readText, as the export root
            // itself.
            QCOMPARE(QString::fromStdString(tessel::readText(job.exportPath)), exportRoot_);
        }
    }

    // A take named to climb out of its project folder gets no job on any server and writes nothing anywhere
    // when its export ends.
    void aTakeNamedToLeaveItsFolderIsRefused() {
        // The name holds a path separator, which the refusal message below names as the reason.
        RecordTake* take = takeWith(QStringLiteral("../x"), 5, 25);
        auto server = vela::test::serverAt(*model_, "127.0.0.3");
        model_->takeLines();
        QVERIFY(take->exportJobsForServer(server.get()).empty());
        take->exportFinished(script_);
        // Under the project folder, "../x" would resolve to exportRoot_/x, so this checks that
        // nothing escaped there.
        QVERIFY(!QFile::exists(exportRoot_ + "/x"));
        QVERIFY(take->capture()->exportLocations().isEmpty());
        const QString refusal =
            "error [take:../x] Export refused: the name \"../x\" cannot be a folder name, it holds a path "
            "separator";
        // The refusal is logged twice, once when jobs are asked for and once when the export
        // finishes.
        QCOMPARE(model_->takeLines(), (QStringList{refusal, refusal}));
        // A refused export must not run the script: a moment for it to start.
        QTest::qWait(200);
        // args.txt was deleted by the last scriptArguments call, so if it exists now, this export
        // started the script.
        QVERIFY(!QFile::exists(QFileInfo(script_).absolutePath() + "/args.txt"));
    }

    void linksAndTheirIds() {
        auto* background = captureWith(context(), *project_, "bg", RecordCapture::BACKGROUND_CAPTURE, {});
        auto* calibration = captureWith(context(), *project_, "cal", RecordCapture::CALIBRATION_CAPTURE, {});
        // The record timestamps are the ids the take writes for its links.
        background->readJson(
            QJsonObject{{"aliasName", "bg"}, {"timestampRecord", "2024_01_01_00_00_00_001"}});
        calibration->readJson(
            QJsonObject{{"aliasName", "cal"}, {"timestampRecord", "2024_01_01_00_00_00_002"}});
        RecordTake* take = takeWith(QStringLiteral("t1"), 5, 25);
        QSignalSpy backgroundChanged(take, &RecordTake::backgroundCaptureChanged);
        take->setBackground(background);
        // Setting the same background a second time emits no further change signal.
        take->setBackground(background);
        QCOMPARE(backgroundChanged.count(), 1);
        take->setCalibration(calibration);
        take->notes()->setNoteText(QStringLiteral("note"));

        QJsonObject object = take->toJson();
        QCOMPARE(object.value("backgroundCaptureId").toString(), QStringLiteral("2024_01_01_00_00_00_001"));
        QCOMPARE(object.value("calibrationCaptureId").toString(), QStringLiteral("2024_01_01_00_00_00_002"));

        // Read back among the project's captures; an id that matches none links none.
        object.insert("backgroundCaptureId", "2024_01_01_00_00_00_009");
        // The ids are resolved only against the given background and calibration lists; a null
        // clear time is passed.
        RecordTake* read = RecordTake::fromJson(context(), object, QDateTime(), project_.get(),
                                                &project_->path, {background}, {calibration});
        QCOMPARE(read->background(), nullptr);
        QCOMPARE(read->calibration(), calibration);
        QCOMPARE(read->notes()->noteText(), QStringLiteral("note"));
        QCOMPARE(read->displayName(), QStringLiteral("t1"));

        // A destroyed calibration reads as none and its id is no longer written.
        delete calibration;
        // The link follows the object's lifetime, so after deletion both the read take and the
        // original drop the calibration and stop writing its id.
        QCOMPARE(read->calibration(), nullptr);
        QVERIFY(!read->toJson().contains("calibrationCaptureId"));
        QVERIFY(!take->toJson().contains("calibrationCaptureId"));
    }

    void aTakeRecordedBeforeTheLastDiskClearIsDeleted() {
        RecordTake* take = takeWith(QStringLiteral("t1"), 5, 25);
        QJsonObject object = take->toJson();
        QJsonObject capture = object.value("recordCapture").toObject();
        // The timestamp equals the clear time below, to the millisecond.
        capture.insert("timestampRecord", "2024_05_17_10_30_00_250");
        object.insert("recordCapture", capture);
        const QDateTime clear(QDate(2024, 5, 17), QTime(10, 30, 0, 250));
        RecordTake* read =
            RecordTake::fromJson(context(), object, clear, project_.get(), &project_->path, {}, {});
        // A capture recorded at the very moment of the clear counts as cleared; moving the clear 1
        // ms earlier leaves it kept.
        QVERIFY(read->capture()->deleted());
        QVERIFY(!RecordTake::fromJson(context(), object, clear.addMSecs(-1), project_.get(), &project_->path,
                                      {}, {})
                     ->capture()
                     ->deleted());
    }
};

LUMORA_QTEST_MAIN(TakesTest)
#include "TakesTest.moc"

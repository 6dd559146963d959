// Projects: the take-name rules, creating takes and captures with unique names, removing captures through
// the queued request a capture sends, the list models, and reading a project object (order of sections,
// links by time stamp, captures marked deleted by the last clearing).

#include "app/Registration.h"

#include "takes/RecordCapture.h"
#include "takes/RecordProject.h"
#include "takes/RecordTake.h"

#include "../servers/ServerTestSupport.h"

#include "ObjectLists.h"
#include "TestEnvironment.h"

#include <QPointer>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

using vela::RecordCapture;
using vela::RecordProject;
using vela::RecordTake;
using vela::test::itemDataAt;

namespace {

// Flushes only the pending deferred deletions, so objects a project disposed of with deleteLater
// are destroyed now; the tests check their QPointer guards only after this call.
void disposeDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds the smallest capture object the reader takes: its displayed name and its record time
// stamp, which also serves as the id a take uses to link a background or calibration.
QJsonObject captureObject(const QString& alias, const QString& timestamp) {
    return QJsonObject{{"aliasName", alias}, {"timestampRecord", timestamp}};
}

} // namespace

class ProjectTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::ModelContext> model_;
    // Export root shared by every project here; a project's export path is this root plus its
    // name, so a project read as "Read" exports to "/exports/Read".
    vela::RootExportPath root_{QStringLiteral("/exports")};
    // Created without a parent, so this pointer alone owns the project and it is destroyed in
    // cleanup.
    std::unique_ptr<RecordProject> project_;

    const vela::ApplicationContext& context() const { return model_->context(); }

private slots:
    void initTestCase() { QVERIFY(vela::registerMetaTypes()); }

    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        // Each test starts from a fresh context and an empty project named "Studio", whose name
        // appears in the logged error lines.
        project_ = std::make_unique<RecordProject>(context(), &root_, QStringLiteral("Studio"), nullptr);
    }

    // Order matters: the project goes first, then captures it scheduled with deleteLater are
    // flushed, and the model context that both were built with is dropped last.
    void cleanup() {
        project_.reset();
        disposeDeferred();
        model_.reset();
    }

    // A trailing lower-case "_take" plus digits is a take number: the first name keeps it and the
    // next one adds one, so "walk_take09" goes to 09 + 1 = "walk_take10". Any other name, even
    // empty, gets "_take1" appended first.
    void takeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("next");
        QTest::newRow("two digits carry") << "walk_take09"
                                          << "walk_take09"
                                          << "walk_take10";
        QTest::newRow("one digit") << "walk_take9"
                                   << "walk_take9"
                                   << "walk_take10";
        QTest::newRow("no number") << "walk"
                                   << "walk_take1"
                                   << "walk_take2";
        QTest::newRow("letter after digits") << "walk_take1x"
                                             << "walk_take1x_take1"
                                             << "walk_take1x_take2";
        QTest::newRow("upper case is no take") << "walk_TAKE3"
                                               << "walk_TAKE3_take1"
                                               << "walk_TAKE3_take2";
        QTest::newRow("bare suffix") << "_take7"
                                     << "_take7"
                                     << "_take8";
        QTest::newRow("empty") << ""
                               << "_take1"
                               << "_take2";
    }

    void takeNames() {
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QString, next);
        QCOMPARE(vela::firstTakeName(name), first);
        QCOMPARE(vela::nextTakeName(name), next);
    }

    // The suggestion follows the last take; a name is refused only when a take is displayed exactly so.
    void takesGetUniqueDisplayedNames() {
        // With no takes yet the suggestion is the bare kind name.
        QCOMPARE(project_->getNextRecordingName(RecordCapture::PERFORMANCE_CAPTURE),
                 QStringLiteral("capture"));
        QSignalSpy changed(project_.get(), &RecordProject::recordTakesChanged);
        // The entered "capture" has no take number, so it is stored as firstTakeName gives it,
        // "capture_take1", and the capture is parented to the project.
        RecordCapture* first = project_->userAddNewTake(QStringLiteral("capture"));
        QVERIFY(first != nullptr);
        QCOMPARE(first->aliasName(), QStringLiteral("capture_take1"));
        QCOMPARE(first->parent(), project_.get());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(project_->getNextRecordingName(RecordCapture::PERFORMANCE_CAPTURE),
                 QStringLiteral("capture_take2"));

        QVERIFY(project_->userAddNewTake(QStringLiteral("capture_take2")) != nullptr);
        // Drains the log so the comparison below sees only the line the refused duplicate writes.
        model_->takeLines();
        // A refused name returns nullptr and adds nothing: the count stays at 2.
        QCOMPARE(project_->userAddNewTake(QStringLiteral("capture_take2")), nullptr);
        QCOMPARE(model_->takeLines(), QStringList("error [project:Studio] Take name capture_take2 already "
                                                  "exists in this project. Take names must be unique."));
        QCOMPARE(project_->takes().size(), 2);

        // "walk" is compared with the stored "walk_take1": both are taken.
        QVERIFY(project_->userAddNewTake(QStringLiteral("walk")) != nullptr);
        QVERIFY(project_->userAddNewTake(QStringLiteral("walk")) != nullptr);
        // No name gives firstTakeName(""), "_take1", and the suggestion then follows this last
        // take: "_take2".
        QCOMPARE(project_->userAddNewTake()->aliasName(), QStringLiteral("_take1"));
        // Five takes: the two capture takes, two from "walk" and the unnamed one.
        QCOMPARE(project_->takes().size(), 5);
        QCOMPARE(project_->getNextRecordingName(RecordCapture::PERFORMANCE_CAPTURE),
                 QStringLiteral("_take2"));
    }

    // The kind travels as an int and is cast back to the enum in the test.
    void capturesGetUniqueDisplayedNames_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("suggestion");
        QTest::addColumn<QString>("duplicateLine");
        QTest::newRow("background")
            << int(RecordCapture::BACKGROUND_CAPTURE) << "background"
            << "error [project:Studio] Background name background_take1 already exists "
               "in this project. Background names must be unique.";
        QTest::newRow("calibration") << int(RecordCapture::CALIBRATION_CAPTURE) << "calibration"
                                     << "error [project:Studio] Calibration name calibration_take1 already "
                                        "exists in this project. Calibration names must be unique.";
    }

    void capturesGetUniqueDisplayedNames() {
        QFETCH(int, kind);
        QFETCH(QString, suggestion);
        QFETCH(QString, duplicateLine);
        const auto type = RecordCapture::RECORD_CAPTURE_TYPE(kind);
        // Sends the name to the add method of the row's kind, so both kinds run the same checks.
        const auto add = [&](const QString& name) {
            return kind == RecordCapture::BACKGROUND_CAPTURE ? project_->userAddNewBackgroundCapture(name)
                                                             : project_->userAddNewCalibrationCapture(name);
        };
        QCOMPARE(project_->getNextRecordingName(type), suggestion);
        RecordCapture* first = add(suggestion);
        QVERIFY(first != nullptr);
        // The capture type letter marks the kind: 'B' for a background, 'C' for a calibration.
        QCOMPARE(first->captureType().letter(), QChar(kind == RecordCapture::BACKGROUND_CAPTURE ? 'B' : 'C'));
        QCOMPARE(project_->getNextRecordingName(type), suggestion + "_take2");
        model_->takeLines();
        // Entering the first capture's displayed name is refused with the kind's own wording, and
        // the capture list still holds only the first.
        QCOMPARE(add(suggestion + "_take1"), nullptr);
        QCOMPARE(model_->takeLines(), QStringList(duplicateLine));
        QCOMPARE(project_->allCaptures(), QList<RecordCapture*>{first});
    }

    // A background linked to two takes goes from both links, the project is saved once, the capture is
    // disposed of; the request comes from the capture itself, after the emitting call has returned.
    void removingALinkedBackground() {
        RecordCapture* background = project_->userAddNewBackgroundCapture(QStringLiteral("empty room"));
        RecordCapture* calibration = project_->userAddNewCalibrationCapture(QStringLiteral("wand"));
        project_->userAddNewTake(QStringLiteral("a"), background, calibration);
        project_->userAddNewTake(QStringLiteral("b"), background);
        QSignalSpy saves(project_.get(), &RecordProject::saveProject);
        QSignalSpy suggestions(project_.get(), &RecordProject::changeSuggestedName);
        QSignalSpy backgrounds(project_.get(), &RecordProject::backgroundCapturesChanged);
        QPointer<RecordCapture> guard(background);

        // Right after the call nothing is saved yet: the removal request is queued, not run inside
        // checkCompleted.
        QVERIFY(!background->checkCompleted({})); // no camera data: it asks to be removed
        QCOMPARE(saves.count(), 0);
        // Spins the event loop for up to two seconds until the queued request has run.
        QVERIFY(QTest::qWaitFor([&] { return saves.count() > 0; }, 2000));
        QCOMPARE(saves.count(), 1);
        // The save signal carries the project that is to be saved.
        QCOMPARE(saves.at(0).at(0).value<RecordProject*>(), project_.get());
        QCOMPARE(suggestions.count(), 1);
        QCOMPARE(backgrounds.count(), 1);
        QVERIFY(project_->backgrounds().isEmpty());
        for (const RecordTake* take : project_->takes()) {
            QCOMPARE(take->background(), nullptr);
        }
        // Only the background link goes; take "a" keeps its calibration.
        QCOMPARE(project_->takes().at(0)->calibration(), calibration);
        disposeDeferred();
        // The capture exists until deferred deletions are flushed.
        QVERIFY(guard.isNull());
    }

    void removingATakesCaptureRemovesTheTake() {
        project_->userAddNewTake(QStringLiteral("first"));
        RecordCapture* second = project_->userAddNewTake(QStringLiteral("second"));
        QPointer<RecordTake> take(project_->takes().at(1));
        QSignalSpy saves(project_.get(), &RecordProject::saveProject);
        QSignalSpy takes(project_.get(), &RecordProject::recordTakesChanged);
        // Called directly, the request runs at once: the save and the list change are counted
        // without waiting.
        project_->removeRequest(second);
        QCOMPARE(saves.count(), 1);
        QCOMPARE(takes.count(), 1);
        QCOMPARE(project_->takes().size(), 1);
        // With "second_take1" gone, the suggestion follows the last take left, "first_take1", and
        // becomes "first_take2".
        QCOMPARE(project_->getNextRecordingName(RecordCapture::PERFORMANCE_CAPTURE),
                 QStringLiteral("first_take2"));
        disposeDeferred();
        QVERIFY(take.isNull());
    }

    void removingAForeignCaptureOnlyDisposesOfIt() {
        // Another project on the same root; the capture below belongs to it, not to project_.
        RecordProject other(context(), &root_, QStringLiteral("Other"), nullptr);
        QPointer<RecordCapture> foreign(other.userAddNewBackgroundCapture(QStringLiteral("x")));
        project_->userAddNewBackgroundCapture(QStringLiteral("x"));
        QSignalSpy saves(project_.get(), &RecordProject::saveProject);
        QSignalSpy suggestions(project_.get(), &RecordProject::changeSuggestedName);
        // A capture that is in none of this project's lists causes no save and no suggestion
        // change, and project_'s own "x" background stays; the capture is still disposed of.
        project_->removeRequest(foreign);
        QCOMPARE(saves.count(), 0);
        QCOMPARE(suggestions.count(), 0);
        QCOMPARE(project_->backgrounds().size(), 1);
        disposeDeferred();
        QVERIFY(foreign.isNull());
    }

    // Each list's model gives the row's object as "itemData" and follows additions and removals.
    void listModelsShowTheObjects() {
        QAbstractItemModel* takes = project_->takesModel();
        // The model is made once and the same pointer is returned each time.
        QCOMPARE(project_->takesModel(), takes);
        QCOMPARE(takes->rowCount(), 0);
        RecordCapture* capture = project_->userAddNewTake(QStringLiteral("a"));
        RecordCapture* background = project_->userAddNewBackgroundCapture();
        RecordCapture* calibration = project_->userAddNewCalibrationCapture();
        // The takes model counts only takes; backgrounds and calibrations have models of their
        // own.
        QCOMPARE(takes->rowCount(), 1);
        QCOMPARE(itemDataAt(*takes, 0), project_->takes().at(0));
        QCOMPARE(itemDataAt(*project_->backgroundsModel(), 0), background);
        QCOMPARE(itemDataAt(*project_->calibrationsModel(), 0), calibration);
        project_->removeRequest(capture);
        QCOMPARE(takes->rowCount(), 0);
        // C++ ownership keeps QML from deleting a model the project holds.
        QCOMPARE(QQmlEngine::objectOwnership(takes), QQmlEngine::CppOwnership);
        // The removed take's capture is gone from allCaptures; the background comes before the
        // calibration.
        QCOMPARE(project_->allCaptures(), (QList<RecordCapture*>{background, calibration}));
    }

    // Captures come before takes whatever the key order, so a take finds its links by time stamp; an unknown
    // id links none; captures at or before the last clearing are marked deleted, later ones are not.
    void readingAProjectObject() {
        // The background id matches the "room" time stamp exactly, while the calibration id is
        // 09:30:00.001 against "wand" at 09:30:00.000, so only the background links.
        const QJsonObject take{
            {"takeNotes", QJsonObject{{"noteText", "fine"}}},
            {"recordCapture", captureObject("walk_take1", "2026_01_05_10_00_00_500")},
            {"backgroundCaptureId", "2026_01_05_09_00_00_000"},
            {"calibrationCaptureId", "2026_01_05_09_30_00_001"}, // one millisecond off
        };
        // The entry 7 in the takes list is no object and yields no take, so one take is read.
        const QJsonObject object{
            {"projectName", "Read"},
            {"recordTakes", QJsonArray{take, 7}},
            {"backgroundCaptures", QJsonArray{captureObject("room", "2026_01_05_09_00_00_000")}},
            {"calibrationCaptures", QJsonArray{captureObject("wand", "2026_01_05_09_30_00_000")}},
        };
        // The clearing time is 10:00 on 5 January: the background (09:00) and calibration (09:30)
        // fall before it and are marked deleted, while the take's capture at 10:00:00.500 falls
        // after it and is not.
        const QDateTime lastClear(QDate(2026, 1, 5), QTime(10, 0));
        // fromJson returns a project with no parent, which the unique_ptr owns from here on.
        std::unique_ptr<RecordProject> read(
            RecordProject::fromJson(context(), object, &root_, lastClear, nullptr));
        QCOMPARE(read->name(), QStringLiteral("Read"));
        QCOMPARE(read->exportPath().absolutePath(), QStringLiteral("/exports/Read"));
        QCOMPARE(read->takes().size(), 1);
        const RecordTake* readTake = read->takes().at(0);
        // backgroundById finds the capture by its record time stamp, the same key the take used.
        QCOMPARE(readTake->background(), read->backgroundById("2026_01_05_09_00_00_000"));
        QVERIFY(readTake->background() != nullptr);
        // The millisecond difference leaves the calibration unlinked.
        QCOMPARE(readTake->calibration(), nullptr);
        QCOMPARE(readTake->capture()->parent(), read.get());
        QVERIFY(read->backgrounds().at(0)->deleted());
        QVERIFY(read->calibrations().at(0)->deleted());
        QVERIFY(!readTake->capture()->deleted());
        QCOMPARE(read->calibrations().at(0)->captureType().letter(), QChar('C'));

        // Written back, the take keeps its background and drops the unknown calibration.
        const QJsonObject written = read->toJson().value("recordTakes").toArray().at(0).toObject();
        QCOMPARE(written.value("backgroundCaptureId").toString(), QStringLiteral("2026_01_05_09_00_00_000"));
        QVERIFY(!written.contains("calibrationCaptureId"));

        // With only a name and an invalid clearing time, the missing lists read as empty ones.
        std::unique_ptr<RecordProject> bare(
            RecordProject::fromJson(context(), QJsonObject{{"projectName", "Bare"}}, &root_, {}, nullptr));
        QVERIFY(bare->takes().isEmpty() && bare->allCaptures().isEmpty());
    }
};

LUMORA_QTEST_MAIN(ProjectTest)
#include "ProjectTest.moc"

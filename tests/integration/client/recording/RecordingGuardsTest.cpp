// What the operator may take away while a take records on a real capture server: the project being recorded
// into stays (unload and delete are refused with the reason), and a disk removed from the system leaves the
// recording manager without a dangling watch on it (an AddressSanitizer build catches the use of the freed
// disk at the take's end).

#include "RecordingFixture.h"

#include "takes/RecordTake.h"

#include <QPointer>
#include <QtTest>

using testing_support::SimCamera;
using vela::RecordingManager;

class RecordingGuardsTest : public QObject {
    Q_OBJECT

    vela::test::RecordingFixture f_;

    bool waitStopped() {
        return QTest::qWaitFor(
            [this] { return f_.manager_->recordingState() == RecordingManager::StoppedRecording; }, 30000);
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
    }

    void cleanup() { f_.reset(); }

    void recordingProjectCannotBeUnloadedOrDeleted() {
        QVERIFY(f_.setUp({{.serial = 52300101, .frameRate = 30}}, 85));
        QPointer<vela::RecordProject> project = f_.project_;
        const QString file = f_.records_->projectFilePath(f_.projectName_);
        QVERIFY(!project->recording());
        QVERIFY(f_.manager_->startRecording(f_.newTake()));
        QVERIFY(project->recording());
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StartedRecording, 10000);

        f_.records_->userUnloadProject(project);
        f_.records_->userDeleteProject(project);
        QCoreApplication::processEvents(); // an unload would dispose of the project on a later turn
        QVERIFY(project != nullptr);
        QVERIFY(f_.records_->loadedProjects().contains(project.data()));
        QVERIFY(QFile::exists(file));
        for (const char* action : {"unload", "delete"}) {
            const QString refusal =
                QStringLiteral("error [database] [project:%1] Cannot %2 the project while a "
                               "capture is recorded into it")
                    .arg(f_.projectName_, QLatin1String(action));
            QCOMPARE(f_.linesWith(refusal), QStringList{refusal});
        }

        f_.manager_->stopRecording();
        QVERIFY(waitStopped());
        QVERIFY(!project->recording());
        QCOMPARE(f_.project_->takes().size(), 1);
        QCOMPARE(f_.project_->takes().front()->capture()->numCameras(), 1);
        QVERIFY(f_.project_->takes().front()->capture()->cameraDataAt(0)->success());
        f_.records_->userUnloadProject(project);
        QTRY_VERIFY_WITH_TIMEOUT(project == nullptr, 5000);
    }

    // The disk alone, or its whole server: either way the disk the manager watches is deleted before the
    // take ends.
    void diskRemovedDuringTheTake_data() {
        QTest::addColumn<bool>("wholeServer");
        QTest::newRow("disk") << false;
        QTest::newRow("server") << true;
    }

    void diskRemovedDuringTheTake() {
        QFETCH(bool, wholeServer);
        QVERIFY(f_.setUp({{.serial = 52300102, .frameRate = 30}}, wholeServer ? 87 : 86));
        // A removed server's cameras never report their end: the end timer ends the take.
        f_.manager_->setEndTimeout(std::chrono::milliseconds(1500));
        QVERIFY(f_.manager_->startRecording(f_.newTake()));
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StartedRecording, 10000);
        QPointer<vela::StorageDevice> disk = f_.rig_->disk();
        if (wholeServer) {
            QVERIFY(f_.list_->userRemoveServer(f_.rig_->server()));
        } else {
            f_.rig_->server()->userRemoveStorageFromSystem(disk);
        }
        QTRY_VERIFY_WITH_TIMEOUT(disk == nullptr, 5000);
        f_.manager_->stopRecording();
        QVERIFY(waitStopped());
        QCOMPARE(f_.linesWith(QStringLiteral("complete, status:")).size(), 1);
    }
};

LUMORA_QTEST_MAIN(RecordingGuardsTest)
#include "RecordingGuardsTest.moc"

// The close protocol's last step with a take recording on a real capture server: the take is stopped and its
// camera data is in the project file before the window is closed; a server that no longer answers holds the
// close up no longer than the bound given.

#include "RecordingFixture.h"

#include "app/TakeEndBeforeClose.h"

#include <QtTest>

#include <csignal>

using testing_support::SimCamera;
using vela::RecordingManager;

class TakeEndBeforeCloseTest : public QObject {
    Q_OBJECT

    vela::test::RecordingFixture f_;

    // A take of one camera that has written a few frames.
    void recordSomeFrames(int subnet) {
        QVERIFY(f_.setUp({{.serial = 52200101, .width = 256, .height = 128, .frameRate = 30}}, subnet));
        QVERIFY(f_.manager_->startRecording(f_.newTake()));
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StartedRecording, 10000);
        vela::Camera* camera = f_.rig_->cameras().front();
        const QString folder = QString::fromUtf8(camera->lastRecordingInfo()->directory);
        QTRY_VERIFY_WITH_TIMEOUT(vela::test::RecordingFixture::filesIn(folder).size() >= 5, 20000);
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
    }

    void cleanup() { f_.reset(); }

    void closeWaitsForTheTakesCameraData() {
        recordSomeFrames(83);
        QObject window;
        int closes = 0;
        QList<QJsonObject> savedAtClose;
        vela::closeWhenTakeEnded(*f_.manager_, &window, [&] {
            ++closes;
            savedAtClose = f_.savedEntries();
        });
        QCOMPARE(closes, 0);
        QCOMPARE(f_.manager_->recordingState(), RecordingManager::StoppingRecording);
        QTRY_COMPARE_WITH_TIMEOUT(closes, 1, 30000);
        QCOMPARE(f_.manager_->recordingState(), RecordingManager::StoppedRecording);
        QCOMPARE(savedAtClose.size(), 1);
        const QJsonObject entry = savedAtClose.front();
        QVERIFY(entry.value(QStringLiteral("success")).toBool());
        const QString folder = entry.value(QStringLiteral("subDirectory")).toString();
        const int frames = vela::test::RecordingFixture::timestampLines(folder);
        QVERIFY2(frames > 0, qPrintable(folder));
        QCOMPARE(entry.value(QStringLiteral("numTotalFrames")).toInt(), frames);
        QVERIFY(f_.linesWith(QStringLiteral("timout")).isEmpty());

        // Nothing recording: the close is at once.
        vela::closeWhenTakeEnded(*f_.manager_, &window, [&] { ++closes; });
        QCOMPARE(closes, 2);
    }

    void stalledServerHoldsTheCloseUpToTheBound() {
        recordSomeFrames(84);
        QCOMPARE(::kill(f_.rig_->capture().process().pid(), SIGSTOP), 0);
        QObject window;
        int closes = 0;
        vela::closeWhenTakeEnded(
            *f_.manager_, &window, [&] { ++closes; }, std::chrono::milliseconds(1500));
        QTRY_COMPARE_WITH_TIMEOUT(closes, 1, 15000);
        QCOMPARE(f_.linesWith(QStringLiteral("Forcing end of recording.")).size(), 1);
        QCOMPARE(f_.linesWith(QStringLiteral("complete, status: incomplete")).size(), 1);
    }
};

LUMORA_QTEST_MAIN(TakeEndBeforeCloseTest)
#include "TakeEndBeforeCloseTest.moc"

// The recording manager against a real capture server when a recording does not go the plain way: PTP
// cameras gated on the primary camera's clock (and a camera not yet synchronised), a camera that cannot
// start, a start answered after the operator stopped, a server that stops answering and gated cameras that
// never reach their end frame until the end timer gives up on them, and a disk that passes its error
// threshold.

#include "RecordingFixture.h"

#include "cameras/CameraParameterList.h"
#include "cameras/CameraParameters.h"

#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>

using testing_support::SimCamera;
using vela::Camera;
using vela::RecordCapture;
using vela::RecordingManager;
using State = RecordingManager::RecordingState;

namespace {

constexpr tessel::serial_id_t kFirst = 52000101;
constexpr tessel::serial_id_t kSecond = 52000102;

// Cameras kFirst, kSecond, ... in the given PTP states ("Off" for none).
std::vector<SimCamera> rigOf(std::initializer_list<const char*> ptpStates) {
    std::vector<SimCamera> list;
    tessel::serial_id_t serial = kFirst;
    for (const char* state : ptpStates) {
        list.push_back({.serial = serial++, .frameRate = 30, .extra = {{"ptp", state}}});
    }
    return list;
}

std::vector<tessel::serial_id_t> serialsOf(const std::vector<uint8_t>& body) {
    const auto list = vela::test::RecordingRig::bodyAs<SerialList>(body);
    return {list.begin(), list.end()};
}

} // namespace

class RecordingFailuresTest : public QObject {
    Q_OBJECT

    vela::test::RecordingFixture f_;

    bool ptpStatesReported(std::initializer_list<int> states) {
        return QTest::qWaitFor(
            [&] {
                std::size_t i = 0;
                for (int state : states) {
                    if (f_.rig_->cameras().at(i++)->status()->ptpStatus() != state) {
                        return false;
                    }
                }
                return true;
            },
            10000);
    }

    bool waitStopped(int timeoutMs = 20000) {
        return QTest::qWaitFor(
            [this] { return f_.manager_->recordingState() == RecordingManager::StoppedRecording; },
            timeoutMs);
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
    }

    void cleanup() { f_.reset(); }

    // The primary camera's clock T is asked for first; every camera's request carries T plus the gate offset
    // of 5 s, and the views are told to count down 5 s.
    void ptpCamerasShareOneGateTime() {
        QVERIFY(f_.setUp(rigOf({"Slave", "Slave"}), 71));
        QVERIFY(ptpStatesReported({3, 3}));
        QSignalSpy countDown(f_.manager_.get(), &RecordingManager::recordingCountDownStarted);
        RecordCapture* capture = f_.newTake();
        QVERIFY(f_.manager_->startRecording(capture));
        QCOMPARE(f_.manager_->recordingState(), RecordingManager::StartingRecording);
        QCOMPARE(f_.linesWith(QStringLiteral("Starting PTP recording")),
                 QStringList{QStringLiteral("debug [recorder] Starting PTP recording")});

        QTRY_COMPARE_WITH_TIMEOUT(f_.rig_->requestsOf(START_RECORD_LIST).size(), std::size_t{1}, 10000);
        const auto asked = f_.rig_->requestsOf(GET_CURRENT_TIMESTAMP);
        QCOMPARE(asked.size(), std::size_t{1});
        QCOMPARE(vela::test::RecordingRig::bodyAs<tessel::serial_id_t>(asked[0].body), kFirst);
        const auto replies = f_.rig_->repliesTo(GET_CURRENT_TIMESTAMP);
        QCOMPARE(replies.size(), std::size_t{1});
        const auto clock =
            vela::test::RecordingRig::bodyAs<tessel::GetCurrentTimestampResponseInfo>(replies[0].body);
        QCOMPARE(clock.error, tessel::SUCCESS);
        QVERIFY(clock.timestamp > 0);

        using RequestList = tessel::StaticVector<tessel::StartRecordingRequestInfo, tessel::kMaxCameras>;
        auto requests = std::make_unique<RequestList>();
        const std::vector<uint8_t> body = f_.rig_->requestsOf(START_RECORD_LIST)[0].body;
        std::memcpy(static_cast<void*>(requests.get()), body.data(),
                    std::min(body.size(), sizeof(RequestList)));
        QCOMPARE(requests->size(), std::size_t{2});
        for (std::size_t i = 0; i < requests->size(); ++i) {
            const tessel::StreamingRequestInfo& head = (*requests)[i].streaming;
            QCOMPARE(head.serial, kFirst + i);
            QVERIFY(head.hasGateTime);
            QCOMPARE(head.gateTime, clock.timestamp + 5'000'000'000ull);
        }
        QCOMPARE(countDown.count(), 1);
        QCOMPARE(countDown.at(0).at(0).toInt(), 5);

        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StartedRecording, 10000);
        f_.manager_->stopRecording();
        QVERIFY(waitStopped());
        QCOMPARE(capture->numCameras(), 2);
        QVERIFY(f_.shown_.isEmpty());
    }

    // One camera still listening for its PTP master: nothing is asked of any camera.
    void listeningCameraRefusesPtpStart() {
        QVERIFY(f_.setUp(rigOf({"Slave", "Listening"}), 72));
        QVERIFY(ptpStatesReported({3, 2}));
        const std::size_t before = f_.rig_->requestCount();
        QPointer<RecordCapture> capture = f_.newTake();
        QVERIFY(!f_.manager_->startRecording(capture));
        const QString refusal =
            QStringLiteral("[recorder] Cannot start PTP recording, not all cameras correctly syncronized.");
        QCOMPARE(f_.shown_, QStringList{refusal});
        QStringList lines = f_.linesWith(QStringLiteral("[recorder]"));
        lines.erase(
            std::remove_if(lines.begin(), lines.end(),
                           [](const QString& l) { return l.contains(QStringLiteral("current image size")); }),
            lines.end());
        QCOMPARE(lines, (QStringList{"debug [recorder] Starting PTP recording", "error " + refusal,
                                     "info [recorder] walk_take1 complete, status: fail"}));
        const QStringList listening = f_.linesWith(QStringLiteral("PTP status 'Listening'"));
        QCOMPARE(listening.size(), 1);
        QVERIFY2(listening[0].startsWith(QStringLiteral("warning ")) &&
                     listening[0].contains(QStringLiteral("[camera:52000102]")),
                 qPrintable(listening[0]));
        QCOMPARE(f_.manager_->recordingState(), RecordingManager::StoppedRecording);
        // The refused start must ask nothing more of the server.
        QTest::qWait(500);
        QCOMPARE(f_.rig_->requestsOf(GET_CURRENT_TIMESTAMP, before).size(), std::size_t{0});
        QCOMPARE(f_.rig_->requestsOf(START_RECORD_LIST, before).size(), std::size_t{0});
        QTRY_VERIFY_WITH_TIMEOUT(capture == nullptr || f_.project_->takes().isEmpty(), 5000);
    }

    // The only camera cannot start (its folder's place is taken by a file): the recording ends at once and
    // the empty capture leaves its project.
    void onlyCameraFailsToStart() {
        QVERIFY(f_.setUp(rigOf({"Off"}), 73));
        const QString blocked = f_.rig_->disk()->imageAbsoluteDir() + QStringLiteral("/52000101");
        QVERIFY(QDir().mkpath(f_.rig_->disk()->imageAbsoluteDir()));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QPointer<RecordCapture> capture = f_.newTake();
        QVERIFY(f_.manager_->startRecording(capture));
        QVERIFY(waitStopped());
        QCOMPARE(f_.states_, (std::vector<State>{RecordingManager::StartingRecording,
                                                 RecordingManager::StoppedRecording}));
        QCOMPARE(f_.shown_.size(), 2);
        QVERIFY2(
            f_.shown_[0].startsWith(QStringLiteral("[recorder] [camera:52000101] failed to start recording "
                                                   "Error::")),
            qPrintable(f_.shown_[0]));
        QCOMPARE(f_.shown_[1], QStringLiteral("[recorder] [camera:52000101] disconnecting from Recording. "));
        QCOMPARE(f_.linesWith(QStringLiteral("complete, status:")),
                 QStringList{QStringLiteral("info [recorder] walk_take1 complete, status: fail")});
        QTRY_VERIFY_WITH_TIMEOUT(capture == nullptr || f_.project_->takes().isEmpty(), 5000);
        QVERIFY(f_.project_->takes().isEmpty());
    }

    // The operator stops before the camera's start is answered: the camera is stopped as soon as its start
    // arrives, and the recording ends with it.
    void startAnsweredAfterStop() {
        QVERIFY(f_.setUp(rigOf({"Off"}), 74));
        RecordCapture* capture = f_.newTake();
        QVERIFY(f_.manager_->startRecording(capture));
        f_.manager_->stopRecording();
        QCOMPARE(f_.manager_->recordingState(), RecordingManager::StoppingRecording);
        QVERIFY(waitStopped(10000));
        QCOMPARE(f_.states_,
                 (std::vector<State>{RecordingManager::StartingRecording, RecordingManager::StoppingRecording,
                                     RecordingManager::StoppedRecording}));
        QCOMPARE(f_.rig_->requestsOf(STOP_RECORD).size(), std::size_t{1});
        QVERIFY(f_.linesWith(QStringLiteral("recording stated")).isEmpty());
        QVERIFY(f_.linesWith(QStringLiteral("timout")).isEmpty());
        QCOMPARE(capture->numCameras(), 1);
        QVERIFY(capture->cameraDataAt(0)->success());
    }

    // The server stops answering while the recording is being stopped: the shortened end timer ends the
    // recording as incomplete and sends every camera still recording a plain stop, which the server carries
    // out once it answers again; the camera's files stay whole. The cameras kept sending while the server was
    // stopped, so the frames it missed are counted as bad, each with its line and no file.
    void endTimerStopsWhatStillRecords() {
        QVERIFY(f_.setUp(rigOf({"Off", "Off"}), 75));
        f_.manager_->setEndTimeout(std::chrono::milliseconds(1500));
        QVERIFY(f_.manager_->startRecording(f_.newTake()));
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StartedRecording, 10000);
        // Recording, and every camera has saved frames.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(f_.rig_->cameras().begin(), f_.rig_->cameras().end(),
                                             [](const Camera* each) {
                                                 return each->status()->isRecordingActive() &&
                                                        each->status()->currentRecordSavedFrames() > 0;
                                             }),
                                 20000);
        const pid_t pid = f_.rig_->capture().process().pid();
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        const std::size_t before = f_.rig_->requestCount();
        f_.manager_->stopRecording();
        QVERIFY(waitStopped(5000));
        const QString forced =
            QStringLiteral("[recorder] Recording end timout elapsed. Forcing end of recording.");
        QCOMPARE(f_.shown_, QStringList{forced});
        QCOMPARE(f_.linesWith(QStringLiteral("complete, status:")),
                 QStringList{QStringLiteral("info [recorder] walk_take1 complete, status: incomplete")});

        // The requests wait in the client until the server reads again: the synchronised stop's list, then
        // the plain stop of both cameras sent when the timer gave up.
        QCOMPARE(::kill(pid, SIGCONT), 0);
        const std::vector<tessel::serial_id_t> both{kFirst, kSecond};
        const auto namingBoth = [&] {
            const auto lists = f_.rig_->requestsOf(STOP_RECORD_LIST, before);
            return std::count_if(lists.begin(), lists.end(),
                                 [&](const auto& r) { return serialsOf(r.body) == both; });
        };
        QTRY_COMPARE_WITH_TIMEOUT(namingBoth(), 2, 10000);
        for (Camera* camera : f_.rig_->cameras()) {
            const QString directory = QString::fromUtf8(camera->lastRecordingInfo()->directory);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(directory + QStringLiteral("/meta.json")), 10000);
            const int frames = vela::test::RecordingFixture::timestampLines(directory);
            QFile meta(directory + QStringLiteral("/meta.json"));
            QVERIFY(meta.open(QIODevice::ReadOnly));
            const int bad = QJsonDocument::fromJson(meta.readAll()).object().value("badFrames").toInt(-1);
            QVERIFY2(bad >= 0 && bad < frames,
                     qPrintable(QStringLiteral("%1 bad of %2").arg(bad).arg(frames)));
            QCOMPARE(vela::test::RecordingFixture::filesIn(directory).size() - 2, frames - bad);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!f_.rig_->cameras().front()->status()->isRecordingActive() &&
                                     !f_.rig_->cameras().back()->status()->isRecordingActive(),
                                 10000);
    }

    // PTP-triggered cameras given a gate an hour ahead never reach the common end frame of the synchronised
    // stop: when the end timer gives up, they get a plain stop instead of recording on until their disk is
    // full.
    void endTimerStopsGatedCameras() {
        QVERIFY(f_.setUp(rigOf({"Slave", "Slave"}), 77, false, Camera::NoStream));
        QVERIFY(ptpStatesReported({3, 3}));
        // What a camera needs to start at a gate time, set while it does not acquire; its parameter list
        // comes from the server after the open, late on a loaded machine.
        for (Camera* camera : f_.rig_->cameras()) {
            QTRY_VERIFY_WITH_TIMEOUT(camera->qmlParamerterList()
                                         ->findParameter(QStringLiteral("AcquisitionFrameCount"))
                                         .has_value(),
                                     20000);
            for (const auto& [name, value] :
                 {std::pair{"TriggerMode", "On"}, std::pair{"TriggerSource", "Software"},
                  std::pair{"AcquisitionMode", "MultiFrame"}}) {
                auto record = camera->qmlParamerterList()->findParameter(QString::fromLatin1(name));
                QVERIFY2(record.has_value(), name);
                GeneralUtility::CopyStringToCharArray(std::string(value), record->value);
                camera->setParameter(*record);
            }
            auto count = camera->qmlParamerterList()->findParameter(QStringLiteral("AcquisitionFrameCount"));
            QVERIFY(count.has_value());
            vela::setParameterValue(*count, uint32_t{1});
            camera->setParameter(*count);
            QTRY_VERIFY_WITH_TIMEOUT(camera->settingParameterNames().isEmpty(), 10000);
        }
        f_.settings_.ptpGateTimeOffset = 3600;
        f_.manager_->setEndTimeout(std::chrono::milliseconds(2000));
        QVERIFY(f_.manager_->startRecording(f_.newTake()));
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StartedRecording, 10000);
        for (const Camera* camera : f_.rig_->cameras()) {
            QVERIFY(camera->isPtpTriggered());
        }

        const std::size_t before = f_.rig_->requestCount();
        f_.manager_->stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(f_.rig_->requestsOf(SET_RECORD_LIMIT_LIST, before).size(), std::size_t{1},
                                  5000);
        QCOMPARE(f_.rig_->requestsOf(STOP_RECORD_LIST, before).size(), std::size_t{0});
        QVERIFY(waitStopped(5000));
        QCOMPARE(f_.shown_, QStringList{QStringLiteral(
                                "[recorder] Recording end timout elapsed. Forcing end of recording.")});
        QTRY_COMPARE_WITH_TIMEOUT(f_.rig_->requestsOf(STOP_RECORD_LIST, before).size(), std::size_t{1}, 5000);
        QCOMPARE(serialsOf(f_.rig_->requestsOf(STOP_RECORD_LIST, before)[0].body),
                 (std::vector<tessel::serial_id_t>{kFirst, kSecond}));
        for (const Camera* camera : f_.rig_->cameras()) {
            QTRY_VERIFY_WITH_TIMEOUT(
                !camera->status()->isRecordingActive() && !camera->status()->isStoppingRecording(), 10000);
        }
    }

    // A disk that passes its error threshold while recording stops the whole recording; the next start is
    // refused while the disk stays full.
    void fullDiskStopsTheRecording() {
        QVERIFY(f_.setUp(rigOf({"Off", "Off"}), 76));
        RecordCapture* capture = f_.newTake();
        QVERIFY(f_.manager_->startRecording(capture));
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StartedRecording, 10000);
        // Any use at all is now past the error threshold; the server's next disk report grades the disk.
        f_.settings_.diskPercent = {0.0, 0.0};
        QVERIFY(waitStopped());
        const QString full =
            QStringLiteral("[recorder] [server:127.0.0.1] [disk:%1] storage limit exceeded must "
                           "end recording")
                .arg(f_.rig_->disk()->deviceName());
        QCOMPARE(f_.shown_, QStringList{full});
        QVERIFY(std::find(f_.states_.begin(), f_.states_.end(), RecordingManager::StoppingRecording) !=
                f_.states_.end());
        QCOMPARE(capture->numCameras(), 2);

        f_.shown_.clear();
        QVERIFY(!f_.manager_->startRecording(f_.newTake(QStringLiteral("run"))));
        QCOMPARE(f_.linesWith(QStringLiteral("storage device is full cannot start recording")).size(), 2);
        QCOMPARE(f_.shown_, QStringList{QStringLiteral(
                                "[recorder] 2 cameras not ready to record. See log for details.")});
    }
};

LUMORA_QTEST_MAIN(RecordingFailuresTest)
#include "RecordingFailuresTest.moc"

// A camera's run state and health: the state machine's signals and log line, which status records move
// which counts, which events reach the log (read back from the log list with the camera's prefix), the
// closing of a camera that goes down, and the firmware-update and recording progress.

#include "cameras/CameraStatus.h"

#include "log/LogMessageList.h"
#include "settings/AppSettings.h"

#include "TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::CameraStatus;
using vela::StatusSeverityLevel;
using Record = tessel::THUMBNAIL_CAMERA_STATUS;

namespace {

// Closes as the camera model does: sets the closed state and resets the counters.
class StandInCamera : public vela::CameraStatusHost {
public:
    // Null until init points it at the status under test; closeCamera dereferences it, so it has
    // to be set before any record can report the camera down.
    CameraStatus* status = nullptr;
    // Counts the calls to closeCamera, so a test can check that a camera going down is closed once
    // and that later records close nothing more.
    int closes = 0;

    // The address and serial given here are what the status writes into the prefix of its log
    // lines, which is why they match kPrefix.
    QString logServerAddress() const override { return QStringLiteral("10.0.0.7"); }
    QString logSerialNumber() const override { return QStringLiteral("00000042"); }
    // State first, counters second: a test expects the "Camera down" error followed by the
    // Streaming-to-Closed state line, and then the counters at their reset values.
    void closeCamera() override {
        ++closes;
        status->setState(CameraStatus::CameraClosed);
        status->resetCounters();
    }
};

// Every expected log line starts with this text; the trailing space separates it from the message.
const QString kPrefix = QStringLiteral("[server:10.0.0.7] [camera:00000042] ");

// The record of a streaming camera that reports nothing wrong.
Record healthy() {
    Record record;
    // Matches the serial 00000042 that the host reports for the log prefix.
    record.cameraId = 42;
    // isOpen true keeps the camera up; a record with it false makes the status call closeCamera.
    record.isOpen = true;
    // 200 ns is 0.2 us, under every warning threshold the tests set, so the healthy record logs no
    // PTP line.
    record.ptpOffsetNs = 200;
    record.sensorTemperature = 45;
    // The interval is in tenths of a microsecond: 333333 is about 33.3 ms, roughly 30 frames a
    // second. This is a value the frame-rate rows do not use, so their records always change it.
    record.frameInterval10thUs = 333'333;
    return record;
}

enum class Loss { Dropped, MissedSave, WriteError };

// The total goes into the running counter and the events into the matching serial field. The tests
// expect a log line only when the serial moves, not when the total alone rises.
void setLoss(Record& record, Loss loss, int total, int events) {
    switch (loss) {
    case Loss::Dropped:
        record.droppedFrames = total;
        record.droppedFramesSerial = events;
        break;
    case Loss::MissedSave:
        record.missedFrames = total;
        record.missedFramesSerial = events;
        break;
    case Loss::WriteError:
        record.writeErrors = total;
        record.writeErrorsSerial = events;
        break;
    }
}

} // namespace

// QTest::addColumn and QFETCH need these types registered. StatusSeverityLevel is not registered,
// so the tables carry it as an int.
Q_DECLARE_METATYPE(CameraStatus::CameraState)
Q_DECLARE_METATYPE(Loss)

class CameraStatusTest : public QObject {
    Q_OBJECT

    vela::AppSettings settings_;
    // These are held through pointers so that init can build a fresh log, host and status for
    // every test function.
    std::unique_ptr<vela::LogMessageList> log_;
    std::unique_ptr<StandInCamera> camera_;
    std::unique_ptr<CameraStatus> status_;

    // "level text" of each line written since the last call.
    QStringList takeLines() {
        QStringList lines;
        for (const auto& entry : log_->items()) {
            lines << vela::logLevelName(entry.level()) + QLatin1Char(' ') + entry.message();
        }
        // Clearing the log makes each call return only what was logged since the previous call.
        // The tests also call it just to drop the lines from their setup.
        log_->clearLog();
        return lines;
    }

    // Streaming with a first healthy record taken.
    void startStreaming() {
        // The state comes first because records are ignored until the camera is open. The healthy
        // record then sets a baseline, so a later change of a value signals exactly once.
        status_->setState(CameraStatus::CameraStreaming);
        status_->update(healthy());
        takeLines();
    }

private slots:
    void init() {
        // Settings are reset because tests change the display mode and the PTP thresholds.
        settings_ = vela::AppSettings{};
        log_ = std::make_unique<vela::LogMessageList>();
        camera_ = std::make_unique<StandInCamera>();
        // The context points at settings_ and the log. The status reads the thresholds from it at
        // each record, so a test can change them after construction.
        status_ = std::make_unique<CameraStatus>(vela::ApplicationContext{&settings_, log_.get()}, *camera_);
        // The back pointer can only be set once the status exists, and the status needs the host
        // to be constructed.
        camera_->status = status_.get();
    }
    void cleanup() {
        // The status goes first, since it refers to both the host and the log.
        status_.reset();
        camera_.reset();
        log_.reset();
    }

    void startsClosedWithTheRecordDefaults() {
        QVERIFY(status_->isClosed());
        QCOMPARE(status_->streamingStatus(), StatusSeverityLevel::StatusError);
        // Before any record arrives, the offset is the status's own no-PTP value.
        QCOMPARE(status_->ptpNsOffset(), status_->ptpNsOffsetNoPtp());
        QCOMPARE(status_->temperature(), -1);
        QCOMPARE(status_->captureFrameRate(), 0.0);
        QCOMPARE(status_->continuousFramesToSave(), 0xFFFFFFFFu);
    }

    // holds lists the predicates that are true, in the order of the array in predicatesPerState,
    // joined by spaces.
    void predicatesPerState_data() {
        QTest::addColumn<CameraStatus::CameraState>("state");
        QTest::addColumn<QString>("holds"); // the predicates that hold, in a fixed order
        QTest::addColumn<int>("streamingStatus");
        // The severity is Error until the camera is open, Warning while it is only opened, and
        // Acceptable in every streaming state, including stopping and recording.
        QTest::newRow("closed") << CameraStatus::CameraClosed << "closed"
                                << int(StatusSeverityLevel::StatusError);
        QTest::newRow("updating") << CameraStatus::CameraUpdating << "updating"
                                  << int(StatusSeverityLevel::StatusError);
        QTest::newRow("being opened")
            << CameraStatus::CameraBeingOpened << "openedOrOpening" << int(StatusSeverityLevel::StatusError);
        QTest::newRow("opened") << CameraStatus::CameraOpened << "open openedOrOpening"
                                << int(StatusSeverityLevel::StatusWarning);
        QTest::newRow("streaming") << CameraStatus::CameraStreaming << "open openedOrOpening streaming"
                                   << int(StatusSeverityLevel::StatusAcceptable);
        QTest::newRow("stopping a recording")
            << CameraStatus::CameraStoppingRecording << "open openedOrOpening streaming stopping"
            << int(StatusSeverityLevel::StatusAcceptable);
        QTest::newRow("recording") << CameraStatus::CameraRecordingActive
                                   << "open openedOrOpening streaming recording"
                                   << int(StatusSeverityLevel::StatusAcceptable);
    }
    void predicatesPerState() {
        QFETCH(CameraStatus::CameraState, state);
        QFETCH(QString, holds);
        QFETCH(int, streamingStatus);
        status_->setState(state);
        QStringList held;
        // The order of this array has to match the order of the names in the holds column, or the
        // joined string will differ.
        const std::pair<const char*, bool> predicates[] = {
            {"closed", status_->isClosed()},
            {"updating", status_->isUpdating()},
            {"open", status_->isOpen()},
            {"openedOrOpening", status_->isOpenedOrOpening()},
            {"streaming", status_->isStreaming()},
            {"stopping", status_->isStoppingRecording()},
            {"recording", status_->isRecordingActive()},
        };
        for (const auto& [name, value] : predicates) {
            if (value) {
                held << QString::fromLatin1(name);
            }
        }
        QCOMPARE(held.join(QLatin1Char(' ')), holds);
        QCOMPARE(int(status_->streamingStatus()), streamingStatus);
    }

    void sameStateIsSilent() {
        status_->setState(CameraStatus::CameraOpened);
        // Drops the Closed-to-Opened line, so the check at the end sees only what the repeated
        // call produces.
        takeLines();
        QSignalSpy states(status_.get(), &CameraStatus::stateChanged);
        QSignalSpy streaming(status_.get(), &CameraStatus::streamingStatusChanged);
        status_->setState(CameraStatus::CameraOpened);
        QCOMPARE(states.count(), 0);
        QCOMPARE(streaming.count(), 0);
        QCOMPARE(takeLines(), QStringList());
    }

    void closingSignalsInOrderAndLogsTheNames() {
        status_->setState(CameraStatus::CameraOpened);
        // The state line names both the old state and the new state.
        QCOMPARE(takeLines(),
                 QStringList{"debug " + kPrefix + "camera state change from CameraClosed to CameraOpened"});
        QStringList order;
        connect(status_.get(), &CameraStatus::stateChanged, this, [&] { order << "stateChanged"; });
        connect(status_.get(), &CameraStatus::streamingStatusChanged, this,
                [&] { order << "streamingStatusChanged"; });
        connect(status_.get(), &CameraStatus::cameraClosed, this, [&] { order << "cameraClosed"; });
        status_->setState(CameraStatus::CameraClosed);
        // cameraClosed comes after the two change signals.
        QCOMPARE(order, QStringList({"stateChanged", "streamingStatusChanged", "cameraClosed"}));
        QCOMPARE(status_->streamingStatus(), StatusSeverityLevel::StatusError);
        QCOMPARE(takeLines(),
                 QStringList{"debug " + kPrefix + "camera state change from CameraOpened to CameraClosed"});
        // Any other change announces no close.
        order.clear();
        // Closed and Updating both map to StatusError, yet streamingStatusChanged still fires. It
        // follows every change of state, not only a change of level.
        status_->setState(CameraStatus::CameraUpdating);
        QCOMPARE(order, QStringList({"stateChanged", "streamingStatusChanged"}));
    }

    // These are exactly the states in which isOpen is false.
    void recordsAreIgnoredUntilTheCameraIsOpen_data() {
        QTest::addColumn<CameraStatus::CameraState>("state");
        QTest::newRow("closed") << CameraStatus::CameraClosed;
        QTest::newRow("updating") << CameraStatus::CameraUpdating;
        QTest::newRow("being opened") << CameraStatus::CameraBeingOpened;
    }
    void recordsAreIgnoredUntilTheCameraIsOpen() {
        QFETCH(CameraStatus::CameraState, state);
        status_->setState(state);
        takeLines();
        QSignalSpy temperature(status_.get(), &CameraStatus::temperatureChanged);
        QSignalSpy operational(status_.get(), &CameraStatus::operationalStatusChanged);
        Record record = healthy();
        // The record carries a drop event, to show that even a logged loss is not counted before
        // the camera opens.
        setLoss(record, Loss::Dropped, 9, 3);
        status_->update(record);
        QCOMPARE(temperature.count(), 0);
        QCOMPARE(operational.count(), 0);
        QCOMPARE(status_->dropFramesCount(), 0);
        // Although the healthy record has a valid interval, the frame rate stays 0.
        QCOMPARE(status_->captureFrameRate(), 0.0);
        QCOMPARE(takeLines(), QStringList());
    }

    void lossesAreLoggedOnlyForNewEvents_data() {
        QTest::addColumn<Loss>("loss");
        QTest::addColumn<bool>("displayMode");
        QTest::addColumn<int>("newEvents");
        // These are the expected counts of the dropped and missed signals. Write errors emit
        // neither signal in any row.
        QTest::addColumn<int>("droppedSignals");
        QTest::addColumn<int>("missedSignals");
        QTest::addColumn<QStringList>("lines");
        // A rising total alone signals the new count but writes no log line.
        QTest::newRow("dropped total up, no new event")
            << Loss::Dropped << false << 0 << 1 << 0 << QStringList();
        QTest::newRow("dropped total up with an event")
            << Loss::Dropped << false << 1 << 1 << 0
            << QStringList{"warning " + kPrefix + "Frame drop, total for camera = 5"};
        QTest::newRow("missed saves up with an event")
            << Loss::MissedSave << false << 1 << 0 << 1
            << QStringList{"warning " + kPrefix + "Missed Save, total for camera = 5"};
        QTest::newRow("missed saves up, no new event")
            << Loss::MissedSave << false << 0 << 0 << 1 << QStringList();
        QTest::newRow("write errors up with an event")
            << Loss::WriteError << false << 1 << 0 << 0
            << QStringList{"warning " + kPrefix + "File write error, total for camera = 5"};
        QTest::newRow("write errors up, no new event")
            << Loss::WriteError << false << 0 << 0 << 0 << QStringList();
        // In display mode there are no lines and no signals, and the shown counts stay 0.
        QTest::newRow("display mode hides drops") << Loss::Dropped << true << 1 << 0 << 0 << QStringList();
        QTest::newRow("display mode hides missed saves")
            << Loss::MissedSave << true << 1 << 0 << 0 << QStringList();
        QTest::newRow("display mode hides write errors")
            << Loss::WriteError << true << 1 << 0 << 0 << QStringList();
    }
    void lossesAreLoggedOnlyForNewEvents() {
        QFETCH(Loss, loss);
        QFETCH(bool, displayMode);
        QFETCH(int, newEvents);
        QFETCH(int, droppedSignals);
        QFETCH(int, missedSignals);
        QFETCH(QStringList, lines);
        settings_.displaySettings.displayMode = displayMode;
        status_->setState(CameraStatus::CameraStreaming);
        Record record = healthy();
        // The baseline has a total of 3 and serial 1, so its own log line is discarded before the
        // spies start.
        setLoss(record, loss, 3, 1);
        status_->update(record);
        takeLines();

        QSignalSpy dropped(status_.get(), &CameraStatus::droppedFrameCountChanged);
        QSignalSpy missed(status_.get(), &CameraStatus::missedSaveCountChanged);
        // The total goes to 5 in every row, and the serial goes to 2 only where newEvents is 1.
        // The logged text carries the total, 5.
        setLoss(record, loss, 5, 1 + newEvents);
        status_->update(record);
        QCOMPARE(dropped.count(), droppedSignals);
        QCOMPARE(missed.count(), missedSignals);
        QCOMPARE(takeLines(), lines);
        // In display mode the counts read 0 even though the record reports 5.
        const int shown = displayMode ? 0 : 5;
        QCOMPARE(status_->dropFramesCount(), loss == Loss::Dropped ? shown : 0);
        QCOMPARE(status_->missedSaveCount(), loss == Loss::MissedSave ? shown : 0);
    }

    void ptpOffsetAgainstTheThresholds_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("offsetNs");
        QTest::addColumn<double>("warningUs");
        QTest::addColumn<double>("errorUs");
        QTest::addColumn<QStringList>("lines");
        // 12000 ns is 12 us, past the 10 us error threshold.
        QTest::newRow("12 us is past the error threshold")
            << 200 << 12000 << 3.0 << 10.0 << QStringList{"error " + kPrefix + "PTP Offset = 12 us"};
        QTest::newRow("5 us is past the warning threshold")
            << 200 << 5000 << 3.0 << 10.0 << QStringList{"warning " + kPrefix + "PTP Offset = 5 us"};
        // An offset exactly at the warning threshold is not logged, so the comparison is strictly
        // greater than.
        QTest::newRow("3 us equals the warning threshold") << 200 << 3000 << 3.0 << 10.0 << QStringList();
        // The comparison uses the size of -10.5 us, but the line shows the sign.
        QTest::newRow("negative offsets by their size")
            << 200 << -10500 << 3.0 << 10.0 << QStringList{"error " + kPrefix + "PTP Offset = -10.5 us"};
        // With the thresholds lowered to 1 and 2 us, 1.5 us lies between them and gives a warning.
        QTest::newRow("thresholds read at each record")
            << 200 << 1500 << 1.0 << 2.0 << QStringList{"warning " + kPrefix + "PTP Offset = 1.5 us"};
        // Going from 12 us to no offset is signalled, but nothing is logged for it.
        QTest::newRow("no offset any more is not logged")
            << 12000 << CameraStatus::kNoPtpOffsetNs << 3.0 << 10.0 << QStringList();
    }
    void ptpOffsetAgainstTheThresholds() {
        QFETCH(int, before);
        QFETCH(int, offsetNs);
        QFETCH(double, warningUs);
        QFETCH(double, errorUs);
        QFETCH(QStringList, lines);
        status_->setState(CameraStatus::CameraStreaming);
        Record record = healthy();
        record.ptpOffsetNs = before;
        status_->update(record);
        takeLines();
        // The thresholds change only after the baseline record, so they act on the second record
        // alone.
        settings_.ptpOffset = {warningUs, errorUs};

        QSignalSpy offsets(status_.get(), &CameraStatus::ptpOffsetChanged);
        record.ptpOffsetNs = offsetNs;
        status_->update(record);
        QCOMPARE(offsets.count(), 1);
        QCOMPARE(status_->ptpNsOffset(), offsetNs);
        QCOMPARE(takeLines(), lines);
        // The same offset again is neither signalled nor logged.
        status_->update(record);
        QCOMPARE(offsets.count(), 1);
        QCOMPARE(takeLines(), QStringList());
    }

    void cameraDownClosesTheCamera() {
        status_->setState(CameraStatus::CameraStreaming);
        Record record = healthy();
        // A drop event and a 12 us offset make the first record log lines. takeLines then discards
        // those lines, so only the lines from going down are checked.
        setLoss(record, Loss::Dropped, 3, 1);
        record.ptpOffsetNs = 12000;
        QSignalSpy operational(status_.get(), &CameraStatus::operationalStatusChanged);
        status_->update(record);
        QCOMPARE(operational.count(), 1); // up: signalled, neither logged as down nor closed
        QCOMPARE(camera_->closes, 0);
        takeLines();

        // The status calls closeCamera when isOpen turns false. The host then sets Closed and
        // resets the counters within the same update.
        record.isOpen = false;
        status_->update(record);
        QCOMPARE(operational.count(), 2);
        QCOMPARE(camera_->closes, 1);
        QVERIFY(status_->isClosed());
        // The steps after the close see the reset record: no drop or PTP line for it.
        QCOMPARE(takeLines(), QStringList({"error " + kPrefix + "Camera down",
                                           "debug " + kPrefix +
                                               "camera state change from CameraStreaming to CameraClosed"}));
        // These are the values left by the reset that closeCamera ran: no drops, no offset,
        // temperature -1 and frame rate 0.
        QCOMPARE(status_->dropFramesCount(), 0);
        QCOMPARE(status_->ptpNsOffset(), CameraStatus::kNoPtpOffsetNs);
        QCOMPARE(status_->temperature(), -1);
        QCOMPARE(status_->captureFrameRate(), 0.0);

        // Closed now: later records are ignored.
        status_->update(record);
        QCOMPARE(camera_->closes, 1);
        QCOMPARE(operational.count(), 2);
    }

    void frameRateAndTemperature_data() {
        // Tenths of a microsecond: 250000 is 25 ms, which is 40 fps, and 400000 is 40 ms, which is
        // 25 fps. An interval of 0 gives a rate of 0.
        QTest::addColumn<qulonglong>("interval10thUs");
        QTest::addColumn<double>("frameRate");
        QTest::newRow("250000 is 40 fps") << qulonglong(250'000) << 40.0;
        QTest::newRow("400000 is 25 fps") << qulonglong(400'000) << 25.0;
        QTest::newRow("no interval") << qulonglong(0) << 0.0;
    }
    void frameRateAndTemperature() {
        QFETCH(qulonglong, interval10thUs);
        QFETCH(double, frameRate);
        // The baseline has interval 333333 and temperature 45, so the new values differ and signal
        // once. The second identical update signals nothing.
        startStreaming();
        QSignalSpy rates(status_.get(), &CameraStatus::frameTimeDelta10thUsCacheChanged);
        QSignalSpy temperatures(status_.get(), &CameraStatus::temperatureChanged);
        Record record = healthy();
        record.frameInterval10thUs = interval10thUs;
        record.sensorTemperature = 61;
        status_->update(record);
        status_->update(record);
        QCOMPARE(rates.count(), 1);
        QCOMPARE(temperatures.count(), 1);
        QCOMPARE(status_->captureFrameRate(), frameRate);
        QCOMPARE(status_->temperature(), 61);
    }

    void resetCountersSignalsInOrder() {
        startStreaming();
        QStringList order;
        connect(status_.get(), &CameraStatus::ptpOffsetChanged, this, [&] { order << "ptp"; });
        connect(status_.get(), &CameraStatus::droppedFrameCountChanged, this, [&] { order << "dropped"; });
        connect(status_.get(), &CameraStatus::missedSaveCountChanged, this, [&] { order << "missed"; });
        status_->resetCounters();
        // resetCounters signals the offset first, then the dropped count, then the missed count.
        QCOMPARE(order, QStringList({"ptp", "dropped", "missed"}));
        QCOMPARE(status_->ptpNsOffset(), CameraStatus::kNoPtpOffsetNs);
        QCOMPARE(status_->temperature(), -1);
    }

    void firmwareUpdateProgress_data() {
        QTest::addColumn<bool>("present");
        // inProgress is the raw state. Only 1 counts as running, so 0 and 2 both report 0 percent.
        QTest::addColumn<int>("inProgress");
        QTest::addColumn<int>("percent");
        QTest::newRow("no update status") << false << 0 << 0;
        QTest::newRow("update running") << true << 1 << 42;
        QTest::newRow("update not running") << true << 0 << 0;
        QTest::newRow("other state") << true << 2 << 0;
    }
    void firmwareUpdateProgress() {
        QFETCH(bool, present);
        QFETCH(int, inProgress);
        QFETCH(int, percent);
        QSignalSpy progress(status_.get(), &CameraStatus::updateProgressChanged);
        std::optional<tessel::FirmwareUpdateStatus> update;
        if (present) {
            update.emplace();
            update->inProgress = inProgress;
            // Progress is always 42, so the percent shows whether the state was read as running.
            update->progress = 42;
        }
        status_->setFirmwareUpdateStatus(update);
        status_->setFirmwareUpdateStatus(update); // always signals
        QCOMPARE(progress.count(), 2);
        QCOMPARE(status_->updateProgressPercent(), percent);
        QCOMPARE(status_->firmwareUpdateStatus().has_value(), present);
    }

    void flagSettersSignalOnlyChanges() {
        QSignalSpy reopen(status_.get(), &CameraStatus::reopenRequiredChanged);
        QSignalSpy saved(status_.get(), &CameraStatus::currentRecordSavedFramesChanged);
        QSignalSpy toSave(status_.get(), &CameraStatus::currentRecordFramesToSaveChanged);
        // In the second round the values are already set, so no setter signals again.
        for (int round = 0; round < 2; ++round) {
            status_->setReopenRequired(true);
            status_->setCurrentRecordSavedFrames(120);
            status_->setCurrentRecordFramesToSave(CameraStatus::kContinuousFramesToSave);
        }
        QCOMPARE(reopen.count(), 1);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(toSave.count(), 1);
        QVERIFY(status_->reopenRequired());
        QCOMPARE(status_->currentRecordSavedFrames(), 120u);
    }
};

LUMORA_QTEST_MAIN(CameraStatusTest)
#include "CameraStatusTest.moc"

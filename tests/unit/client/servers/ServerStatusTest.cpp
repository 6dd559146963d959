// Server status and health: grading against the application settings' thresholds, which changes reach the
// log (read back from the log list), and what a run state change resets. The server is a stand-in that
// shows the status a list of cameras and adapters and prefixes its lines as the server's log does.

#include "servers/ServerStatus.h"

#include "app/Registration.h"
#include "log/LogMessageList.h"
#include "settings/AppSettings.h"

#include "LogLines.h"
#include "TestEnvironment.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::CameraHealth;
using vela::NicHealth;
using vela::ServerStatus;
using Level = vela::StatusSeverityLevel::Level;
using vela::StatusSeverityLevel;

namespace {

// Implements the health source from plain public vectors and writes each server line into the
// test's log list with a fixed prefix. The expected lines in the tests below start with that same
// prefix.
class StandInServer : public vela::ServerHealthSource {
public:
    explicit StandInServer(vela::LogMessageList& log) : log_(log) {}

    // Tests assign or edit these vectors directly between checks. Each check reads them through
    // camerasForHealth and nicsForHealth, so every check sees the current contents.
    std::vector<CameraHealth> cameras;
    std::vector<NicHealth> nics;

    // Returns a copy each time. That is why editing cameras[0] in place after one check still
    // shows up at the next check.
    std::vector<CameraHealth> camerasForHealth() const override { return cameras; }
    std::vector<NicHealth> nicsForHealth() const override { return nics; }
    void logServerLine(vela::LogLevel level, const QString& message) override {
        log_.addLog(level, QStringLiteral("[server 10.0.0.7:6666] ") + message);
    }

private:
    vela::LogMessageList& log_;
};

// Distinct addresses tell the stand-in's cameras and adapters apart, as the real objects' addresses do.
const char kIdentities[8] = {};

// Builds an open camera with the given PTP offset and temperature. Its streaming status is
// Warning, which droppingToConnectingClearsEveryFigure relies on. Calls with the same index share
// one identity and screen name, so they stand for the same camera from one check to the next.
CameraHealth openCamera(int index, int32_t ptpNs = 0, double temperature = 40.0) {
    CameraHealth camera;
    // The index must lie in 0..7, because kIdentities has eight elements. Indexes 5 and 6 are used
    // for the adapters.
    camera.identity = &kIdentities[index];
    camera.screenName = QStringLiteral("cam%1").arg(index);
    camera.isOpen = true;
    camera.ptpNsOffset = ptpNs;
    camera.temperature = temperature;
    camera.streamingStatus = StatusSeverityLevel::StatusWarning;
    return camera;
}

} // namespace

// Registers the vector type with the meta-type system. Without this, QTest::addColumn and QFETCH
// could not carry camera lists in ptpOffsets_data.
Q_DECLARE_METATYPE(std::vector<CameraHealth>)

class ServerStatusTest : public QObject {
    Q_OBJECT

    vela::AppSettings settings_;
    std::unique_ptr<vela::LogMessageList> log_;
    std::unique_ptr<StandInServer> server_;
    std::unique_ptr<ServerStatus> status_;

    // "level text" of each line written since the last call.
    QStringList takeLines() { return vela::test::takeLogLines(*log_); }

    // Moves the status to SystemUp, the state in which CPU usage is graded. It then discards the
    // state-change debug line, so a test's takeLines returns only what the test itself caused.
    void connectServer() {
        status_->setServerRunState(ServerStatus::SystemUp);
        takeLines();
    }

private slots:
    // Runs before every test function. It creates fresh default thresholds, an empty log and a new
    // status, so no level left by an earlier test can hide or trigger a line.
    void init() {
        // Undoes the thresholds that thresholdsAreReadAtEachCheck changes.
        settings_ = vela::AppSettings{};
        log_ = std::make_unique<vela::LogMessageList>();
        server_ = std::make_unique<StandInServer>(*log_);
        status_ = std::make_unique<ServerStatus>(vela::ApplicationContext{&settings_, log_.get()}, *server_);
    }
    void cleanup() {
        status_.reset();
        server_.reset();
        log_.reset();
    }

    // A level is raised only when the value is strictly above a threshold. For example, 80 stays
    // Acceptable, 81 becomes Warning, 90 is still Warning and 91 becomes Error. Each raise logs
    // one line at the new level.
    void cpuGrades_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("80 % equals the warning")
            << 80 << int(StatusSeverityLevel::StatusAcceptable) << QStringList();
        QTest::newRow("81 %") << 81 << int(StatusSeverityLevel::StatusWarning)
                              << QStringList{"warning [server 10.0.0.7:6666] Cpu usage = 81%"};
        QTest::newRow("90 % equals the error")
            << 90 << int(StatusSeverityLevel::StatusWarning)
            << QStringList{"warning [server 10.0.0.7:6666] Cpu usage = 90%"};
        QTest::newRow("91 %") << 91 << int(StatusSeverityLevel::StatusError)
                              << QStringList{"error [server 10.0.0.7:6666] Cpu usage = 91%"};
    }
    // Every row starts from a freshly connected status. So the one expected line, or none, comes
    // only from this single setCpuUsage call.
    void cpuGrades() {
        QFETCH(int, percent);
        QFETCH(int, level);
        QFETCH(QStringList, lines);
        connectServer();
        status_->setCpuUsage(percent);
        QCOMPARE(int(status_->cpuUsageStatus()), level);
        QCOMPARE(takeLines(), lines);
    }

    // Five values give five level signals. This means even the first value, 50, changed the level
    // from whatever it was before. Only the changes that land on Error log a line: a rise from
    // Error to Warning and the return to Acceptable stay silent.
    void cpuHealthLinesOnlyWhenFalling() {
        connectServer();
        QSignalSpy levels(status_.get(), &ServerStatus::cpuUsageStatusChanged);
        for (const int percent : {50, 95, 85, 96, 40}) {
            status_->setCpuUsage(percent);
        }
        QCOMPARE(levels.count(), 5);
        // Acceptable -> Error -> Warning -> Error -> Acceptable: the two falls to Error only.
        QCOMPARE(takeLines(), QStringList({"error [server 10.0.0.7:6666] Cpu usage = 95%",
                                           "error [server 10.0.0.7:6666] Cpu usage = 96%"}));
    }

    // The status reads the thresholds through the settings pointer at every call. Here the
    // thresholds are given as the fractions 0.5 and 0.6. With them, 56 is above 50 % but not above
    // 60 %, so it grades as Warning where 55 had just graded as Acceptable under the defaults.
    void thresholdsAreReadAtEachCheck() {
        connectServer();
        status_->setCpuUsage(55);
        QCOMPARE(status_->cpuUsageStatus(), StatusSeverityLevel::StatusAcceptable);
        settings_.cpuPercent = {0.5, 0.6};
        status_->setCpuUsage(56);
        QCOMPARE(status_->cpuUsageStatus(), StatusSeverityLevel::StatusWarning);
    }

    // While the status is Connecting, even 99 % stays unavailable. Updating counts as connected,
    // as runStateProperties shows, so 98 % is graded as Error there.
    void cpuIsNotGradedBeforeTheServerIsConnected() {
        status_->setServerRunState(ServerStatus::SystemConnecting);
        status_->setCpuUsage(99);
        QCOMPARE(status_->cpuUsageStatus(), StatusSeverityLevel::StatusNotAvailable);
        status_->setServerRunState(ServerStatus::SystemUpdating);
        status_->setCpuUsage(98);
        QCOMPARE(status_->cpuUsageStatus(), StatusSeverityLevel::StatusError);
    }

    // Usage is (total - free) / total. For example, (4096 - 1024) / 4096 gives 75 %, and (4096 -
    // 200) / 4096 gives 95.12 %. The log line shows whole gigabytes: 3896 MB prints as 3 and 4096
    // MB prints as 4. A total of zero, or more free than total, gives 0 % with no line.
    void memory_data() {
        QTest::addColumn<qulonglong>("freeMB");
        QTest::addColumn<qulonglong>("totalMB");
        QTest::addColumn<int>("usage");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("three quarters")
            << 1024ull << 4096ull << 75 << int(StatusSeverityLevel::StatusAcceptable) << QStringList();
        QTest::newRow("nearly full") << 200ull << 4096ull << 95 << int(StatusSeverityLevel::StatusError)
                                     << QStringList{
                                            "error [server 10.0.0.7:6666] Memory usage = 3/4 GB (95.12%)"};
        QTest::newRow("no total") << 0ull << 0ull << 0 << int(StatusSeverityLevel::StatusAcceptable)
                                  << QStringList();
        // A reply with more free than total memory does not wrap around into a huge figure.
        QTest::newRow("free above total")
            << 5000ull << 4096ull << 0 << int(StatusSeverityLevel::StatusAcceptable) << QStringList();
    }
    void memory() {
        QFETCH(qulonglong, freeMB);
        QFETCH(qulonglong, totalMB);
        QFETCH(int, usage);
        QFETCH(int, level);
        QFETCH(QStringList, lines);
        connectServer();
        status_->setMemory(1, 1); // a change, so that also the zero figures are checked
        // Nothing is logged for 75 % or for the zero cases. Only the nearly full row falls to
        // Error and writes its line.
        status_->setMemory(freeMB, totalMB);
        QCOMPARE(status_->property("memoryUsage").toInt(), usage);
        QCOMPARE(int(status_->memoryUsageStatus()), level);
        QCOMPARE(takeLines(), lines);
    }

    // The rows give the state, its name and the expected flags. Updating and Up both count as
    // connected; only Up counts as connected but not updating.
    void runStateProperties_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("runStateStatus");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("updating");
        QTest::addColumn<bool>("upAndNotUpdating");
        QTest::newRow("down") << 0 << "SystemDown" << 0 << false << false << false;
        QTest::newRow("connecting") << 1 << "SystemConnecting" << 1 << false << false << false;
        QTest::newRow("updating") << 2 << "SystemUpdating" << 1 << true << true << false;
        QTest::newRow("up") << 3 << "SystemUp" << 2 << true << false << true;
    }
    void runStateProperties() {
        QFETCH(int, state);
        QFETCH(QString, description);
        QFETCH(int, runStateStatus);
        QFETCH(bool, connected);
        QFETCH(bool, updating);
        QFETCH(bool, upAndNotUpdating);
        // The status starts out in SystemDown. Going to Up first makes the down row a real change
        // rather than a repeat of the starting state.
        if (state == ServerStatus::SystemDown) {
            status_->setServerRunState(ServerStatus::SystemUp);
        }
        status_->setServerRunState(static_cast<ServerStatus::ServerState>(state));
        QCOMPARE(status_->property("serverRunState").toInt(), state);
        QCOMPARE(status_->property("description").toString(), description);
        QCOMPARE(status_->property("runStateStatus").toInt(), runStateStatus);
        QCOMPARE(status_->property("isConnected").toBool(), connected);
        // Both isConfigurable and dataValid follow isConnected in every row.
        QCOMPARE(status_->property("isConfigurable").toBool(), connected);
        QCOMPARE(status_->property("dataValid").toBool(), connected);
        QCOMPARE(status_->property("isUpdating").toBool(), updating);
        QCOMPARE(status_->property("isConnectedButNotUpdating").toBool(), upAndNotUpdating);
    }

    // The repeated Connecting call is not a change, so it logs no line and emits no signal. That
    // leaves three changes. serverFullyUp fires once on reaching Up, and serverDisconnected fires
    // once on falling to Down.
    void runStateChangesAreLoggedOnce() {
        QSignalSpy changed(status_.get(), &ServerStatus::runStateChanged);
        QSignalSpy up(status_.get(), &ServerStatus::serverFullyUp);
        QSignalSpy down(status_.get(), &ServerStatus::serverDisconnected);
        status_->setServerRunState(ServerStatus::SystemConnecting);
        status_->setServerRunState(ServerStatus::SystemConnecting);
        status_->setServerRunState(ServerStatus::SystemUp);
        status_->setServerRunState(ServerStatus::SystemDown);
        QCOMPARE(takeLines(),
                 QStringList(
                     {"debug [server 10.0.0.7:6666] server state change from SystemDown to SystemConnecting",
                      "debug [server 10.0.0.7:6666] server state change from SystemConnecting to SystemUp",
                      "debug [server 10.0.0.7:6666] server state change from SystemUp to SystemDown"}));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(up.count(), 1);
        QCOMPARE(down.count(), 1);
    }

    // Fills every figure first: a 15000 ns PTP offset, 85 °C on the camera, 95 % CPU, almost full
    // memory and a Warning streaming level. It then checks that falling back to Connecting zeroes
    // each figure, sets each level to not available, and emits each figure's signal exactly once.
    void droppingToConnectingClearsEveryFigure() {
        server_->cameras = {openCamera(0, 15000, 85.0)};
        // The adapter entry holds its identity, its interface name and its temperature.
        server_->nics = {NicHealth{&kIdentities[5], "eth1", 50.0}};
        connectServer();
        status_->setCpuUsage(95);
        status_->setMemory(100, 4096);
        status_->checkPtpOffsets();
        status_->updateTemperatureStatus();
        status_->findStreamingStatus();
        QCOMPARE(status_->largestPtpOffsetNs(), 15000);
        QCOMPARE(status_->temperatureStatus(), StatusSeverityLevel::StatusError);
        QCOMPARE(status_->lowestCameraStatus(), StatusSeverityLevel::StatusWarning);

        QSignalSpy cpu(status_.get(), &ServerStatus::cpuUsageChanged);
        QSignalSpy memory(status_.get(), &ServerStatus::memoryUsageChanged);
        QSignalSpy ptp(status_.get(), &ServerStatus::largestPtpOffsetChanged);
        QSignalSpy streaming(status_.get(), &ServerStatus::streamingStatusChanged);
        status_->setServerRunState(ServerStatus::SystemConnecting);
        QCOMPARE(status_->cpuUsage(), 0);
        QCOMPARE(status_->freeMemoryMB(), 0);
        QCOMPARE(status_->totalMemoryMB(), 0);
        QCOMPARE(status_->largestPtpOffsetNs(), 0);
        for (const Level level :
             {status_->cpuUsageStatus(), status_->memoryUsageStatus(), status_->ptpOffsetStatus(),
              status_->temperatureStatus(), status_->lowestCameraStatus()}) {
            QCOMPARE(level, StatusSeverityLevel::StatusNotAvailable);
        }
        QCOMPARE(cpu.count(), 1);
        QCOMPARE(memory.count(), 1);
        QCOMPARE(ptp.count(), 1);
        QCOMPARE(streaming.count(), 1);
    }

    // The largest offset keeps its sign. Of two offsets with the same magnitude, the first one
    // wins, so -12000 is chosen before 12000. A single closed camera, or one without PTP, leaves
    // the whole set ungraded with 0 as the largest, even though another camera reports 12000. An
    // offset equal to a threshold grades the same as one just inside it. INT32_MIN, whose
    // magnitude does not fit in an int32, is still picked as the largest.
    void ptpOffsets_data() {
        QTest::addColumn<std::vector<CameraHealth>>("cameras");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("largest");
        auto closed = openCamera(1, 500);
        closed.isOpen = false;
        const auto noPtp = openCamera(1, CameraHealth::kNoPtpOffsetNs);
        QTest::newRow("no cameras") << std::vector<CameraHealth>{} << 3 << 0;
        QTest::newRow("first of equal magnitudes")
            << std::vector<CameraHealth>{openCamera(0, -12000), openCamera(1, 12000)} << 0 << -12000;
        QTest::newRow("one closed") << std::vector<CameraHealth>{openCamera(0, 12000), closed} << 3 << 0;
        QTest::newRow("one without PTP") << std::vector<CameraHealth>{openCamera(0, 12000), noPtp} << 3 << 0;
        QTest::newRow("within") << std::vector<CameraHealth>{openCamera(0, 2000), openCamera(1, -2500)} << 2
                                << -2500;
        QTest::newRow("equals the warning") << std::vector<CameraHealth>{openCamera(0, 3000)} << 2 << 3000;
        QTest::newRow("equals the error") << std::vector<CameraHealth>{openCamera(0, -10000)} << 1 << -10000;
        QTest::newRow("most negative")
            << std::vector<CameraHealth>{openCamera(0, INT32_MIN), openCamera(1, 5)} << 0 << int(INT32_MIN);
    }
    // The cameras are swapped in after connecting, so the check reads this row's list. Grading PTP
    // offsets writes nothing to the log, whatever the level.
    void ptpOffsets() {
        QFETCH(std::vector<CameraHealth>, cameras);
        QFETCH(int, level);
        QFETCH(int, largest);
        connectServer();
        server_->cameras = cameras;
        status_->checkPtpOffsets();
        QCOMPARE(int(status_->ptpOffsetStatus()), level);
        QCOMPARE(status_->largestPtpOffsetNs(), largest);
        QCOMPARE(takeLines(), QStringList()); // never logged
    }

    // A temperature of 0 counts as not measured and gives no level. Each camera's own level
    // decides which lines are written. A line appears when that level rises, as at 75 °C and again
    // at 75.5 °C after cooling to 60 °C. It does not appear while the level holds, as at 76 °C.
    void cameraTemperatures() {
        connectServer();
        server_->cameras = {openCamera(0, 0, 0.0)};
        status_->updateTemperatureStatus();
        QCOMPARE(status_->temperatureStatus(),
                 StatusSeverityLevel::StatusNotAvailable); // not measured, not cold

        // 70/80 by default: a camera that stays warm is reported once, and again after it cooled down.
        for (const double temperature : {75.0, 76.0, 60.0, 75.5}) {
            server_->cameras = {openCamera(0, 0, temperature)};
            status_->updateTemperatureStatus();
        }
        QCOMPARE(status_->temperatureStatus(), StatusSeverityLevel::StatusWarning);
        QCOMPARE(takeLines(),
                 QStringList({"warning [server 10.0.0.7:6666] Camera cam0 temperature: 75°C",
                              "warning [server 10.0.0.7:6666] Camera cam0 temperature: 75.5°C"}));

        // A closed camera is not graded and keeps its level: reopening at the same heat says nothing new.
        server_->cameras = {openCamera(0, 0, 85.0)};
        status_->updateTemperatureStatus();
        // The camera is edited in place. The closed camera keeps its Error level but no longer
        // counts, so the overall level becomes not available.
        server_->cameras[0].isOpen = false;
        status_->updateTemperatureStatus();
        QCOMPARE(status_->temperatureStatus(), StatusSeverityLevel::StatusNotAvailable);
        server_->cameras[0].isOpen = true;
        status_->updateTemperatureStatus();
        QCOMPARE(takeLines(), QStringList({"error [server 10.0.0.7:6666] Camera cam0 temperature: 85°C"}));

        // A camera that left the server is forgotten: back again, it is reported anew.
        server_->cameras = {openCamera(1, 0, 40.0)};
        // Cam0 is absent from this check, so its remembered level is dropped. When it returns at
        // 85 °C, that counts as a new rise to Error.
        status_->updateTemperatureStatus();
        server_->cameras = {openCamera(0, 0, 85.0), openCamera(1, 0, 40.0)};
        status_->updateTemperatureStatus();
        QCOMPARE(takeLines(), QStringList({"error [server 10.0.0.7:6666] Camera cam0 temperature: 85°C"}));
    }

    // Adapters are graded on the same scale as cameras, and the overall level is the worst of all
    // of them. Camera lines come before adapter lines. An adapter at -1 °C is not graded and
    // writes no line. When eth1 cools to 60 °C, the overall level drops to the camera's Warning
    // without a line.
    void adapterTemperaturesJoinTheCameras() {
        connectServer();
        server_->cameras = {openCamera(0, 0, 72.0)};
        server_->nics = {NicHealth{&kIdentities[5], "eth1", 96.0}, NicHealth{&kIdentities[6], "eth2", -1.0}};
        status_->updateTemperatureStatus();
        QCOMPARE(status_->temperatureStatus(), StatusSeverityLevel::StatusError);
        QCOMPARE(takeLines(), QStringList({"warning [server 10.0.0.7:6666] Camera cam0 temperature: 72°C",
                                           "error [server 10.0.0.7:6666] Interface eth1 temperature: 96°C"}));
        server_->nics[0].temperature = 60.0;
        status_->updateTemperatureStatus();
        QCOMPARE(status_->temperatureStatus(), StatusSeverityLevel::StatusWarning);
        QCOMPARE(takeLines(), QStringList());
    }

    // The status views compare the levels with the scale's names and the run state with the state names.
    void qmlComparesLevelsByName() {
        // Makes the LumoraPro module, with its level and state names, importable by the inline
        // component.
        QVERIFY(vela::registerQmlTypes());
        connectServer();
        // 85 % lies between the default thresholds, so the CPU grades as Warning. Memory is never
        // set in this test, so it stays unavailable.
        status_->setCpuUsage(85);
        QQmlEngine engine;
        engine.rootContext()->setContextProperty("status", status_.get());
        QQmlComponent component(&engine);
        component.setData(
            "import QtQml 2.15\nimport LumoraPro 1.0\nQtObject {\n"
            "  property bool cpuWarning: status.cpuUsageStatus === StatusSeverityLevel.StatusWarning\n"
            "  property bool up: status.serverRunState === ServerStatus.SystemUp\n"
            "  property bool memoryUnknown: status.memoryUsageStatus === "
            "StatusSeverityLevel.StatusNotAvailable\n"
            "}",
            QUrl());
        // The component is created without a parent, so the caller owns it. The unique_ptr deletes
        // it at the end of the test, before cleanup destroys the status it binds to.
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        QVERIFY(view->property("cpuWarning").toBool());
        QVERIFY(view->property("up").toBool());
        QVERIFY(view->property("memoryUnknown").toBool());
        // The bindings are re-evaluated on the status signals. After falling to Connecting, the
        // CPU level is no longer Warning and the state is no longer Up.
        status_->setServerRunState(ServerStatus::SystemConnecting);
        QVERIFY(!view->property("cpuWarning").toBool());
        QVERIFY(!view->property("up").toBool());
    }

    // The totals include closed cameras: 3 + 4 gives 7 dropped frames, and the closed camera's
    // Error decides the lowest status. Only open cameras are counted as open, which gives 2. One
    // signal marks the change from not available to Error.
    void camerasStreamingAndTotals() {
        QCOMPARE(status_->lowestCameraStatus(), StatusSeverityLevel::StatusNotAvailable);
        status_->findStreamingStatus();
        QCOMPARE(status_->lowestCameraStatus(), StatusSeverityLevel::StatusNotAvailable); // no cameras

        auto streaming = openCamera(0);
        streaming.isStreaming = true;
        streaming.streamingStatus = StatusSeverityLevel::StatusAcceptable;
        streaming.droppedFrameCount = 3;
        streaming.missedSaveCount = 1;
        auto closed = openCamera(1);
        closed.isOpen = false;
        closed.streamingStatus = StatusSeverityLevel::StatusError;
        closed.droppedFrameCount = 4;
        server_->cameras = {streaming, openCamera(2), closed};
        QSignalSpy changed(status_.get(), &ServerStatus::streamingStatusChanged);
        status_->findStreamingStatus();
        QCOMPARE(status_->lowestCameraStatus(), StatusSeverityLevel::StatusError);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(status_->property("openCameraCount").toInt(), 2);
        QCOMPARE(status_->property("droppedFramesTotal").toInt(), 7);
        QCOMPARE(status_->property("missedFramesTotal").toInt(), 1);
        QCOMPARE(status_->streamingCameraCount(), 1);
    }
};

LUMORA_QTEST_MAIN(ServerStatusTest)
#include "ServerStatusTest.moc"

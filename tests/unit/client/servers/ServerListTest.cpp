// The server list with servers that reach no network (their request clients cut off, their run states set
// by the test): the health folding rules as a table, adding and removing servers, the busy cursor, the
// synchronised stop with synthetic record-limit replies, and the deletion of a capture's images.

#include "servers/ServerList.h"
#include "cameras/Camera.h"
#include "cameras/DisplayGroup.h"
#include "cameras/DisplayGroupList.h"
#include "devices/StorageDeviceList.h"
#include "servers/ExportServer.h"
#include "servers/Exportable.h"
#include "servers/ServerInfo.h"
#include "servers/ServerListAggregates.h"
#include "takes/ExportManager.h"
#include "takes/ExportPath.h"
#include "takes/RecordCapture.h"

#include "app/Registration.h"

#include "RemoteCameraClient.h"
#include "RemoteServerClient.h"
#include "ServerTestSupport.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::Camera;
using vela::CameraStatus;
using vela::Server;
using vela::ServerFigures;
using vela::ServerList;
using vela::ServerStatus;
using vela::StatusSeverityLevel;
using Level = StatusSeverityLevel::Level;
using Serials = std::vector<tessel::serial_id_t>;
using Limits = std::vector<tessel::SetRecordLimitRequestInfo>;

// Declared so these vectors can be held in QVariants: the spies store signal arguments as
// QVariants, and the tests read them back with value<...>().
Q_DECLARE_METATYPE(std::vector<tessel::serial_id_t>)
Q_DECLARE_METATYPE(std::vector<tessel::SetRecordLimitRequestInfo>)
Q_DECLARE_METATYPE(std::vector<tessel::DeletePathRequestInfo>)
Q_DECLARE_METATYPE(std::vector<vela::ServerFigures>)
Q_DECLARE_METATYPE(std::vector<tessel::ExportJob>)
Q_DECLARE_METATYPE(std::vector<tessel::CAMERA_PARAMETER>)

namespace {

// Short names for the severity levels used across the tables.
constexpr Level kError = StatusSeverityLevel::StatusError;
constexpr Level kWarning = StatusSeverityLevel::StatusWarning;
constexpr Level kAcceptable = StatusSeverityLevel::StatusAcceptable;
constexpr Level kNotAvailable = StatusSeverityLevel::StatusNotAvailable;

// Temperature is given the PTP level, so one expected column checks how both of them fold;
// offsetNs and state default to zero and SystemUp.
ServerFigures figures(Level ptp, Level cpu, int offsetNs = 0,
                      ServerStatus::ServerState state = ServerStatus::SystemUp) {
    ServerFigures server;
    server.ptpOffset = ptp;
    server.temperature = ptp;
    server.cpuUsage = cpu;
    server.largestPtpOffsetNs = offsetNs;
    server.runState = state;
    return server;
}

// One element of a record-limit reply: the camera, its frame rate and the number of frames it has
// saved so far.
tessel::GetRecordLimitInfoResponseInfo progress(tessel::serial_id_t serial, int32_t rate, uint32_t saved) {
    tessel::GetRecordLimitInfoResponseInfo element;
    element.serial = serial;
    element.frameRate = rate;
    element.framesSaved = saved;
    return element;
}

// Reads only the first argument of the first emission, so the spy must already have caught a
// signal; each limit is reduced to its serial and its end frame.
std::vector<std::pair<tessel::serial_id_t, uint32_t>> limitsOf(const QSignalSpy& spy) {
    std::vector<std::pair<tessel::serial_id_t, uint32_t>> limits;
    for (const auto& limit : spy.at(0).at(0).value<Limits>()) {
        limits.emplace_back(limit.serial, limit.recordLimit);
    }
    return limits;
}

// An item with one job of one entry for every server.
class OneJobItem : public vela::Exportable {
public:
    // Ignores the end of an export, so nothing is counted for this item.
    void exportFinished(QString) override {}
    // Each server is handed one job holding one default entry, so every server that is up takes a
    // part.
    std::vector<tessel::ExportJob> exportJobsForServer(vela::Server*) override {
        tessel::ExportJob job;
        job.entries.push_back(ExportJobEntry{});
        return {job};
    }
    QString exportAbsolutePath() override { return QStringLiteral("/tmp/out"); }
    QString displayName() const override { return QStringLiteral("item"); }
};

} // namespace

// An item of one job per server that counts how often it was marked exported.
class CountingItem : public OneJobItem {
public:
    // The name is what the exporter's log lines show after [export:.
    explicit CountingItem(QString name) : name_(std::move(name)) {}
    // exported_ stays 0 when a part fails, which the tests check for each failing item.
    void exportFinished(QString) override { ++exported_; }
    QString displayName() const override { return name_; }
    int exported_ = 0;

private:
    QString name_;
};

// Servers made here reach no network: their outgoing request signals are cut from the clients, so
// the spies are the only receivers.
class ServerListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::ModelContext> model_;
    std::unique_ptr<ServerList> list_;

    // A server of the list that sends nothing, in the given run state.
    Server* addServer(const QString& address, int port,
                      ServerStatus::ServerState state = ServerStatus::SystemUp) {
        // userAddServer returns nothing, so the server is looked up; the result is null when the
        // address or port was refused.
        list_->userAddServer(address, port);
        Server* server = list_->findServer(address, port);
        if (server != nullptr) {
            // Cutting every connection from the server to its client leaves the request signals
            // visible to the spies only.
            disconnect(server, nullptr, server->client(), nullptr);
            // Its first connection attempt (queued at construction) runs now, before the state is set.
            QCoreApplication::sendPostedEvents(server, QEvent::MetaCall);
            // The run state is set by the test, because no server process ever answers.
            server->status()->setServerRunState(state);
        }
        return server;
    }

    // A camera of `server` that sends nothing, discovered and so placed in the first display group.
    Camera* addCamera(Server* server, tessel::serial_id_t serial) {
        // Only the serial is filled in; the rest of the discovery record keeps its defaults.
        tessel::CameraDiscoveryInfo discovery;
        discovery.camera.serial = serial;
        server->addDiscoveredCamera(discovery);
        Camera* camera = server->findCamera(serial);
        disconnect(camera, nullptr, camera->requestClient(), nullptr);
        return camera;
    }

    // A camera recording; with `ptp`, PTP-triggered and recording to a disk of its server.
    Camera* recordingCamera(Server* server, tessel::serial_id_t serial, bool ptp) {
        Camera* camera = addCamera(server, serial);
        // Set before opening, so the camera streams without thumbnails once it starts.
        camera->setStreamSetting(Camera::StreamNoThumbail);
        camera->status()->setState(CameraStatus::CameraOpened);
        tessel::StreamingResponseInfo started;
        started.serial = serial;
        started.ptpGated = ptp;
        started.result.error = tessel::SUCCESS;
        // The reply's ptpGated flag is what the check below expects isPtpTriggered() to mirror.
        camera->startStreamingReplyRecv(started);
        if (ptp) {
            // One disk per server: a second PTP camera on the same server reuses /dev/sdz instead
            // of adding it again.
            if (server->storageDeviceList()->findByName(QStringLiteral("/dev/sdz")) == nullptr) {
                server->addStorageDevice(vela::test::discoveredStorage("/dev/sdz", "/mnt/z"));
            }
            camera->assignStorageDevice(server->storageDeviceList()->findByName(QStringLiteral("/dev/sdz")));
        }
        camera->status()->setState(CameraStatus::CameraRecordingActive);
        // Returns null if the setup did not take effect, so a caller's QVERIFY(a && b ...) fails
        // at once and not later in a confusing place.
        if (camera->isPtpTriggered() != ptp || (camera->recordingStorageDevice() != nullptr) != ptp) {
            return nullptr;
        }
        return camera;
    }

private slots:
    void initTestCase() {
        // Must run before any server is made in this test binary.
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        // Registered so that queued signals and the spies can carry these argument types; the
        // model index and layout hint types are for the layoutChanged spy in removingServers.
        qRegisterMetaType<Serials>();
        qRegisterMetaType<Limits>();
        qRegisterMetaType<std::vector<tessel::DeletePathRequestInfo>>();
        qRegisterMetaType<std::vector<tessel::ExportJob>>();
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    }

    // A fresh model and list for each test, so servers, cameras and logged lines never carry over.
    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        list_ = std::make_unique<ServerList>(model_->context());
    }

    void cleanup() {
        // The list goes first, because it was built from the model's context.
        list_.reset();
        model_.reset();
    }

    void emptySystem() {
        // With no servers, every folded level is not available, and the lowest run state reads
        // SystemUp.
        QCOMPARE(list_->globalDiskSpaceStatus(), kNotAvailable);
        QCOMPARE(list_->globalMemoryUsageStatus(), kNotAvailable);
        QCOMPARE(list_->globalCpuUsageStatus(), kNotAvailable);
        QCOMPARE(list_->globalPtpOffsetStatus(), kNotAvailable);
        QCOMPARE(list_->globalTemperatureStatus(), kNotAvailable);
        QCOMPARE(list_->globalLowestCameraStatus(), kNotAvailable);
        QCOMPARE(list_->globalLowestRunState(), ServerStatus::SystemUp);
        QCOMPARE(list_->property("globalLowestRunStateDescription").toString(), QStringLiteral("SystemUp"));
        // The counts are read through the property names that QML uses.
        for (const char* count : {"numServersRunning", "numCameras", "numOpenCameras", "numStreamingCameras",
                                  "totalDroppedFrames", "totalMissedSaves", "largestPtpOffsetNs"}) {
            QCOMPARE(list_->property(count).toInt(), 0);
        }
        QCOMPARE(list_->containsLocalHost(), false);
        // The status timer repeats every second; waiting up to 1.5 s must catch at least one
        // statusUpdate.
        QCOMPARE(list_->statusTimer()->interval(), 1000);
        QVERIFY(list_->statusTimer()->isActive() && !list_->statusTimer()->isSingleShot());
        QSignalSpy ticks(list_.get(), &ServerList::statusUpdate);
        QVERIFY(ticks.wait(1500));
    }

    // Each row folds a list of per-server figures and gives the expected PTP and temperature
    // level, CPU level, offset, lowest run state and number of running servers.
    void folding_data() {
        QTest::addColumn<std::vector<ServerFigures>>("servers");
        QTest::addColumn<Level>("ptp");
        QTest::addColumn<Level>("cpu");
        QTest::addColumn<int>("offsetNs");
        QTest::addColumn<ServerStatus::ServerState>("runState");
        QTest::addColumn<int>("running");
        using S = std::vector<ServerFigures>;
        // The first two rows show that the folds differ: for PTP and temperature, not available
        // wins over an error in either order, while for CPU the error wins.
        QTest::newRow("no data beside an error")
            << S{figures(kNotAvailable, kNotAvailable), figures(kError, kError)} << kNotAvailable << kError
            << 0 << ServerStatus::SystemUp << 2;
        QTest::newRow("error beside no data")
            << S{figures(kError, kError), figures(kNotAvailable, kNotAvailable)} << kNotAvailable << kError
            << 0 << ServerStatus::SystemUp << 2;
        QTest::newRow("worst wins") << S{figures(kAcceptable, kAcceptable), figures(kWarning, kWarning)}
                                    << kWarning << kWarning << 0 << ServerStatus::SystemUp << 2;
        // The offset kept is the one of largest magnitude, sign included: |-900| beats 800 in
        // either order.
        QTest::newRow("offset of largest magnitude")
            << S{figures(kAcceptable, kAcceptable, -900), figures(kAcceptable, kAcceptable, 800)}
            << kAcceptable << kAcceptable << -900 << ServerStatus::SystemUp << 2;
        QTest::newRow("offset after a smaller one")
            << S{figures(kAcceptable, kAcceptable, 800), figures(kAcceptable, kAcceptable, -900)}
            << kAcceptable << kAcceptable << -900 << ServerStatus::SystemUp << 2;
        // When the magnitudes tie, the earlier server's value, 900, is kept.
        QTest::newRow("equal magnitude: the first")
            << S{figures(kAcceptable, kAcceptable, 900), figures(kAcceptable, kAcceptable, -900)}
            << kAcceptable << kAcceptable << 900 << ServerStatus::SystemUp << 2;
        // SystemConnecting ranks lowest of the three states, and SystemUpdating counts as running
        // alongside SystemUp, which gives 2.
        QTest::newRow("run states")
            << S{figures(kNotAvailable, kNotAvailable, 0, ServerStatus::SystemUpdating),
                 figures(kNotAvailable, kNotAvailable, 0, ServerStatus::SystemConnecting),
                 figures(kNotAvailable, kNotAvailable, 0, ServerStatus::SystemUp)}
            << kNotAvailable << kNotAvailable << 0 << ServerStatus::SystemConnecting << 2;
    }

    void folding() {
        QFETCH(std::vector<ServerFigures>, servers);
        QFETCH(Level, ptp);
        QFETCH(Level, cpu);
        QFETCH(int, offsetNs);
        QFETCH(ServerStatus::ServerState, runState);
        QFETCH(int, running);
        // foldServerFigures works on plain figures, so no server objects are needed here.
        const vela::SystemFigures system = vela::foldServerFigures(servers);
        QCOMPARE(system.ptpOffset, ptp);
        QCOMPARE(system.temperature, ptp);
        QCOMPARE(system.cpuUsage, cpu);
        QCOMPARE(system.largestPtpOffsetNs, offsetNs);
        QCOMPARE(system.lowestRunState, runState);
        QCOMPARE(system.serversRunning, running);
    }

    // The figures are read from the servers at every read.
    void figuresFollowTheServers() {
        // The second server is left connecting, so only the first counts as running until the
        // second is set up below.
        Server* first = addServer(QStringLiteral("127.0.0.2"), 1);
        Server* second = addServer(QStringLiteral("127.0.0.3"), 1, ServerStatus::SystemConnecting);
        addCamera(first, 1)->status()->setState(CameraStatus::CameraStreaming);
        addCamera(second, 2)->status()->setState(CameraStatus::CameraOpened);
        addCamera(second, 3);
        QCOMPARE(list_->numServersRunning(), 1);
        QCOMPARE(list_->numCameras(), 3);
        // Opened and streaming cameras both count as open, giving 2; only the streaming camera
        // counts as streaming.
        QCOMPARE(list_->numOpenCameras(), 2);
        QCOMPARE(list_->numStreamingCameras(), 1);
        QCOMPARE(list_->globalLowestRunStateDescription(), QStringLiteral("SystemConnecting"));
        // A CPU usage of 100 folds to an error at once, without waiting for a status tick.
        first->status()->setCpuUsage(100);
        QCOMPARE(list_->globalCpuUsageStatus(), kError);
        second->status()->setServerRunState(ServerStatus::SystemUp);
        QCOMPARE(list_->numServersRunning(), 2);
    }

    void addingServers() {
        QSignalSpy changed(list_.get(), &ServerList::serversChanged);
        list_->userAddServer(QStringLiteral("127.0.0.1"), 6666);
        list_->userAddServer(QStringLiteral("127.0.0.1"), 6666);
        list_->userAddServer(QStringLiteral("127.0.0.1"), 6667);
        list_->userAddServer(QStringLiteral("not an address"), 6668);
        list_->userAddServer(QStringLiteral("127.0.0.5"), 70000);
        QCOMPARE(list_->serverCount(), 2);
        // serversChanged fires once for each accepted server and not for the refused ones.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(list_->servers()->rowCount(), 2);
        QVERIFY(list_->containsLocalHost());
        const QStringList lines = model_->takeLines();
        QCOMPARE(
            lines.count(QStringLiteral("warning A server with address 127.0.0.1:6666 cannot be added since "
                                       "it already exists in the system.")),
            1);
        QVERIFY(
            lines.contains(QStringLiteral("warning A server with address 127.0.0.5:70000 cannot be added: "
                                          "the port must lie between 1 and 65535.")));
        Server* second = list_->findServer(QStringLiteral("127.0.0.1"), 6667);
        QVERIFY(second != nullptr);
        // The list is the parent of each server it adds, and the second server added sits at index
        // 1.
        QCOMPARE(second->parent(), list_.get());
        QCOMPARE(list_->serverObjects().at(1), second);
        QCOMPARE(list_->findServer(QStringLiteral("127.0.0.1"), 6668), nullptr);
    }

    // A server updating a camera's firmware stays; another goes with its cameras, which leave every
    // display group.
    void removingServers() {
        Server* updating = addServer(QStringLiteral("127.0.0.2"), 1);
        Server* leaving = addServer(QStringLiteral("127.0.0.3"), 1);
        addCamera(updating, 1)->status()->setState(CameraStatus::CameraOpened);
        Camera* gone = addCamera(leaving, 2);
        // Starting a firmware update on camera 1 puts that camera's server into the updating
        // state.
        list_->userUpdateFirmware(QUrl::fromLocalFile(QStringLiteral("/tmp/fw.bin")),
                                  {updating->findCamera(1)});
        QVERIFY(updating->status()->isUpdating());
        QVERIFY(!leaving->status()->isUpdating());
        vela::DisplayGroup* group = list_->displayGroups()->groupList().at(0);
        QCOMPARE(group->groupName(), QStringLiteral("default"));
        // Serial numbers are shown zero-padded to eight digits.
        QCOMPARE(group->serialNumbers(), (QStringList{"00000001", "00000002"}));

        // A server that is updating firmware cannot be removed, and the list keeps both servers.
        QVERIFY(!list_->userRemoveServer(updating));
        QCOMPARE(list_->serverCount(), 2);

        QSignalSpy removed(list_.get(), &ServerList::camerasRemovedFromSystem);
        // The server model reports a removal as one layout change.
        QSignalSpy layout(list_->servers(), &QAbstractItemModel::layoutChanged);
        QPointer<Server> watch(leaving);
        QVERIFY(list_->userRemoveServer(leaving));
        QCOMPARE(list_->serverCount(), 1);
        QCOMPARE(layout.count(), 1);
        QCOMPARE(removed.count(), 1);
        // camerasRemovedFromSystem carries the removed server's cameras, and those cameras also
        // leave the display groups.
        QCOMPARE(removed.at(0).at(0).value<std::vector<Camera*>>(), std::vector<Camera*>{gone});
        QCOMPARE(group->serialNumbers(), QStringList{"00000001"});
        // The server object is deleted later, so this check spins the event loop until the guarded
        // pointer clears.
        QTRY_VERIFY(watch.isNull());
        // Removing a server that is no longer in the list returns false.
        QVERIFY(!list_->userRemoveServer(leaving));
    }

    // The wait cursor is up while any server has a long request, and a busy server removed takes it along.
    void busyCursor() {
        Server* first = addServer(QStringLiteral("127.0.0.2"), 1);
        Server* second = addServer(QStringLiteral("127.0.0.3"), 1);
        QSignalSpy changed(list_.get(), &ServerList::hasLongRequestChanged);
        // Two servers turning busy raise the wait cursor once, and hasLongRequest reads 1 while
        // any server is busy.
        first->longRequestTimeout();
        second->longRequestTimeout();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(list_->hasLongRequest(), 1);
        QVERIFY(QApplication::overrideCursor() != nullptr);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // The other server is still busy, so nothing changes.
        first->requestEnded();
        QCOMPARE(changed.count(), 1);
        // Removing the last busy server drops the flag and restores the cursor.
        QVERIFY(list_->userRemoveServer(second));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(list_->hasLongRequest(), 0);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // One end frame per frame rate: a quarter of a second beyond the first camera seen at that rate. The
    // set-limit requests leave only once every server answered, each with its own cameras.
    void synchronisedStop() {
        Server* first = addServer(QStringLiteral("127.0.0.2"), 1);
        Server* second = addServer(QStringLiteral("127.0.0.3"), 1);
        Camera* a = recordingCamera(first, 1, true);
        Camera* b = recordingCamera(first, 2, true);
        // A camera that is not PTP-triggered is stopped at once; only PTP cameras are asked how
        // far they recorded.
        Camera* direct = recordingCamera(first, 4, false);
        Camera* c = recordingCamera(second, 3, true);
        QVERIFY(a && b && direct && c);
        QSignalSpy askFirst(first, &Server::getRecordLimitInfoRequestSend);
        QSignalSpy askSecond(second, &Server::getRecordLimitInfoRequestSend);
        QSignalSpy stopFirst(first, &Server::stopRecordCameraListRequestSend);
        QSignalSpy stopSecond(second, &Server::stopRecordCameraListRequestSend);
        QSignalSpy limitFirst(first, &Server::setRecordLimitCameraListRequestSend);
        QSignalSpy limitSecond(second, &Server::setRecordLimitCameraListRequestSend);

        list_->stopRecordingOnServers({a, b, direct, c});
        // Each server is asked only about its own PTP cameras.
        QCOMPARE(askFirst.at(0).at(0).value<Serials>(), (Serials{1, 2}));
        QCOMPARE(askSecond.at(0).at(0).value<Serials>(), Serials{3});
        QCOMPARE(stopFirst.count(), 1);
        QCOMPARE(stopFirst.at(0).at(0).value<Serials>(), Serials{4});
        QCOMPARE(stopSecond.count(), 0);
        // No limit is set until every server that was asked has answered.
        QVERIFY(list_->isWaitingForRecordLimits());

        // The replies come through the servers' own reply slots.
        first->getRecordLimitInfoCameraListReplyRecv({progress(1, 100, 1000), progress(2, 100, 1003)});
        // The first answer alone sends nothing.
        QCOMPARE(limitFirst.count() + limitSecond.count(), 0);
        second->getRecordLimitInfoCameraListReplyRecv({progress(3, 50, 500)});
        QCOMPARE(limitFirst.count(), 1);
        QCOMPARE(limitSecond.count(), 1);
        using L = std::vector<std::pair<tessel::serial_id_t, uint32_t>>;
        // The expected ends fit framesSaved + 1 + frameRate / 4, in integer division, taken from
        // the first camera seen at each rate: 1000 + 1 + 25 = 1026 for both cameras at 100 fps,
        // even though camera 2 saved 1003 frames, and 500 + 1 + 12 = 513 at 50 fps.
        QCOMPARE(limitsOf(limitFirst), (L{{1, 1026}, {2, 1026}}));
        QCOMPARE(limitsOf(limitSecond), (L{{3, 513}}));
        QVERIFY(!list_->isWaitingForRecordLimits());

        // A late or repeated reply starts nothing.
        second->getRecordLimitInfoCameraListReplyRecv({progress(3, 50, 600)});
        QCOMPARE(limitSecond.count(), 1);
    }

    // A server that never answers holds every set-limit request back; once it is down, every camera still
    // recording on the servers that are up is stopped at once.
    void stopWithAServerThatNeverAnswers() {
        Server* first = addServer(QStringLiteral("127.0.0.2"), 1);
        Server* silent = addServer(QStringLiteral("127.0.0.3"), 1);
        Camera* a = recordingCamera(first, 1, true);
        Camera* b = recordingCamera(first, 2, true);
        Camera* c = recordingCamera(silent, 3, true);
        QVERIFY(a && b && c);
        QSignalSpy limitFirst(first, &Server::setRecordLimitCameraListRequestSend);
        QSignalSpy limitSilent(silent, &Server::setRecordLimitCameraListRequestSend);
        QSignalSpy stopFirst(first, &Server::stopRecordCameraListRequestSend);
        QSignalSpy stopSilent(silent, &Server::stopRecordCameraListRequestSend);

        list_->stopRecordingOnServers({a, b, c});
        // The first server answers; the 50 ms wait that follows runs the event loop, which shows
        // that no timer sends limits on one answer alone.
        first->getRecordLimitInfoCameraListReplyRecv({progress(1, 100, 1000), progress(2, 100, 1003)});
        // No limit request may go out on the first reply alone.
        QTest::qWait(50);
        QCOMPARE(limitFirst.count() + limitSilent.count(), 0);
        QCOMPARE(stopFirst.count() + stopSilent.count(), 0);

        // Drains earlier lines, so the error below is searched for on its own.
        model_->takeLines();
        // The server going down ends the wait: the first server's cameras are stopped at once with
        // no end frame, the silent server gets no stop request, and an error is logged.
        silent->status()->setServerRunState(ServerStatus::SystemDown);
        QCOMPARE(stopFirst.count(), 1);
        QCOMPARE(stopFirst.at(0).at(0).value<Serials>(), (Serials{1, 2}));
        QCOMPARE(stopSilent.count(), 0);
        // The stop request alone moves camera a to stopping, without any reply from a server.
        QCOMPARE(a->status()->state(), CameraStatus::CameraStoppingRecording);
        QVERIFY(model_->takeLines().contains(QStringLiteral(
            "error Server 127.0.0.3:1 left before telling how far its cameras recorded; stopping "
            "every camera still recording without a common end frame.")));
        QVERIFY(!list_->isWaitingForRecordLimits());
        // Its reply, should it still come, sets no limit.
        silent->getRecordLimitInfoCameraListReplyRecv({progress(3, 100, 10)});
        QCOMPARE(limitFirst.count() + limitSilent.count(), 0);
    }

    // A server removed once it has answered leaves the stop to the others' answers; one removed before it
    // answered stops every camera still recording at once.
    void serversRemovedDuringAStop() {
        Server* leaving = addServer(QStringLiteral("127.0.0.2"), 1);
        Server* staying = addServer(QStringLiteral("127.0.0.3"), 1);
        Camera* a = recordingCamera(leaving, 1, true);
        Camera* b = recordingCamera(staying, 2, true);
        QVERIFY(a && b);
        QSignalSpy limitStaying(staying, &Server::setRecordLimitCameraListRequestSend);
        list_->stopRecordingOnServers({a, b});
        leaving->getRecordLimitInfoCameraListReplyRecv({progress(1, 100, 4000)});
        // Removing a server that has already answered lets the stop go on with the other servers'
        // answers.
        QVERIFY(list_->userRemoveServer(leaving));
        QCOMPARE(limitStaying.count(), 0);
        staying->getRecordLimitInfoCameraListReplyRecv({progress(2, 100, 10)});
        using L = std::vector<std::pair<tessel::serial_id_t, uint32_t>>;
        // 10 + 1 + 100 / 4 = 36 is the end frame for camera b at 100 fps.
        QCOMPARE(limitsOf(limitStaying), (L{{2, 36}}));

        Server* silent = addServer(QStringLiteral("127.0.0.4"), 1);
        Camera* c = recordingCamera(silent, 3, true);
        // b is put back into recording so it takes part in a second stop.
        b->status()->setState(CameraStatus::CameraRecordingActive);
        QVERIFY(c);
        QSignalSpy stopStaying(staying, &Server::stopRecordCameraListRequestSend);
        list_->stopRecordingOnServers({b, c});
        staying->getRecordLimitInfoCameraListReplyRecv({progress(2, 100, 50)});
        // Removing a server before it answered stops every camera still recording at once: b on
        // the staying server is stopped, and no further limit is sent.
        QVERIFY(list_->userRemoveServer(silent));
        QCOMPARE(stopStaying.count(), 1);
        QCOMPARE(stopStaying.at(0).at(0).value<Serials>(), Serials{2});
        QCOMPARE(limitStaying.count(), 1);
    }

    // A server already down is not waited for: its cameras were closed when it went down.
    void stopIgnoresAServerAlreadyDown() {
        Server* first = addServer(QStringLiteral("127.0.0.2"), 1);
        // A server that is already down is left out of the request for limits, so its silence
        // holds nothing back.
        Server* down = addServer(QStringLiteral("127.0.0.3"), 1, ServerStatus::SystemDown);
        Camera* a = recordingCamera(first, 1, true);
        QVERIFY(a);
        QSignalSpy askDown(down, &Server::getRecordLimitInfoRequestSend);
        QSignalSpy limitFirst(first, &Server::setRecordLimitCameraListRequestSend);
        list_->stopRecordingOnServers({a});
        QCOMPARE(askDown.count(), 0);
        first->getRecordLimitInfoCameraListReplyRecv({progress(1, 30, 90)});
        QCOMPARE(limitFirst.count(), 1);
        using L = std::vector<std::pair<tessel::serial_id_t, uint32_t>>;
        // 90 + 1 + 30 / 4 = 98 at 30 fps.
        QCOMPARE(limitsOf(limitFirst), (L{{1, 98}}));
    }

    // Only the servers that took a part are waited for; each finishing removes its address and port.
    void exportFanOut() {
        QSignalSpy finished(list_.get(), &ServerList::allServersFinishedExport);
        // With no export running there is no server to wait for, so a finish report ends the
        // export at once.
        list_->serverFinishedCurrentExport(QStringLiteral("10.0.0.9"));
        QCOMPARE(finished.count(), 1);

        Server* up = addServer(QStringLiteral("127.0.0.2"), 1);
        Server* down = addServer(QStringLiteral("127.0.0.3"), 1, ServerStatus::SystemDown);
        Server* alsoUp = addServer(QStringLiteral("127.0.0.4"), 1);
        OneJobItem item;
        QSignalSpy sentUp(up->exportServer(), &vela::ExportServer::exportCapturesRequestSend);
        QSignalSpy sentDown(down->exportServer(), &vela::ExportServer::exportCapturesRequestSend);
        model_->takeLines();
        // The down server takes no part and an error is logged for it; the two servers that are up
        // are listed as address:port.
        list_->startExportOnServers(&item, EXPORT_TIFF);
        QCOMPARE(list_->exportingServers(), (QStringList{"127.0.0.2:1", "127.0.0.4:1"}));
        QCOMPARE(sentDown.count(), 0);
        QCOMPARE(sentUp.count(), 1);
        const auto jobs = sentUp.at(0).at(0).value<std::vector<tessel::ExportJob>>();
        QCOMPARE(jobs.size(), std::size_t{1});
        // The job carries the format that was passed to startExportOnServers.
        QCOMPARE(jobs[0].format, EXPORT_TIFF);
        QVERIFY(model_->takeLines().contains(
            QStringLiteral("error [server 127.0.0.3:1] Server down, cannot export images for item")));

        // The completion signal carries only an address, and the finish signal fires only after
        // the last server completes.
        emit up->exportServer()->currentExportCompleted(QStringLiteral("127.0.0.2"));
        QCOMPARE(finished.count(), 1);
        emit alsoUp->exportServer()->currentExportCompleted(QStringLiteral("127.0.0.4"));
        QCOMPARE(finished.count(), 2);
        QVERIFY(list_->exportingServers().isEmpty());
    }

    // Two servers on one host are told apart by their port. A part of an export fails with a server that is
    // lost or removed during it, or that reports a job error; the other servers go on, the item is not
    // marked exported and the queue moves on. A cancel ends once the servers still exporting are lost.
    void exportPartsFailWithTheirServer() {
        Server* first = addServer(QStringLiteral("127.0.0.2"), 1);
        Server* second = addServer(QStringLiteral("127.0.0.2"), 2);
        Server* third = addServer(QStringLiteral("127.0.0.3"), 1);
        for (Server* server : {first, second, third}) {
            // Export requests are cut from the clients as well, so only the spies see them.
            disconnect(server->exportServer(), nullptr, server->client(), nullptr);
        }
        vela::ExportManager exporter(model_->context(), list_.get());
        CountingItem lost(QStringLiteral("lost")), jobError(QStringLiteral("jobError")),
            cancelled(QStringLiteral("cancelled"));
        // The exporter is paused while the three items are queued, so none starts before all are
        // in; resuming starts the first item on every server that is up.
        exporter.setPaused(true);
        for (CountingItem* item : {&lost, &jobError, &cancelled}) {
            QVERIFY(exporter.enqueueExport(item));
        }
        exporter.setPaused(false);
        QCOMPARE(exporter.currentExport(), &lost);
        QCOMPARE(list_->exportingServers(), (QStringList{"127.0.0.2:1", "127.0.0.2:2", "127.0.0.3:1"}));

        // A default progress reply from the first server ends its part, and the item stays current
        // while the other parts are still out.
        first->exportServer()->exportProgressReplyRecv(tessel::ExportProgressInfo{}, {});
        // The second server is lost during the export, which fails its part with the reason that
        // the server was lost.
        second->status()->setServerRunState(ServerStatus::SystemDown);
        QCOMPARE(exporter.currentExport(), &lost);
        // Removing the third server fails its part as removed; with no part still out, the item
        // ends unmarked and the queue moves on.
        QVERIFY(list_->userRemoveServer(third));
        const QStringList lines = model_->takeLines();
        QVERIFY(lines.contains(QStringLiteral(
            "error [server 127.0.0.2:2] [export:lost] Export failed on this server: the server was lost")));
        QVERIFY(lines.contains(QStringLiteral("error [server 127.0.0.3:1] [export:lost] Export failed on "
                                              "this server: the server was removed")));
        QVERIFY(
            lines.contains(QStringLiteral("error [exporter] [export:lost] Export failed on 127.0.0.2:2 (the "
                                          "server was lost), 127.0.0.3:1 (the server was removed); the item "
                                          "is not marked as exported")));
        QCOMPARE(lost.exported_, 0);

        // The next item went to the one server left; it reports a job error.
        QCOMPARE(exporter.currentExport(), &jobError);
        // Only the first server is left up, so the next item goes to it alone.
        QCOMPARE(list_->exportingServers(), QStringList{"127.0.0.2:1"});
        tessel::ExportError error;
        error.error = tessel::FILE_IO;
        // A job error in the capture reply fails the part once progress ends it, even though the
        // server answered.
        first->exportServer()->exportCapturesReplyRecv({error});
        first->exportServer()->exportProgressReplyRecv(tessel::ExportProgressInfo{}, {});
        QCOMPARE(jobError.exported_, 0);
        QVERIFY(model_->takeLines().contains(
            QStringLiteral("error [exporter] [export:jobError] Export failed on "
                           "127.0.0.2:1 (1 export failure, Error::FILE_IO); the item "
                           "is not marked as exported")));

        // Cancelled, and the server is lost before it answers: the export ends all the same.
        QCOMPARE(exporter.currentExport(), &cancelled);
        // A cancel waits for the servers still exporting, and losing the last of them ends the
        // cancel.
        exporter.cancelCurrentExport();
        first->status()->setServerRunState(ServerStatus::SystemDown);
        QCOMPARE(exporter.currentExport(), nullptr);
        QVERIFY(model_->takeLines().contains(
            QStringLiteral("info [exporter] [export:cancelled] Finished cancelling export")));
        QCOMPARE(cancelled.exported_, 0);
    }

    // Look-up tables go to the server holding the camera; a camera of no server of the list gets nothing.
    void lookUpTables() {
        Server* first = addServer(QStringLiteral("127.0.0.2"), 1);
        Server* second = addServer(QStringLiteral("127.0.0.3"), 1);
        addCamera(first, 1);
        Camera* target = addCamera(second, 2);
        QSignalSpy toFirst(first, &Server::applyLutToCameraListRequestSend);
        QSignalSpy toSecond(second, &Server::applyLutToCameraListRequestSend);
        // 1024 entries of the value 7; the content plays no part, only where the table is sent.
        const std::vector<uint> table(1024, 7);
        list_->applyLutToCamera(target, table);
        QCOMPARE(toFirst.count(), 0);
        QCOMPARE(toSecond.count(), 1);
        // The request names only the target camera's serial.
        QCOMPARE(toSecond.at(0).at(0).value<Serials>(), Serials{2});

        // A server made outside the list, so the camera below belongs to no server of the list.
        std::unique_ptr<Server> outside = model_->makeServer();
        auto* stranger = new Camera(model_->context(), 9, outside.get());
        model_->takeLines();
        list_->applyLutToCamera(stranger, table);
        // The count is still the single earlier send: nothing goes out for the stranger, and a
        // warning is logged.
        QCOMPARE(toFirst.count() + toSecond.count(), 1);
        QVERIFY(model_->takeLines().contains(
            QStringLiteral("warning Camera 00000009 is on no server of the system; its look-up table was not "
                           "sent.")));
    }

    // A camera's broadcast reaches the list through its server; a camera in no group sends every server an
    // empty list, and the source camera itself is part of ALL.
    void broadcastsFromACamera() {
        Server* first = addServer(QStringLiteral("127.0.0.2"), 1);
        Server* second = addServer(QStringLiteral("127.0.0.3"), 1);
        Camera* source = addCamera(first, 1);
        source->status()->setState(CameraStatus::CameraOpened);
        addCamera(second, 2);
        QSignalSpy toFirst(first, &Server::broadcastParametersRequestSend);
        QSignalSpy toSecond(second, &Server::broadcastParametersRequestSend);
        tessel::CAMERA_PARAMETER parameter;
        // The broadcast is emitted by the camera itself and reaches the list through the camera's
        // server.
        emit source->broadcastParameter(source, parameter, vela::CQmlCameraParameter::ALL_BROADCAST);
        // The source camera is included in its own ALL broadcast, and the second server is sent an
        // empty list rather than nothing.
        QCOMPARE(toFirst.at(0).at(0).value<Serials>(), Serials{1});
        QCOMPARE(toSecond.at(0).at(0).value<Serials>(), Serials{});

        // With the source in no group, a group broadcast sends every server an empty serial list.
        list_->displayGroups()->removeFromAllGroups(source);
        emit source->broadcastParameterList(source, {parameter, parameter},
                                            vela::CQmlCameraParameter::GROUP_BROADCAST);
        QCOMPARE(toFirst.at(1).at(0).value<Serials>(), Serials{});
        QCOMPARE(toSecond.at(1).at(0).value<Serials>(), Serials{});
        // The second argument carries both parameters of the list.
        QCOMPARE(toFirst.at(1).at(1).value<std::vector<tessel::CAMERA_PARAMETER>>().size(), std::size_t{2});
    }

    // Stream settings by serial number: every server is given its own cameras of the list, also none.
    void streamSettingsBySerial() {
        Server* first = addServer(QStringLiteral("127.0.0.2"), 1);
        Server* second = addServer(QStringLiteral("127.0.0.3"), 1);
        addCamera(first, 1)->status()->setState(CameraStatus::CameraStreaming);
        addCamera(first, 2)->status()->setState(CameraStatus::CameraStreaming);
        addCamera(second, 3)->status()->setState(CameraStatus::CameraStreaming);
        QSignalSpy stopFirst(first, &Server::stopStreamingCameraListRequestSend);
        QSignalSpy stopSecond(second, &Server::stopStreamingCameraListRequestSend);
        // 12345678 names no camera and is ignored, yet the second server is still sent a stop
        // request with an empty list.
        list_->applyStreamSettingToSerials({QStringLiteral("00000002"), QStringLiteral("12345678")},
                                           Camera::NoStream);
        QCOMPARE(stopFirst.at(0).at(0).value<Serials>(), Serials{2});
        QCOMPARE(stopSecond.at(0).at(0).value<Serials>(), Serials{});
        QCOMPARE(first->findCamera(2)->streamSetting(), Camera::NoStream);
        // Only the camera that was named is changed.
        QCOMPARE(first->findCamera(1)->streamSetting(), Camera::StreamWithThumbnail);

        // Stopping all live streams: one list per server with its streaming cameras.
        list_->stopAllLiveStreams();
        // Camera 2 still counts as streaming, because its status was set by the test and no stop
        // reply has come to change it.
        QCOMPARE(stopFirst.at(1).at(0).value<Serials>(), (Serials{1, 2}));
        QCOMPARE(stopSecond.at(1).at(0).value<Serials>(), Serials{3});
    }

    // Images on a server that is down stay: the capture is not marked deleted and the error names where.
    void deletingACapture() {
        Server* up = addServer(QStringLiteral("127.0.0.2"), 1);
        Server* down = addServer(QStringLiteral("127.0.0.3"), 1, ServerStatus::SystemDown);
        QObject project;
        vela::RootExportPath root(QStringLiteral("/tmp/exports"));
        auto* capture =
            new vela::RecordCapture(model_->context(), QStringLiteral("take"), 0, &root, &project);
        for (Camera* camera : {addCamera(up, 1), addCamera(down, 2)}) {
            // Serial numbers are padded to eight digits, so camera 1's folder is
            // /mnt/z/cam00000001.
            const std::string folder = "/mnt/z/cam" + camera->serialNumber().toStdString();
            GeneralUtility::CopyStringToCharArray(folder, camera->lastRecordingInfo()->directory);
            camera->lastRecordingInfo()->result.recordingExtension = tessel::EXTENSION_RAW;
            capture->addCameraData(camera, true);
        }
        QSignalSpy deleteUp(up->exportServer(), &vela::ExportServer::deleteDirectoriesRequestSend);
        QSignalSpy deleteDown(down->exportServer(), &vela::ExportServer::deleteDirectoriesRequestSend);
        model_->takeLines();
        vela::ExportManager exporter(model_->context(), list_.get());
        // The up server is sent its camera's folder, the down server is sent nothing, and two
        // lines are logged about the down server.
        exporter.deleteCapture(capture);
        QCOMPARE(deleteUp.count(), 1);
        const auto paths = deleteUp.at(0).at(0).value<std::vector<tessel::DeletePathRequestInfo>>();
        QCOMPARE(paths.size(), std::size_t{1});
        QCOMPARE(tessel::readText(paths[0].path), std::string("/mnt/z/cam00000001"));
        QCOMPARE(deleteDown.count(), 0);
        // One server could not delete its images, so the capture is kept and not marked deleted.
        QVERIFY(!capture->deleted());
        const QStringList lines = model_->takeLines();
        QVERIFY2(lines.filter(QStringLiteral("Not connected , cannot delete images for")).size() == 1,
                 qPrintable(lines.join('\n')));
        QVERIFY2(lines.filter(QStringLiteral("could not be deleted on 127.0.0.3:1; the capture is kept."))
                         .size() == 1,
                 qPrintable(lines.join('\n')));

        // Once the server is up again, a second delete reaches it, and the capture is marked
        // deleted without waiting for a reply.
        down->status()->setServerRunState(ServerStatus::SystemUp);
        exporter.deleteCapture(capture);
        QCOMPARE(deleteDown.count(), 1);
        QVERIFY(capture->deleted());
    }
};

LUMORA_QTEST_MAIN(ServerListTest)
#include "ServerListTest.moc"

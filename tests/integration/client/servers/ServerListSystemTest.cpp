// The server list against two real capture servers with simulated cameras, each behind a recording relay:
// servers added by address and port reach SystemUp and their adopted cameras join the default display
// group; parameter broadcasts, stream settings, thumbnails, look-up tables, the pipeline description, a
// recording stop and a capture's deletion as the relays see them; a server killed leaves the running count.

#include "app/Registration.h"
#include "cameras/CThumbnailPainterLive.h"
#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "cameras/CameraParameters.h"
#include "cameras/DisplayGroup.h"
#include "cameras/DisplayGroupList.h"
#include "cameras/Lut.h"
#include "devices/StorageDeviceList.h"
#include "log/LogMessageList.h"
#include "pipeline/PipelineManager.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Nic.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"
#include "servers/ServerStatus.h"
#include "settings/AppSettings.h"
#include "takes/ExportManager.h"
#include "takes/ExportPath.h"
#include "takes/RecordCapture.h"

#include "Adoption.h"
#include "ClientTestServer.h"
#include "FolderAsDisk.h"
#include "RecordingRelay.h"
#include "SimRig.h"

#include "TestEnvironment.h"
#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>

using vela::Camera;
using vela::CameraStatus;
using vela::Server;
using vela::ServerList;
using vela::ServerStatus;
using Serials = std::vector<tessel::serial_id_t>;

namespace {

// Four distinct camera serials, the first two on machine A and the last two on machine B; the
// default group later lists them as strings in this order.
constexpr tessel::serial_id_t kA1 = 31000101, kA2 = 31000102, kB1 = 32000101, kB2 = 32000102;
const QString kAdapter = QStringLiteral("ZYT 1:0");
// Recording timestamp handed to makeStartRecordingRequest for both cameras, so the two servers are
// asked for the same take.
const tessel::RecordingTimestamp kTake{2026, 12, 14, 7, 45, 0, 3};

// One capture machine: the real server with its own rig, reached through a relay that keeps the requests.
struct Machine {
    // The capture server runs a simulated rig of the two given cameras on the given subnet, and
    // the relay forwards to that server's port. The relay can read capture.port() here only
    // because capture is declared before relay, and members are built in declaration order;
    // swapping the two fields would hand the relay an unbuilt server.
    Machine(tessel::serial_id_t first, tessel::serial_id_t second, int subnet)
        : capture(testing_support::ClientTestServer::Options{
              .rigJson = testing_support::simRigJson(
                  {testing_support::SimCamera{.serial = first}, testing_support::SimCamera{.serial = second}},
                  subnet)}),
          relay(capture.port()) {}

    // Re-parses the relay's whole client byte stream on each call and keeps the requests of one
    // type. `from` indexes all requests, not only matches, so a requestCount() taken before an
    // action limits the result to what that action sent.
    std::vector<testing_support::RecordedRequest> requestsOf(int32_t type, std::size_t from = 0) const {
        std::vector<testing_support::RecordedRequest> matching;
        const auto all = testing_support::splitRequests(relay.clientBytes());
        for (std::size_t i = from; i < all.size(); ++i) {
            if (all[i].type == type) {
                matching.push_back(all[i]);
            }
        }
        return matching;
    }
    // Parses the full stream again; tests take it as a baseline just before the action under test.
    std::size_t requestCount() const { return testing_support::splitRequests(relay.clientBytes()).size(); }

    testing_support::ClientTestServer capture;
    testing_support::RecordingRelay relay;
};

// A body whose size is not exactly sizeof(T) yields a value-initialized record rather than a
// partial copy, so the memcpy never reads past the recorded bytes.
template <typename T> T bodyAs(const testing_support::RecordedRequest& request) {
    T record{};
    if (request.body.size() == sizeof(T)) {
        std::memcpy(static_cast<void*>(&record), request.body.data(), sizeof(T));
    }
    return record;
}

// Copies the wire list into a std::vector so QCOMPARE checks both the order and the contents of
// the serials.
Serials serialsIn(const ::SerialList& list) {
    return {list.begin(), list.end()};
}

} // namespace

// Each test slot gets two fresh machines and a fresh server list from init(); cleanup() tears them
// down, so state never crosses tests.
class ServerListSystemTest : public QObject {
    Q_OBJECT

    vela::AppSettings settings_;
    // Collects the messages the server list reports; logged() searches it and cleanup() clears it.
    vela::LogMessageList log_;
    // Built from the addresses of settings_ and log_, which are declared above it and so already
    // exist when it is initialized.
    vela::ApplicationContext context_{&settings_, &log_};
    // Owned per test: created in init(), reset in cleanup() after the list.
    std::unique_ptr<Machine> a_;
    std::unique_ptr<Machine> b_;
    std::unique_ptr<ServerList> list_;
    // Non-owning pointers to the list's first and second server, valid only until list_ is reset.
    Server* serverA_ = nullptr;
    Server* serverB_ = nullptr;

    // True when any log entry contains `text` as a substring, so a check can match one sentence
    // inside a longer message.
    bool logged(const QString& text) const {
        const auto items = log_.items();
        return std::any_of(items.begin(), items.end(),
                           [&text](const vela::LogMessage& entry) { return entry.message().contains(text); });
    }

    static Camera* adopt(Server* server, tessel::serial_id_t serial) {
        return vela::test::adoptCamera(server, kAdapter, serial);
    }

    // Both cameras of each server adopted and opened by discovery with `setting`.
    bool openAll(Camera::StreamSetting setting) {
        for (Server* server : {serverA_, serverB_}) {
            server->info()->setInitialStreamSetting(setting);
        }
        // Adoption runs A1, A2, B1, B2; this order is what serversAndTheirCameras expects in the
        // default group.
        for (const auto& [server, serial] : {std::pair{serverA_, kA1}, std::pair{serverA_, kA2},
                                             std::pair{serverB_, kB1}, std::pair{serverB_, kB2}}) {
            if (adopt(server, serial) == nullptr) {
                qWarning("camera %u was not discovered", serial);
                return false;
            }
        }
        // NoStream waits for CameraOpened; both streaming settings wait for CameraStreaming
        // instead.
        const CameraStatus::CameraState reached =
            setting == Camera::NoStream ? CameraStatus::CameraOpened : CameraStatus::CameraStreaming;
        const bool opened = QTest::qWaitFor(
            [&] {
                const auto cameras = list_->allCameras();
                return std::all_of(cameras.begin(), cameras.end(),
                                   [&](const Camera* c) { return c->status()->state() == reached; });
            },
            30000);
        // On timeout, prints each camera's state so a failure shows which camera stalled.
        if (!opened) {
            for (const Camera* c : list_->allCameras()) {
                qWarning("camera %u: state %d after 30 s", c->serialId(),
                         static_cast<int>(c->status()->state()));
            }
        }
        return opened;
    }

    // Linear search over all servers' cameras. It returns nullptr for an unknown serial, and
    // callers dereference the result directly.
    Camera* camera(tessel::serial_id_t serial) const {
        for (Camera* c : list_->allCameras()) {
            if (c->serialId() == serial) {
                return c;
            }
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        // Set once before init() builds any server list, so every list in the run sees it.
        qputenv("LUMORAPRO_MANUAL_START", "1");
    }

    // Both machines must be ready before the list connects. Servers are added A then B, and the
    // test takes serverObjects() at 0 and 1 as A and B; it then waits up to 20 s for both to run.
    void init() {
        a_ = std::make_unique<Machine>(kA1, kA2, 61);
        b_ = std::make_unique<Machine>(kB1, kB2, 62);
        QVERIFY(a_->capture.ready() && b_->capture.ready());
        list_ = std::make_unique<ServerList>(context_);
        list_->userAddServer(QStringLiteral("127.0.0.1"), a_->relay.port());
        list_->userAddServer(QStringLiteral("127.0.0.1"), b_->relay.port());
        QCOMPARE(list_->serverCount(), 2);
        serverA_ = list_->serverObjects().at(0);
        serverB_ = list_->serverObjects().at(1);
        QTRY_COMPARE_WITH_TIMEOUT(list_->numServersRunning(), 2, 20000);
    }

    // The list goes before the machines it is connected to. The log is cleared so that logged() in
    // the next test sees only that test's messages.
    void cleanup() {
        list_.reset();
        a_.reset();
        b_.reset();
        log_.clearLog();
    }

    // Added by address and port, both reach SystemUp; their adopted cameras join the default group in the
    // order they came; the same address and port again only warns; a server killed leaves the count.
    void serversAndTheirCameras() {
        QCOMPARE(list_->globalLowestRunStateDescription(), QStringLiteral("SystemUp"));
        QVERIFY(list_->containsLocalHost());
        QVERIFY(openAll(Camera::NoStream));
        const vela::DisplayGroupList& groups = *list_->displayGroups();
        QCOMPARE(groups.groupList().size(), 1);
        QCOMPARE(groups.groupList().at(0)->groupName(), QStringLiteral("default"));
        // Order of adoption, not of serial value.
        QCOMPARE(groups.allSerialNumbers(), (QStringList{"31000101", "31000102", "32000101", "32000102"}));
        QCOMPARE(list_->numCameras(), 4);
        QCOMPARE(list_->numOpenCameras(), 4);

        // A second add of the same address and port leaves the count at 2 and only logs the
        // message below.
        list_->userAddServer(QStringLiteral("127.0.0.1"), a_->relay.port());
        QCOMPARE(list_->serverCount(), 2);
        QVERIFY(logged(QStringLiteral("A server with address 127.0.0.1:%1 cannot be added since it already "
                                      "exists in the system.")
                           .arg(a_->relay.port())));

        // Only B's capture process dies; its relay stays, and the list must notice the loss
        // through it.
        b_->capture.process().kill();
        QTRY_COMPARE_WITH_TIMEOUT(list_->numServersRunning(), 1, 20000);
        // With one server gone, the lowest run state across the list falls below SystemUpdating.
        QVERIFY(list_->globalLowestRunState() < ServerStatus::SystemUpdating);
    }

    // ALL reaches every server with its open cameras (an empty list where none is open); GROUP reaches the
    // group's cameras on each server, open or not.
    void parameterBroadcasts() {
        QVERIFY(openAll(Camera::NoStream));
        // Closing both of B's cameras lets the ALL broadcast show that B still gets a request,
        // with an empty list.
        camera(kB1)->userDisable();
        camera(kB2)->userDisable();
        QTRY_VERIFY_WITH_TIMEOUT(camera(kB1)->status()->isClosed() && camera(kB2)->status()->isClosed(),
                                 10000);
        // Gain only appears once the camera's parameters have been read after the open; the wait
        // can take up to 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(camera(kA1)->qmlParamerterList()->findParameter(QStringLiteral("Gain")),
                                 20000);
        tessel::CAMERA_PARAMETER gain =
            *camera(kA1)->qmlParamerterList()->findParameter(QStringLiteral("Gain"));
        vela::setParameterValue(gain, gain.min);

        // Baselines, so requestsOf counts only what the broadcast below sends.
        std::size_t fromA = a_->requestCount();
        std::size_t fromB = b_->requestCount();
        list_->broadcastParameter(camera(kA1), gain, vela::CQmlCameraParameter::ALL_BROADCAST);
        QTRY_VERIFY_WITH_TIMEOUT(a_->requestsOf(SET_PARAMETERS_BROADCAST, fromA).size() == 1 &&
                                     b_->requestsOf(SET_PARAMETERS_BROADCAST, fromB).size() == 1,
                                 10000);
        auto toA = bodyAs<BroadcastParametersRequestInfo>(a_->requestsOf(SET_PARAMETERS_BROADCAST, fromA)[0]);
        auto toB = bodyAs<BroadcastParametersRequestInfo>(b_->requestsOf(SET_PARAMETERS_BROADCAST, fromB)[0]);
        // A names its two open cameras; B names none because both of its cameras are closed.
        QCOMPARE(serialsIn(toA.cameras), (Serials{kA1, kA2}));
        QCOMPARE(serialsIn(toB.cameras), Serials{});
        QCOMPARE(toA.parameters.size(), std::size_t{1});

        // One camera per server, and kB1 is closed, which shows GROUP includes a camera whether or
        // not it is open.
        vela::DisplayGroup* group = list_->displayGroups()->addNewGroup(QStringLiteral("pair"));
        list_->displayGroups()->addToGroup(group, camera(kA2));
        list_->displayGroups()->addToGroup(group, camera(kB1));
        fromA = a_->requestCount();
        fromB = b_->requestCount();
        list_->broadcastParameterList(camera(kA2), {gain}, vela::CQmlCameraParameter::GROUP_BROADCAST);
        QTRY_VERIFY_WITH_TIMEOUT(a_->requestsOf(SET_PARAMETERS_BROADCAST, fromA).size() == 1 &&
                                     b_->requestsOf(SET_PARAMETERS_BROADCAST, fromB).size() == 1,
                                 10000);
        toA = bodyAs<BroadcastParametersRequestInfo>(a_->requestsOf(SET_PARAMETERS_BROADCAST, fromA)[0]);
        toB = bodyAs<BroadcastParametersRequestInfo>(b_->requestsOf(SET_PARAMETERS_BROADCAST, fromB)[0]);
        // Each server gets only its own member of the group, even though the broadcast started
        // from kA2.
        QCOMPARE(serialsIn(toA.cameras), Serials{kA2});
        QCOMPARE(serialsIn(toB.cameras), Serials{kB1});

        // No broadcast: nothing leaves.
        fromA = a_->requestCount();
        list_->broadcastParameter(camera(kA1), gain, vela::CQmlCameraParameter::NO_BROADCAST);
        // No broadcast: nothing may leave within a request's time.
        QTest::qWait(300);
        QCOMPARE(a_->requestsOf(SET_PARAMETERS_BROADCAST, fromA).size(), std::size_t{0});
    }

    // NoStream to a group stops only its streaming cameras, one list per server (empty where it holds none);
    // every attached painter is refreshed by one call.
    void streamsAndThumbnails() {
        QVERIFY(openAll(Camera::StreamWithThumbnail));
        // The vector owns the painters; they are detached at the end of the test before the vector
        // destroys them. painters[i] belongs to allCameras()[i], and the checks at the end take
        // painters[0] as kA1.
        std::vector<std::unique_ptr<vela::CThumbnailPainterLive>> painters;
        for (Camera* c : list_->allCameras()) {
            painters.push_back(std::make_unique<vela::CThumbnailPainterLive>());
            c->attachThumbnailPainter(painters.back().get());
        }
        // The receivers fill within a few frames; each call then refreshes every painter.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Called on every poll of QTRY, so each attempt refreshes every painter before
                // checking it for a real image with a frame number above 0.
                list_->updateAllThumbnails();
                return std::all_of(painters.begin(), painters.end(), [](const auto& p) {
                    return p->frame().frameNumber > 0 && p->isRealImage();
                });
            }(),
            10000);

        // A group holding only kA1; applying NoStream to it must leave kA2, kB1 and kB2 streaming.
        vela::DisplayGroup* group = list_->displayGroups()->addNewGroup(QStringLiteral("left"));
        list_->displayGroups()->addToGroup(group, camera(kA1));
        const std::size_t fromA = a_->requestCount();
        const std::size_t fromB = b_->requestCount();
        list_->applyStreamSettingToGroup(group, Camera::NoStream);
        QTRY_VERIFY_WITH_TIMEOUT(a_->requestsOf(STOP_STREAMING_LIST, fromA).size() == 1 &&
                                     b_->requestsOf(STOP_STREAMING_LIST, fromB).size() == 1,
                                 10000);
        // A's stop list names kA1 alone; B still gets a request, but its list is empty.
        QCOMPARE(serialsIn(bodyAs<::SerialList>(a_->requestsOf(STOP_STREAMING_LIST, fromA)[0])),
                 Serials{kA1});
        QCOMPARE(serialsIn(bodyAs<::SerialList>(b_->requestsOf(STOP_STREAMING_LIST, fromB)[0])), Serials{});
        QTRY_COMPARE_WITH_TIMEOUT(camera(kA1)->status()->state(), CameraStatus::CameraOpened, 10000);
        QCOMPARE(camera(kA1)->streamSetting(), Camera::NoStream);
        QCOMPARE(camera(kA2)->status()->state(), CameraStatus::CameraStreaming);

        // The stopped camera's painter now tells why it shows no image.
        list_->updateAllThumbnails();
        // painters[0] (kA1, now stopped) carries explanatory text; painters[1] (kA2, still
        // streaming) has none.
        QVERIFY(!painters[0]->text().isEmpty());
        QVERIFY(painters[1]->text().isEmpty());
        for (Camera* c : list_->allCameras()) {
            c->detachThumbnailPainter();
        }
    }

    // With no refresh call at all, every painter takes its camera's thumbnails as they arrive.
    void thumbnailsReachPaintersAsTheyArrive() {
        QVERIFY(openAll(Camera::StreamWithThumbnail));
        std::vector<std::unique_ptr<vela::CThumbnailPainterLive>> painters;
        for (Camera* c : list_->allCameras()) {
            painters.push_back(std::make_unique<vela::CThumbnailPainterLive>());
            c->attachThumbnailPainter(painters.back().get());
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(painters.begin(), painters.end(),
                                             [](const auto& p) { return p->frame().frameNumber > 0; }),
                                 10000);
        // Captures one painter's frame number, then waits for a larger one, showing frames keep
        // arriving with no updateAllThumbnails call.
        const int32_t first = painters[0]->frame().frameNumber;
        QTRY_VERIFY_WITH_TIMEOUT(painters[0]->frame().frameNumber > first, 10000);
        for (Camera* c : list_->allCameras()) {
            c->detachThumbnailPainter();
        }
    }

    // A table for all cameras goes to each server once, naming its open cameras of the table's depth, and
    // clears every camera's "Applying LUT"; the pipeline description reaches every server in list order.
    void tablesAndPipelineReachEveryServer() {
        QVERIFY(openAll(Camera::NoStream));
        const std::size_t fromA = a_->requestCount();
        const std::size_t fromB = b_->requestCount();
        // An identity ramp with one entry changed, for example {0, 7, 2, 3, ...}, so the table
        // sent is not an identity table and the entry comparison can catch a substituted one.
        std::vector<uint> table(tessel::kMaxLutEntries);
        std::iota(table.begin(), table.end(), 0u);
        table[1] = 7;
        // A camera's table depth is known once its parameters have been read after the open.
        const std::vector<Camera*> cameras = list_->allCameras();
        // applyLutToAllCameras is called only after every camera reports Depth12, so all four
        // match the table's depth.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(cameras.begin(), cameras.end(),
                        [](Camera* c) { return c->info()->lutDepth() == vela::Lut::Depth12; }),
            10000);
        list_->applyLutToAllCameras(table);
        // Per machine: the relay to read, the baseline request index, and the serials its SET_LUT
        // must name.
        struct Expected {
            Machine* machine;
            std::size_t from;
            Serials serials;
        };
        for (const Expected& expected :
             {Expected{a_.get(), fromA, {kA1, kA2}}, Expected{b_.get(), fromB, {kB1, kB2}}}) {
            QTRY_COMPARE_WITH_TIMEOUT(expected.machine->requestsOf(SET_LUT, expected.from).size(),
                                      std::size_t{1}, 10000);
            const auto body =
                bodyAs<SetLutRequestInfo>(expected.machine->requestsOf(SET_LUT, expected.from)[0]);
            QCOMPARE(serialsIn(body.cameras), expected.serials);
            // The whole table must arrive unchanged, entry by entry.
            QCOMPARE(std::vector<uint>(body.entries.begin(), body.entries.end()), table);
        }
        // Each camera's LUT-applying flag must clear once the servers have answered.
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(cameras.begin(), cameras.end(),
                                              [](Camera* c) { return c->status()->isLutApplying(); }),
                                 10000);

        vela::PipelineManager pipeline(context_, list_.get(), nullptr);
        pipeline.startPipeline();
        const QByteArray description = pipeline.pipelineDescription();
        // No baseline index is passed here: exactly one START_PIPELINE may appear in each relay's
        // whole stream for the session.
        for (Machine* machine : {a_.get(), b_.get()}) {
            QTRY_COMPARE_WITH_TIMEOUT(machine->requestsOf(START_PIPELINE).size(), std::size_t{1}, 10000);
            const std::vector<uint8_t> body = machine->requestsOf(START_PIPELINE)[0].body;
            // The body is a native-order uint32 length followed by the description bytes; for a
            // 120-byte description, the body holds at least 124 bytes and its first four bytes
            // read 120. Both size checks keep the memcpy and the slice inside the body.
            QVERIFY(body.size() >= sizeof(uint32_t));
            uint32_t size = 0;
            std::memcpy(&size, body.data(), sizeof(size));
            QCOMPARE(size, static_cast<uint32_t>(description.size()));
            QVERIFY(body.size() >= sizeof(uint32_t) + size);
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(body.data()) + sizeof(uint32_t),
                                static_cast<int>(size)),
                     description);
        }
    }

    // A continuous take of cameras that are not PTP-triggered ends with one plain stop list per server.
    void continuousTakeStopsOnEveryServer() {
        QVERIFY(openAll(Camera::StreamNoThumbail));
        // One temporary folder per server, standing in for a disk; both are removed when the test
        // returns.
        QTemporaryDir folderA;
        QTemporaryDir folderB;
        QVERIFY(folderA.isValid() && folderB.isValid());
        std::vector<tessel::StartRecordingRequestInfo> requests;
        for (const auto& [server, serial, folder] :
             {std::tuple{serverA_, kA1, folderA.path()}, std::tuple{serverB_, kB1, folderB.path()}}) {
            // The test looks up the folder-backed device as "/dev/lumoratest1" on each server, and
            // each camera records to it.
            server->addStorageDevice(vela::test::folderAsDisk(folder));
            Camera* c = camera(serial);
            c->userAssignStorageDevice(
                server->storageDeviceList()->findByName(QStringLiteral("/dev/lumoratest1")));
            const auto request = c->makeStartRecordingRequest(-1, kTake, {});
            // No request means the camera could not be prepared for recording, so the test stops
            // here.
            QVERIFY(request.has_value());
            requests.push_back(*request);
        }
        Camera* first = camera(kA1);
        Camera* second = camera(kB1);
        // Precondition for the expected plain stop lists: neither camera is PTP-triggered.
        QVERIFY(!first->isPtpTriggered() && !second->isPtpTriggered());
        list_->startRecordingOnServers(requests);
        QTRY_VERIFY_WITH_TIMEOUT(
            first->status()->isRecordingActive() && second->status()->isRecordingActive(), 10000);
        // One start list per server, however many cameras it covers.
        QCOMPARE(a_->requestsOf(START_RECORD_LIST).size(), std::size_t{1});
        QCOMPARE(b_->requestsOf(START_RECORD_LIST).size(), std::size_t{1});

        // Spies are created before the stop so a fast completion is not missed; both must report
        // true as the signal's second argument.
        QSignalSpy doneFirst(first, &Camera::recordingCompleted);
        QSignalSpy doneSecond(second, &Camera::recordingCompleted);
        const std::size_t fromA = a_->requestCount();
        const std::size_t fromB = b_->requestCount();
        list_->stopRecordingOnServers(list_->allCameras());
        QTRY_VERIFY_WITH_TIMEOUT(doneFirst.count() == 1 && doneSecond.count() == 1, 15000);
        QCOMPARE(doneFirst.at(0).at(1).toBool(), true);
        QCOMPARE(doneSecond.at(0).at(1).toBool(), true);
        for (const auto& [machine, from, serial] :
             {std::tuple{a_.get(), fromA, kA1}, std::tuple{b_.get(), fromB, kB1}}) {
            // The stop list per server names only its recording camera.
            const auto stops = machine->requestsOf(STOP_RECORD_LIST, from);
            QCOMPARE(stops.size(), std::size_t{1});
            QCOMPARE(serialsIn(bodyAs<::SerialList>(stops[0])), Serials{serial});
            // Every server is asked how far its PTP cameras are, here with none.
            const auto asked = machine->requestsOf(GET_RECORD_LIMIT_INFO_LIST, from);
            QCOMPARE(asked.size(), std::size_t{1});
            QCOMPARE(serialsIn(bodyAs<::SerialList>(asked[0])), Serials{});
        }
        // The list finishes waiting for the record-limit answers; A then gets one
        // SET_RECORD_LIMIT_LIST.
        QTRY_VERIFY_WITH_TIMEOUT(!list_->isWaitingForRecordLimits(), 5000);
        QCOMPARE(a_->requestsOf(SET_RECORD_LIMIT_LIST, fromA).size(), std::size_t{1});
    }

    // A server down keeps its images, so the capture stays undeleted; the other server is asked all the same.
    void deletingWithAServerDown() {
        QVERIFY(openAll(Camera::NoStream));
        // Parent of the capture: the capture allocated with new below is deleted with it at the
        // end of the test.
        QObject project;
        vela::RootExportPath root(QStringLiteral("/tmp/exports"));
        auto* capture = new vela::RecordCapture(context_, QStringLiteral("take"), 0, &root, &project);
        for (tessel::serial_id_t serial : {kA1, kB1}) {
            Camera* c = camera(serial);
            // A distinct folder per camera, for example "/mnt/none/cam31000101", copied into the
            // camera's last recording info.
            const std::string folder = "/mnt/none/cam" + std::to_string(serial);
            GeneralUtility::CopyStringToCharArray(folder, c->lastRecordingInfo()->directory);
            c->lastRecordingInfo()->result.recordingExtension = tessel::EXTENSION_RAW;
            // Only kA1 and kB1 are added, so each server holds images of the capture.
            capture->addCameraData(c, true);
        }
        // B is killed after the capture is built, and the test waits for the list to see the
        // disconnection before deleting.
        b_->capture.process().kill();
        QTRY_VERIFY_WITH_TIMEOUT(!serverB_->status()->isConnected(), 20000);

        // Baseline, so A's single DELETE_DIRECTORIES is counted from the deletion alone.
        const std::size_t fromA = a_->requestCount();
        vela::ExportManager exporter(context_, list_.get());
        exporter.deleteCapture(capture);
        QTRY_COMPARE_WITH_TIMEOUT(a_->requestsOf(DELETE_DIRECTORIES, fromA).size(), std::size_t{1}, 10000);
        // A was asked to delete, yet the capture stays undeleted because B could not be reached;
        // the log names B's relay port.
        QVERIFY(!capture->deleted());
        QVERIFY(logged(QStringLiteral("could not be deleted on 127.0.0.1:%1; the capture is kept.")
                           .arg(b_->relay.port())));
    }
};

LUMORA_QTEST_MAIN(ServerListSystemTest)
#include "ServerListSystemTest.moc"

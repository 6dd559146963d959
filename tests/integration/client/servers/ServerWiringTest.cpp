// The server object against the real server, through a recording relay: every request signal reaches the
// wire as its request type and every reply comes back to its slot on the GUI thread; the request clients and
// the SSH connection live on the server object's two threads; deleting a connected server object ends the
// capture server, and deleting one that is down sends nothing.

#include "servers/Server.h"

#include "RemoteCameraClient.h"
#include "RemoteServerClient.h"
#include "SshConnection.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "devices/StorageDeviceList.h"
#include "log/LogMessageList.h"
#include "servers/DiscoveredDevices.h"
#include "servers/ExportServer.h"
#include "servers/ServerStatus.h"
#include "settings/AppSettings.h"

#include "ClientTestServer.h"
#include "RecordingRelay.h"
#include "ScriptedPeer.h"
#include "TempDir.h"
#include "TestEnvironment.h"

#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <fstream>
#include <functional>
#include <memory>

using testing_support::ClientTestServer;
using testing_support::RecordingRelay;
using vela::Server;

namespace {

// The default rig's first camera, and one no rig has.
constexpr tessel::serial_id_t kSerial = 21000101;
// Camera requests that target kUnknown name a serial that neither the server object nor the
// capture server has a camera for. The rows built on it check only that a reply comes back, not
// what the reply says.
constexpr tessel::serial_id_t kUnknown = 999;

// One row per request path. name labels a failed check, emitRequest fires the request on the
// server object, requestTypes must then show up on the wire, and replied is polled until the reply
// has had its effect.
struct Row {
    const char* name;
    std::function<void(Server&)> emitRequest;
    // Checked with isSubsequence, so the server object's own timed polls may appear between these
    // types without failing the row.
    std::vector<int32_t> requestTypes; // in this order among the requests that follow
    // The slots the replies reach; each notes its reply in the log until its handler is built.
    std::vector<const char*> replySlots;
    // For a reply whose handler is built: what shows that the reply reached it.
    std::function<bool(const Server&)> replied = nullptr;
};

// Each wanted type is searched for from just after the previous match, so order counts and every
// duplicate needs its own occurrence. For example, wanted {A, B} against seen {X, A, Y, B} is
// true, but against {B, A} it is false. An empty wanted list is always true.
bool isSubsequence(const std::vector<int32_t>& wanted, const std::vector<int32_t>& seen) {
    auto it = seen.begin();
    for (int32_t type : wanted) {
        it = std::find(it, seen.end(), type);
        if (it == seen.end()) {
            return false;
        }
        ++it;
    }
    return true;
}

} // namespace

// The settings, log and context last across all tests, while init and cleanup replace the capture
// server and relay for each test. Every server object reaches the capture server through the
// relay, so the bytes it sends can be inspected.
class ServerWiringTest : public QObject {
    Q_OBJECT

    vela::AppSettings settings_;
    // Cleared in init and before each row, so logged() only sees lines written since the last
    // clear.
    vela::LogMessageList log_;
    // Declared after settings_ and log_, so both are already constructed when the context receives
    // their addresses.
    vela::ApplicationContext context_{&settings_, &log_};
    // Counts log lines appended from any thread other than the application's. The tests require it
    // to stay at zero.
    int linesOffGuiThread_ = 0;
    // The directory where writeFile creates the files sent by the transfer rows.
    testing_support::TempDir files_;

    // A real capture server process, recreated in init for each test.
    std::unique_ptr<ClientTestServer> capture_;
    // Forwards to capture_'s port and records the bytes the client sends. cleanup destroys it
    // before capture_.
    std::unique_ptr<RecordingRelay> relay_;

    // Points the server object at the relay's port rather than the capture server's, so every
    // request passes through the recorder.
    std::unique_ptr<Server> makeServer() {
        return std::make_unique<Server>(context_, QHostAddress(QStringLiteral("127.0.0.1")), relay_->port(),
                                        QString(), QString());
    }

    // Reparses every byte recorded so far on each call. Earlier entries keep their positions as
    // the list grows, which lets callers slice it from a saved size.
    std::vector<int32_t> requestTypes() const {
        std::vector<int32_t> types;
        for (const auto& request : testing_support::splitRequests(relay_->clientBytes())) {
            types.push_back(request.type);
        }
        return types;
    }

    // A substring match against the message of any current log entry.
    bool logged(const QString& text) const {
        const auto items = log_.items();
        return std::any_of(items.begin(), items.end(),
                           [&text](const vela::LogMessage& entry) { return entry.message().contains(text); });
    }

    // Connected through its own connection request signal, unless the server object already connects on
    // its own (then it is waited for until up).
    void connectServer(Server& server) {
        // The connection attempt the constructor scheduled runs now.
        QCoreApplication::sendPostedEvents(&server, QEvent::MetaCall);
        // The constructor's attempt has already left SystemDown, so the server object is
        // connecting by itself and is only waited on until it is up.
        if (server.status()->serverRunState() != vela::ServerStatus::SystemDown) {
            QTRY_COMPARE_WITH_TIMEOUT(server.status()->serverRunState(), vela::ServerStatus::SystemUp, 20000);
            return;
        }
        // Otherwise the connection is requested by hand with the application version the server
        // object declares.
        emit server.connectionRequestSend(QStringLiteral("127.0.0.1"), relay_->port(),
                                          QString::fromLatin1(Server::kAppVersion));
        // The handshake counts as sent once the version request is followed, at some later point,
        // by the system information request.
        QTRY_VERIFY_WITH_TIMEOUT(isSubsequence({GET_TARN_APP_VERSION, GET_SYS_INFO}, requestTypes()), 20000);
        // Connected means either the reply slot logged the connection reply or the status already
        // reports a connection.
        QTRY_VERIFY_WITH_TIMEOUT(
            logged(QStringLiteral("[server 127.0.0.1:%1] connectionReplyRecv").arg(relay_->port())) ||
                server.status()->isConnected(),
            10000);
    }

    // Writes a small text file, for example "not a real plugin.so", into files_ and returns it as
    // a local file URL. The transfer rows only need a file that can be read.
    QUrl writeFile(const char* name) {
        const auto path = files_.path() / name;
        std::ofstream(path) << "not a real " << name;
        return QUrl::fromLocalFile(QString::fromStdString(path.string()));
    }

private slots:
    // The environment variable makes every server object connect to the capture server that is
    // already running instead of starting one.
    void initTestCase() {
        vela::registerMetaTypes();
        qputenv("LUMORAPRO_MANUAL_START", "1");
        // The direct connection runs the lambda on whatever thread appended the line, so
        // currentThread() names that thread. A queued connection would always run on the GUI
        // thread and hide the real appender.
        connect(
            &log_, &vela::LogMessageList::postItemAppended, this,
            [this] {
                if (QThread::currentThread() != qApp->thread()) {
                    ++linesOffGuiThread_;
                }
            },
            Qt::DirectConnection);
    }

    // Each test gets a fresh capture server, a relay in front of its port, an empty log and a
    // zeroed thread counter.
    void init() {
        capture_ = std::make_unique<ClientTestServer>();
        QVERIFY(capture_->ready());
        relay_ = std::make_unique<RecordingRelay>(capture_->port());
        log_.clearLog();
        linesOffGuiThread_ = 0;
    }

    // The relay goes first, then the capture server it forwards to.
    void cleanup() {
        relay_.reset();
        capture_.reset();
    }

    // Each row is emitted in turn. The test waits for its request types among the requests sent
    // after it, then for proof that its reply was handled.
    void everyRequestReachesTheWireAndEveryReplyItsSlot() {
        auto server = makeServer();
        connectServer(*server);

        // A device path and a parameter name the capture server does not have, so the storage and
        // broadcast requests come back as errors that the log shows.
        tessel::StorageDeviceMount noDevice;
        GeneralUtility::CopyStringToCharArray("/dev/lumora-no-such-device", noDevice.device);
        tessel::CAMERA_PARAMETER parameter;
        GeneralUtility::CopyStringToCharArray("LumoraNoSuchParameter", parameter.name);
        auto pipeline = std::make_shared<tessel::StartPipelineRequestInfo>();
        // 1024 table entries, all set to 7.
        const std::vector<uint> lut(1024, 7);
        const QUrl firmware = writeFile("firmware.bin");
        const QUrl xml = writeFile("camera.xml");
        const QUrl plugin = writeFile("plugin.so");
        // Shared so that the connection below and the plug-in row, both capturing by value, count
        // the same announcements.
        auto pluginLists = std::make_shared<int>(0);
        connect(server.get(), &Server::pluginsChanged, this, [pluginLists] { ++*pluginLists; });

        // The answers whose handlers log nothing here, by the request client's signal name, as they reach the
        // GUI thread after the server object's own slots. They are queued from the client's thread to
        // `receiver`, which goes before `answers` does: an answer still queued when this function returns
        // (early, on a failed check) is dropped with it instead of reaching a list that is gone.
        QStringList answers;
        QObject receiver;
        connect(server->client(), &vela::RemoteServerClient::cpuPerformanceScalingReply, &receiver,
                [&answers] { answers << QStringLiteral("cpuPerformanceScalingReply"); });
        connect(server->client(), &vela::RemoteServerClient::cameraListOpenReply, &receiver,
                [&answers] { answers << QStringLiteral("cameraListOpenReply"); });
        connect(server->client(), &vela::RemoteServerClient::applyLutToCameraListReply, &receiver,
                [&answers] { answers << QStringLiteral("applyLutToCameraListReply"); });
        connect(server->client(), &vela::RemoteServerClient::setNicConfigReply, &receiver,
                [&answers] { answers << QStringLiteral("setNicConfigReply"); });
        connect(server->client(), &vela::RemoteServerClient::startStreamingCameraListReply, &receiver,
                [&answers] { answers << QStringLiteral("startStreamingCameraListReply"); });
        connect(server->client(), &vela::RemoteServerClient::stopStreamingCameraListReply, &receiver,
                [&answers] { answers << QStringLiteral("stopStreamingCameraListReply"); });
        connect(server->client(), &vela::RemoteServerClient::startRecordCameraListReply, &receiver,
                [&answers] { answers << QStringLiteral("startRecordCameraListReply"); });
        connect(server->client(), &vela::RemoteServerClient::stopRecordCameraListReply, &receiver,
                [&answers] { answers << QStringLiteral("stopRecordCameraListReply"); });
        connect(server->client(), &vela::RemoteServerClient::getRecordLimitInfoListReply, &receiver,
                [&answers] { answers << QStringLiteral("getRecordLimitInfoListReply"); });
        connect(server->client(), &vela::RemoteServerClient::setRecordLimitCameraListReply, &receiver,
                [&answers] { answers << QStringLiteral("setRecordLimitCameraListReply"); });
        connect(server->client(), &vela::RemoteServerClient::removeCameraReply, &receiver,
                [&answers] { answers << QStringLiteral("removeCameraReply"); });
        connect(server->client(), &vela::RemoteServerClient::resetAllCamerasErrorsReply, &receiver,
                [&answers] { answers << QStringLiteral("resetAllCamerasErrorsReply"); });
        connect(server->client(), &vela::RemoteServerClient::loadXmlReply, &receiver,
                [&answers] { answers << QStringLiteral("loadXmlReply"); });
        connect(server->client(), &vela::RemoteServerClient::uploadPluginReply, &receiver,
                [&answers] { answers << QStringLiteral("uploadPluginReply"); });
        connect(server->client(), &vela::RemoteServerClient::startPipelineReply, &receiver,
                [&answers] { answers << QStringLiteral("startPipelineReply"); });
        connect(server->client(), &vela::RemoteServerClient::fileTransferReply, &receiver,
                [&answers] { answers << QStringLiteral("fileTransferReply"); });
        connect(server->client(), &vela::RemoteServerClient::firmwareUpdateReply, &receiver,
                [&answers] { answers << QStringLiteral("firmwareUpdateReply"); });

        // Rows run in the order listed, all on one connected server object, so a later row sees
        // whatever earlier rows left behind.
        const std::vector<Row> rows = {
            {"cpu scaling",
             [](Server& s) { emit s.cpuPerformanceScalingRequestSend(false); },
             {CPU_PERFORMANCE_SCALING},
             {},
             [&answers](const Server&) { return answers.contains("cpuPerformanceScalingReply"); }},
            // Its handler asks for the cameras next.
            {"system devices",
             [](Server& s) { emit s.systemDeviceDiscoveryRequestSend(); },
             {GET_SYSTEM_DEVICES, GET_CAMERA_CONFIG},
             {}},
            {"nic configuration",
             [](Server& s) { emit s.setNicConfigRequestSend(tessel::SetNicConfigRequestList{}, false); },
             {SET_NIC_CONFIG},
             {},
             [&answers](const Server&) { return answers.contains("setNicConfigReply"); }},
            {"camera discovery",
             [](Server& s) { emit s.cameraDiscoveryRequestSend(); },
             {GET_CAMERA_CONFIG},
             {},
             // The server object has no camera: every camera found is offered for adoption.
             [](const Server& s) { return s.discoveredDevices()->cameras().size() == 4; }},
            {"open list",
             [](Server& s) { emit s.cameraListOpenRequestSend({}); },
             {OPEN_CAMERA_LIST},
             {},
             [&answers](const Server&) { return answers.contains("cameraListOpenReply"); }},
            {"look-up table",
             [&lut](Server& s) { emit s.applyLutToCameraListRequestSend({kUnknown}, lut); },
             {SET_LUT},
             {},
             [&answers](const Server&) { return answers.contains("applyLutToCameraListReply"); }},
            // Its handler replaces the plug-in objects and announces the new list.
            {"plug-ins",
             [pluginLists](Server& s) {
                 *pluginLists = 0;
                 // The counter is reset before the request, so an announcement made earlier cannot
                 // satisfy this row's check.
                 emit s.getPluginsRequestSend();
             },
             {GET_PLUGINS},
             {},
             [pluginLists](const Server&) { return *pluginLists > 0; }},
            {"start streaming",
             [](Server& s) { emit s.startStreamingCameraListRequestSend({}); },
             {START_STREAMING_LIST},
             {},
             [&answers](const Server&) { return answers.contains("startStreamingCameraListReply"); }},
            {"stop streaming",
             [](Server& s) { emit s.stopStreamingCameraListRequestSend({kUnknown}); },
             {STOP_STREAMING_LIST},
             {},
             [&answers](const Server&) { return answers.contains("stopStreamingCameraListReply"); }},
            {"start recording",
             [](Server& s) { emit s.startRecordCameraListRequestSend({}); },
             {START_RECORD_LIST},
             {},
             [&answers](const Server&) { return answers.contains("startRecordCameraListReply"); }},
            {"stop recording",
             [](Server& s) { emit s.stopRecordCameraListRequestSend({kUnknown}); },
             {STOP_RECORD_LIST},
             {},
             [&answers](const Server&) { return answers.contains("stopRecordCameraListReply"); }},
            {"record limit info",
             [](Server& s) { emit s.getRecordLimitInfoRequestSend({kUnknown}); },
             {GET_RECORD_LIMIT_INFO_LIST},
             {},
             [&answers](const Server&) { return answers.contains("getRecordLimitInfoListReply"); }},
            {"record limit",
             [](Server& s) { emit s.setRecordLimitCameraListRequestSend({}); },
             {SET_RECORD_LIMIT_LIST},
             {},
             [&answers](const Server&) { return answers.contains("setRecordLimitCameraListReply"); }},
            {"remove camera",
             [](Server& s) { emit s.removeCameraRequestSend(kUnknown); },
             {REMOVE_CAMERA},
             {},
             [&answers](const Server&) { return answers.contains("removeCameraReply"); }},
            {"reset errors",
             [](Server& s) { emit s.resetAllCamerasErrorsRequestSend(); },
             {RESET_ALL_CAMERAS_ERRORS},
             {},
             [&answers](const Server&) { return answers.contains("resetAllCamerasErrorsReply"); }},
            {"status",
             [](Server& s) { emit s.updateSystemStatusRequestSend(); },
             {GET_TARN_STATUS},
             {},
             [](const Server& s) { return s.status()->totalMemoryMB() > 0; }},
            {"firmware",
             [&firmware](Server& s) {
                 // One signal produces two requests: the file transfer, then the start of the
                 // update.
                 emit s.firmwareUpdateRequestSend({kUnknown}, tessel::FIRMWARE_IMAGE, firmware);
             },
             {TRANSFER_FILE, FIRMWARE_UPDATE_START},
             {},
             [&answers](const Server&) {
                 // Both replies are needed, one for the transfer and one for the update.
                 return answers.contains("fileTransferReply") && answers.contains("firmwareUpdateReply");
             }},
            {"broadcast",
             [&parameter](Server& s) { emit s.broadcastParametersRequestSend({kSerial}, {parameter}); },
             {SET_PARAMETERS_BROADCAST},
             {},
             [this](const Server&) {
                 // Either outcome is enough, because the check is only that the reply reached its
                 // handler.
                 return logged(QStringLiteral("Broadcasted parameters successfully")) ||
                        logged(QStringLiteral("Error during broadcasting parameters"));
             }},
            {"camera description",
             [&xml](Server& s) { emit s.loadXmlRequestSend({kUnknown}, xml); },
             {TRANSFER_FILE},
             {},
             [&answers](const Server&) { return answers.contains("loadXmlReply"); }},
            {"plug-in upload",
             [&plugin](Server& s) { emit s.uploadPluginRequestSend(plugin); },
             {TRANSFER_FILE, UPLOAD_PLUGIN},
             {},
             [&answers](const Server&) { return answers.contains("uploadPluginReply"); }},
            // The capture server formats nothing: each format answer is an error, logged with its message.
            {"format",
             [&noDevice](Server& s) { emit s.startFormatStorageDeviceRequestSend(noDevice); },
             {START_FORMAT_STORAGE_DEVICE},
             {},
             [this](const Server&) { return logged(QStringLiteral("formatting is NOT supported")); }},
            {"format progress",
             [&noDevice](Server& s) { emit s.getFormatStorageDeviceProgressRequestSend(noDevice); },
             {GET_FORMAT_STORAGE_DEVICE_PROGRESS},
             {},
             [this](const Server&) { return logged(QStringLiteral("has NO formatter")); }},
            {"storage list mount",
             [&noDevice](Server& s) { emit s.storageDeviceList()->mountStorageDeviceRequestSend(noDevice); },
             {MOUNT_STORAGE_DEVICE},
             {},
             [this](const Server&) { return logged(QStringLiteral("Problem mounting device")); }},
            {"storage list unmount",
             [&noDevice](Server& s) {
                 // Sent through the storage list's own signal rather than the server object's, to
                 // check that path separately.
                 emit s.storageDeviceList()->unmountStorageDeviceRequestSend(noDevice);
             },
             {UNMOUNT_STORAGE_DEVICE},
             {},
             [this](const Server&) { return logged(QStringLiteral("Problem unmounting device")); }},
            {"storage list format",
             [&noDevice](Server& s) {
                 emit s.storageDeviceList()->startFormatStorageDeviceRequestSend(noDevice);
             },
             {START_FORMAT_STORAGE_DEVICE},
             {},
             [this](const Server&) { return logged(QStringLiteral("formatting is NOT supported")); }},
            {"storage list format progress",
             [&noDevice](Server& s) {
                 emit s.storageDeviceList()->getFormatStorageDeviceProgressRequestSend(noDevice);
             },
             {GET_FORMAT_STORAGE_DEVICE_PROGRESS},
             {},
             [this](const Server&) { return logged(QStringLiteral("has NO formatter")); }},
            {"ram disk",
             [](Server& s) { s.storageDeviceList()->userCreateRamDisk("scratch", "relative/ram", 16); },
             {CREATE_RAMDISK},
             {},
             [this](const Server&) { return logged(QStringLiteral("Problem adding ram disk scratch")); }},
            {"delete directories",
             [](Server& s) { s.exportServer()->deleteDirectories({QStringLiteral("/proc")}); },
             {DELETE_DIRECTORIES},
             {},
             [this](const Server&) { return logged(QStringLiteral("Cannot delete path /proc")); }},
            {"pipeline",
             [pipeline](Server& s) { emit s.startPipelineRequestSend(*pipeline); },
             {START_PIPELINE},
             {},
             [&answers](const Server&) { return answers.contains("startPipelineReply"); }},
        };

        // Each row measures against its own start point, so requests from earlier rows never count
        // toward a later one.
        for (const Row& row : rows) {
            // The request count before the emit, which newTypes uses as the point to cut the list.
            const std::size_t before = requestTypes().size();
            // Cleared so that the log checks in replied match only lines caused by this row.
            log_.clearLog();
            row.emitRequest(*server);
            // Only the request types recorded after before, reparsed on every poll.
            const auto newTypes = [&] {
                const auto all = requestTypes();
                return std::vector<int32_t>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
            };
            QTRY_VERIFY2_WITH_TIMEOUT(isSubsequence(row.requestTypes, newTypes()), row.name, 20000);
            for (const char* slot : row.replySlots) {
                QTRY_VERIFY2_WITH_TIMEOUT(logged(QString::fromLatin1(slot)), slot, 20000);
            }
            // Only the system devices row leaves replied unset. Its reply is shown instead by the
            // GET_CAMERA_CONFIG its handler sends, which is in its requestTypes.
            if (row.replied) {
                QTRY_VERIFY2_WITH_TIMEOUT(row.replied(*server), row.name, 20000);
            }
        }
        // Over every row, no reply handler wrote to the log from the client or SSH thread.
        QCOMPARE(linesOffGuiThread_, 0);

        // Declared but wired to nothing: the next request on the wire is the one after it (the system poll
        // the server object sends on its own timer, status and then messages, and the camera look-up its
        // answer starts, may come between them).
        const std::size_t before = requestTypes().size();
        // If the force signal reached the wire, its request would come before the reset request
        // emitted right after it.
        emit server->forceCameraIpsRequestSend({tessel::CameraIpInfo{}});
        emit server->resetAllCamerasErrorsRequestSend();
        // Returns the first type recorded after before that is not one of the four background
        // requests, or -1 when no such request has arrived yet.
        const auto nextRequest = [&]() -> int32_t {
            const auto all = requestTypes();
            const auto next =
                std::find_if(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(), [](int32_t type) {
                    return type != GET_SYSTEM_DEVICES && type != GET_TARN_STATUS &&
                           type != GET_SYSTEM_MESSAGES && type != GET_CAMERA_CONFIG;
                });
            return next == all.end() ? -1 : *next;
        };
        QTRY_VERIFY_WITH_TIMEOUT(nextRequest() != -1, 20000);
        // The first non-background request is the reset, so nothing was sent for the force signal.
        QCOMPARE(nextRequest(), static_cast<int32_t>(RESET_ALL_CAMERAS_ERRORS));
        const auto all = requestTypes();
        // Its request type does not appear anywhere in the recording, including before the cut
        // point.
        QVERIFY(std::find(all.begin(), all.end(), FORCE_UNOPENED_CAMERA_IP) == all.end());

        // A connection that breaks in use reaches its slot too.
        capture_->process().kill();
        // Cleared after the kill, so only lines about the broken connection can match.
        log_.clearLog();
        // A request on the dead connection, whose failure has to reach a slot and be logged.
        emit server->resetAllCamerasErrorsRequestSend();
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("serverLostRemoteConnection")) ||
                                     logged(QStringLiteral("Connection error")),
                                 20000);
        // The failure was also logged on the GUI thread.
        QCOMPARE(linesOffGuiThread_, 0);
    }

    // No connection is needed here: the threads and object placement are set up when the object is
    // constructed and the camera is added.
    void clientsLiveOnTheirThreads() {
        auto server = makeServer();
        // The camera is a child of the server object. addCamera registers it so its request client
        // is created.
        auto* camera = new vela::Camera(context_, kSerial, server.get());
        server->addCamera(camera);

        QThread* gui = QThread::currentThread();
        QVERIFY(server->clientThread()->isRunning());
        QVERIFY(server->sshThread()->isRunning());
        QVERIFY(server->clientThread() != gui && server->sshThread() != gui);
        QVERIFY(server->clientThread() != server->sshThread());
        // Both the server object's client and the camera's request client live on the same client
        // thread.
        QCOMPARE(server->client()->thread(), server->clientThread());
        QCOMPARE(camera->requestClient()->thread(), server->clientThread());
        QCOMPARE(server->ssh()->thread(), server->sshThread());
        // The server object and its cameras stay on the GUI thread.
        QCOMPARE(server->thread(), gui);
        QCOMPARE(camera->thread(), gui);
    }

    // The disconnection goes first (the capture server then ends as after any client), the cameras are
    // closed, and both threads are joined with their objects deleted.
    void deletingAConnectedServerEndsTheCaptureServer() {
        auto server = makeServer();
        connectServer(*server);
        // If only the reply slot logged the connection, the state is set to up by hand so the
        // destructor takes the connected path.
        if (!server->status()->isConnected()) {
            server->status()->setServerRunState(vela::ServerStatus::SystemUp);
        }
        auto* camera = new vela::Camera(context_, kSerial, server.get());
        server->addCamera(camera);
        // An opened camera is what the destructor must close.
        camera->status()->setState(vela::CameraStatus::CameraOpened);

        QSignalSpy disconnection(server.get(), &Server::disconnectionRequestSend);
        QSignalSpy closed(camera, &vela::Camera::closeRequestSend);
        // Guarded pointers observe deletion of objects that live on other threads without keeping
        // them alive.
        QPointer<vela::RemoteServerClient> client = server->client();
        QPointer<vela::RemoteCameraClient> cameraClient = camera->requestClient();
        QPointer<vela::SshConnection> ssh = server->ssh();

        // The whole teardown happens inside this call, so the spies and guarded pointers can be
        // checked right after it.
        server.reset();

        QCOMPARE(disconnection.count(), 1);
        // The one disconnection request carries false as its first argument.
        QCOMPARE(disconnection.at(0).at(0).toBool(), false);
        QCOMPARE(closed.count(), 1);
        QVERIFY(client.isNull());
        QVERIFY(cameraClient.isNull());
        QVERIFY(ssh.isNull());
        // The capture server ends by itself, with exit code 0, once its client disconnects.
        QCOMPARE(capture_->process().waitExit(std::chrono::seconds(20)), std::optional<int>(0));
    }

    // A server where nobody listens stays (or falls back) down, whatever its connection attempt does.
    void deletingAServerThatIsDownSendsNothing() {
        // Nothing listens on the closed port, so every connection attempt fails.
        auto server =
            std::make_unique<Server>(context_, QHostAddress(QStringLiteral("127.0.0.1")),
                                     testing_support::ScriptedPeer::closedPort(), QString(), QString());
        auto* camera = new vela::Camera(context_, kSerial, server.get());
        server->addCamera(camera);
        // The connection attempt the constructor scheduled runs now, instead of at some later
        // event loop pass.
        QCoreApplication::sendPostedEvents(server.get(),
                                           QEvent::MetaCall); // the scheduled connection attempt
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), vela::ServerStatus::SystemDown, 20000);
        // Opened only after the server object is down, so any close request could come only from
        // the destructor.
        camera->status()->setState(vela::CameraStatus::CameraOpened);
        QSignalSpy disconnection(server.get(), &Server::disconnectionRequestSend);
        QSignalSpy closed(camera, &vela::Camera::closeRequestSend);
        QPointer<vela::RemoteServerClient> client = server->client();

        server.reset();

        // A down server object sends neither a disconnection nor a camera close, yet its client is
        // still deleted.
        QCOMPARE(disconnection.count(), 0);
        QCOMPARE(closed.count(), 0);
        QVERIFY(client.isNull());
    }
};

// A hand-written main, because the tests need a QApplication rather than only a core application.
int main(int argc, char** argv) {
    // Built before the application and destroyed after it and the test object, so its scope covers
    // the whole run, including the variable set in initTestCase.
    vela::test::TemporaryEnvironment environment;
    QApplication app(argc, argv);
    ServerWiringTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ServerWiringTest.moc"

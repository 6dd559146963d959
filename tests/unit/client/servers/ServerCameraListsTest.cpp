// The server object's camera-list commands and list replies on synthetic records, with a server that reaches
// no network (its requests are seen at its signals): empty lists still sent, each reply element routed to
// its own camera, firmware to closed cameras, the firmware re-check, adapter configuration answers, the
// pipeline text bound, and the subnets the adapter auto-configuration chooses.

#include "cameras/Camera.h"
#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "devices/Plugin.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Nic.h"
#include "servers/ServerStatus.h"

#include "app/Registration.h"

#include "ServerTestSupport.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::Camera;
using vela::CameraStatus;
using vela::Nic;
using vela::ServerStatus;

namespace {

using Serials = std::vector<tessel::serial_id_t>;

// Returns the first argument of one recorded emission as a serial vector, where `call` counts
// emissions from 0 (so 1 is the second). Reading the QVariant this way needs the metatype declared
// below and registered in initTestCase.
Serials serialsOf(const QSignalSpy& spy, int call = 0) {
    return spy.at(call).at(0).value<Serials>();
}

// Builds an adapter record that stands for one of the machine's other networks, with MTU 1500 from
// `nicRecord`. The MAC is written afterwards because `nicRecord` takes none.
tessel::NicInfo outsideNic(const char* name, const char* mac, const char* ip, const char* netmask) {
    tessel::NicInfo record = vela::test::nicRecord(name, ip, netmask, 1500);
    GeneralUtility::CopyStringToCharArray(mac, record.mac);
    return record;
}

// A flattened view of one adapter configuration request, so that a whole emitted list can be
// checked against a table row with one QCOMPARE. The defaulted equality compares all four fields.
struct Change {
    QString name;
    QString ip;
    QString netmask;
    uint32_t mtu;
    friend bool operator==(const Change&, const Change&) = default;
};

} // namespace

// Lets QSignalSpy hold these signal arguments in QVariants and `value<T>()` read them back. The
// two QList types also serve as QFETCH column types.
Q_DECLARE_METATYPE(std::vector<tessel::serial_id_t>)
Q_DECLARE_METATYPE(tessel::SetNicConfigRequestList)
Q_DECLARE_METATYPE(tessel::StartPipelineRequestInfo)
Q_DECLARE_METATYPE(std::vector<tessel::StartRecordingRequestInfo>)
Q_DECLARE_METATYPE(QList<tessel::NicInfo>)
Q_DECLARE_METATYPE(QList<Change>)

class ServerCameraListsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::ModelContext> model_;
    // Recreated for every test function by init and destroyed by cleanup, so spies, camera states
    // and adapters never carry over between tests.
    std::unique_ptr<vela::Server> server_;

    // The camera is parented to the server and registered before its state is set. Most tests rely
    // on the default closed state.
    Camera* addCamera(tessel::serial_id_t serial,
                      CameraStatus::CameraState state = CameraStatus::CameraClosed) {
        auto* camera = new Camera(model_->context(), serial, server_.get());
        server_->addCamera(camera);
        camera->status()->setState(state);
        return camera;
    }

    Nic* addNic(const char* name, const char* mac) {
        auto* nic = new Nic(model_->context(), QString::fromLatin1(mac), server_.get());
        nic->updateFromNicInfo(vela::test::nicRecord(name, "10.9.9.9", "255.255.255.0", 9000));
        server_->addNic(nic);
        return nic;
    }

    // Reads only the first emission, converting each request's fixed character fields into
    // QStrings, in the order the server put them.
    static QList<Change> changesOf(const QSignalSpy& spy) {
        QList<Change> changes;
        for (const tessel::SetNicConfigRequest& request :
             spy.at(0).at(0).value<tessel::SetNicConfigRequestList>()) {
            changes << Change{QString::fromStdString(tessel::readText(request.name)),
                              QString::fromStdString(tessel::readText(request.ip)),
                              QString::fromStdString(tessel::readText(request.netmask)), request.mtu};
        }
        return changes;
    }

private slots:
    // Runs once, before any test function. Keeping servers off the network comes first so that no
    // later step can reach out. Serials must be registered for QSignalSpy to record arguments of
    // that type.
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qRegisterMetaType<Serials>();
    }

    // The server is made from the fresh model, and its cameras use the model's context.
    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        server_ = model_->makeServer();
    }

    // The server goes first because it and its cameras were built with the model's context.
    void cleanup() {
        server_.reset();
        model_.reset();
    }

    // Stop commands go out with an empty list too; recording keeps only this server's cameras.
    void listCommandsWithoutMatchingCameras() {
        // Camera 7 is open but not streaming or recording, so the first stop calls match nothing.
        // Each still emits once, with an empty list.
        Camera* open = addCamera(7, CameraStatus::CameraOpened);
        Camera* recording = addCamera(8, CameraStatus::CameraRecordingActive);
        QSignalSpy stopStreams(server_.get(), &vela::Server::stopStreamingCameraListRequestSend);
        QSignalSpy stopRecords(server_.get(), &vela::Server::stopRecordCameraListRequestSend);
        QSignalSpy startRecords(server_.get(), &vela::Server::startRecordCameraListRequestSend);
        server_->stopLiveStreams({open});
        server_->stopRecording({open});
        QCOMPARE(serialsOf(stopStreams), Serials{});
        QCOMPARE(serialsOf(stopRecords), Serials{});

        // Only the recording camera is kept, and it moves to the stopping state as the request
        // leaves. This is the second stop-record emission, hence index 1.
        server_->stopRecording({open, recording});
        QCOMPARE(serialsOf(stopRecords, 1), Serials{8});
        QCOMPARE(recording->status()->state(), CameraStatus::CameraStoppingRecording);

        // Start requests are filtered by serial against this server's cameras. Serial 99 alone
        // still yields an emission, with an empty vector; the mixed list keeps just serial 7.
        tessel::StartRecordingRequestInfo own;
        own.streaming.serial = 7;
        tessel::StartRecordingRequestInfo foreign;
        foreign.streaming.serial = 99;
        server_->startRecording({foreign});
        server_->startRecording({foreign, own});
        QCOMPARE(startRecords.count(), 2);
        QCOMPARE(startRecords.at(0).at(0).value<std::vector<tessel::StartRecordingRequestInfo>>().size(),
                 std::size_t{0});
        const auto sent = startRecords.at(1).at(0).value<std::vector<tessel::StartRecordingRequestInfo>>();
        QCOMPARE(sent.size(), std::size_t{1});
        QCOMPARE(sent[0].streaming.serial, tessel::serial_id_t{7});

        // No stream: one stop request for the streaming cameras, then the setting on every camera.
        recording->status()->setState(CameraStatus::CameraStreaming);
        // Camera 8 is now streaming and camera 7 only open, so the second stop-streams emission
        // names 8 alone. The NoStream setting is still stored on both cameras.
        server_->userApplyStreamSettingToCameras(Camera::NoStream);
        QCOMPARE(serialsOf(stopStreams, 1), Serials{8});
        QCOMPARE(open->streamSetting(), Camera::NoStream);
        QCOMPARE(recording->streamSetting(), Camera::NoStream);
    }

    // Each element reaches its own camera; unknown serials are skipped.
    void repliesRoutedToCameras() {
        // Both cameras start out streaming, so any state change shows which reply element reached
        // which camera.
        Camera* first = addCamera(1, CameraStatus::CameraStreaming);
        Camera* second = addCamera(2, CameraStatus::CameraStreaming);
        tessel::StartRecordingResponseInfo ok;
        ok.result.error = tessel::SUCCESS;
        ok.serial = 2;
        // `failed` leaves `result.error` unset, and the handler does not treat that as success, so
        // camera 1 stays streaming. `unknown` copies the success but names serial 77, which the
        // server lacks, and is skipped without disturbing the others.
        tessel::StartRecordingResponseInfo failed;
        failed.serial = 1;
        tessel::StartRecordingResponseInfo unknown = ok;
        unknown.serial = 77;
        server_->startRecordCameraListReplyRecv({failed, ok, unknown});
        QCOMPARE(first->status()->state(), CameraStatus::CameraStreaming);
        QCOMPARE(second->status()->state(), CameraStatus::CameraRecordingActive);

        tessel::StopRecordingResponseInfo stopped;
        stopped.error = tessel::SUCCESS;
        stopped.serial = 2;
        stopped.metadata.countFrames = 12;
        // A successful stop stores the reply's frame count (12) as the camera's last recording
        // result and returns the camera to streaming.
        server_->stopRecordCameraListReplyRecv({stopped});
        QCOMPARE(second->lastRecordingInfo()->result.countFrames, uint32_t{12});
        QCOMPARE(second->status()->state(), CameraStatus::CameraStreaming);

        tessel::StopStreamingResponseInfo streamStopped;
        streamStopped.error = tessel::SUCCESS;
        streamStopped.serial = 1;
        // Stopping the stream of camera 1 returns it to the opened state.
        server_->stopStreamingCameraListReplyRecv({streamStopped});
        QCOMPARE(first->status()->state(), CameraStatus::CameraOpened);

        // The spy is created only now, so it counts only the limit replies. Draining the log at
        // 185 leaves just this call's lines: the success emits once, and the failure is logged
        // with serial 2.
        QSignalSpy limits(server_.get(), &vela::Server::recordLimitInfoReceived);
        tessel::GetRecordLimitInfoResponseInfo limitOk;
        limitOk.serial = 1;
        limitOk.result.error = tessel::SUCCESS;
        tessel::GetRecordLimitInfoResponseInfo limitFailed;
        limitFailed.serial = 2;
        model_->takeLines();
        server_->getRecordLimitInfoCameraListReplyRecv({limitOk, limitFailed});
        QCOMPARE(limits.count(), 1);
        QCOMPARE(model_->takeLines().filter("Failed to get record limit info for 2. Error code:").size(), 1);
    }

    // Firmware to closed cameras: an error each, nothing sent, the server state kept. While a camera
    // updates the check waits; with none left the server is up again.
    void firmwareUpdates() {
        // Both cameras are closed (the default in addCamera), so every one is refused with its own
        // log line, nothing is emitted and the server's run state is left as it was.
        Camera* closedA = addCamera(3);
        Camera* closedB = addCamera(4);
        QSignalSpy firmware(server_.get(), &vela::Server::firmwareUpdateRequestSend);
        const auto stateBefore = server_->status()->serverRunState();
        model_->takeLines();
        server_->updateCameraFirmware({closedA, closedB}, tessel::FirmwareUpdateType{},
                                      QUrl("file:///fw.bin"));
        QCOMPARE(firmware.count(), 0);
        QCOMPARE(server_->status()->serverRunState(), stateBefore);
        QCOMPARE(model_->takeLines().filter("Not open, cannot be updated").size(), 2);

        Camera* open = addCamera(5, CameraStatus::CameraOpened);
        // With one open camera in the list, the request carries only serial 5. That camera moves
        // to updating and the server to SystemUpdating, while closed camera 3 is again skipped.
        server_->updateCameraFirmware({closedA, open}, tessel::FirmwareUpdateType{}, QUrl("file:///fw.bin"));
        QCOMPARE(firmware.count(), 1);
        QCOMPARE(serialsOf(firmware), Serials{5});
        QCOMPARE(open->status()->state(), CameraStatus::CameraUpdating);
        QCOMPARE(server_->status()->serverRunState(), ServerStatus::SystemUpdating);

        // The check keeps SystemUpdating while any camera is still in the updating state. Once
        // camera 5 is set back to opened, the next check restores SystemUp. The method name is
        // used as it stands.
        server_->fimwareUpdateStatusCheck();
        QCOMPARE(server_->status()->serverRunState(), ServerStatus::SystemUpdating);
        open->status()->setState(CameraStatus::CameraOpened);
        server_->fimwareUpdateStatusCheck();
        QCOMPARE(server_->status()->serverRunState(), ServerStatus::SystemUp);
    }

    // The answer to an adapter configuration: an unknown adapter is only logged; an invalid netmask
    // numbers no camera; the adapters wait for the next discovery.
    void nicConfigurationAnswer() {
        // Camera 9 is attached to adapter eth1, so a saved IP on it would show that a reply for
        // eth1 was applied to the adapter's cameras.
        Nic* nic = addNic("eth1", "00:11:22:33:44:01");
        Camera* camera = addCamera(9);
        nic->addCamera(camera);
        tessel::SetNicConfigResponseList answer;
        tessel::SetNicConfigResponse unknown;
        unknown.error = tessel::SUCCESS;
        GeneralUtility::CopyStringToCharArray("eth9", unknown.request.name);
        GeneralUtility::CopyStringToCharArray("192.168.7.100", unknown.request.ip);
        GeneralUtility::CopyStringToCharArray("255.255.255.0", unknown.request.netmask);
        answer.push_back(unknown);
        model_->takeLines();
        // eth9 is not one of this server's adapters. The success is only logged, eth1 stays up and
        // camera 9 gets no saved address.
        server_->setNicConfigReplyRecv(answer, true);
        QCOMPARE(nic->state(), Nic::NicStateUp);
        QVERIFY(camera->info()->savedIp().isEmpty());
        QVERIFY(
            !model_->takeLines().filter("Nic eth9 configured with ip 192.168.7.100/255.255.255.0").isEmpty());

        // Same address, now for eth1 but with the non-contiguous mask 255.0.255.0. It is logged as
        // invalid, no camera gets an address, and the adapter drops to the unknown state (spelled
        // as declared) until a later discovery.
        tessel::SetNicConfigResponse odd = unknown;
        GeneralUtility::CopyStringToCharArray("eth1", odd.request.name);
        GeneralUtility::CopyStringToCharArray("255.0.255.0", odd.request.netmask);
        answer.clear();
        answer.push_back(odd);
        server_->setNicConfigReplyRecv(answer, true);
        QVERIFY(camera->info()->savedIp().isEmpty());
        QCOMPARE(model_->takeLines().filter("Nic eth1 has invalid ip 192.168.7.100/255.0.255.0").size(), 1);
        QCOMPARE(nic->state(), Nic::NicStateUnkown);
    }

    // Two failed format starts in a row: two error lines, one message box while it stays open.
    void failedFormatStartsShowOneBox() {
        tessel::StorageDeviceMount mount;
        GeneralUtility::CopyStringToCharArray("/dev/sdz", mount.device);
        const tessel::Result failure(tessel::GENERAL, std::string("mkfs failed"));
        model_->takeLines();
        // The same failure twice gives two log lines, but the scan below must find exactly one
        // visible, non-modal box with this text.
        server_->startFormatStorageDeviceReplyRecv(failure, mount);
        server_->startFormatStorageDeviceReplyRecv(failure, mount);
        QCOMPARE(model_->takeLines().filter("mkfs failed").size(), 2);
        int boxes = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->isVisible() &&
                box->text().startsWith(
                    "Problem formatting one or more unformatted storage devices on server")) {
                ++boxes;
                QVERIFY(!box->isModal());
            }
        }
        QCOMPARE(boxes, 1);
    }

    // The description fits its 400000-byte field or nothing is sent.
    void pipelineTextBound() {
        QSignalSpy sent(server_.get(), &vela::Server::startPipelineRequestSend);
        // A 10-byte description is copied verbatim with size 10, and every byte of the field after
        // it must be zero.
        QVERIFY(server_->startPipeline(QByteArray("0123456789")));
        QCOMPARE(sent.count(), 1);
        const auto request = sent.at(0).at(0).value<tessel::StartPipelineRequestInfo>();
        QCOMPARE(request.size, uint32_t{10});
        QCOMPARE(QByteArray(request.json, 10), QByteArray("0123456789"));
        QVERIFY(std::all_of(request.json + 10, request.json + sizeof(request.json),
                            [](char c) { return c == 0; }));

        // 400001 bytes exceed the field, so the call returns false and emits nothing. Exactly
        // 400000 bytes is accepted, so the bound is inclusive.
        QVERIFY(!server_->startPipeline(QByteArray(400001, 'x')));
        QCOMPARE(sent.count(), 1);
        QVERIFY(server_->startPipeline(QByteArray(400000, 'x')));
        QCOMPARE(sent.count(), 2);
    }

    // An empty plug-in list leaves every plug-in task unavailable.
    void emptyPluginList() {
        // A loaded, compatible plug-in gives the GPU device a task that starts out available.
        tessel::PluginInfo info;
        GeneralUtility::CopyStringToCharArray("denoise", info.name);
        info.isLoaded = true;
        info.isCompatible = true;
        server_->getPluginsReplyRecv({info});
        auto* gpu = new vela::CudaDevice(model_->context(), QByteArray(16, '\3'), server_.get());
        server_->addCudaDevice(gpu);
        gpu->addPluginTask(*server_->plugins().begin());
        vela::CudaProcessingTask* task = gpu->taskList().at(0);
        QVERIFY(task->available());
        // An empty reply is not ignored. It clears the server's plug-in list and marks the
        // existing task unavailable.
        server_->getPluginsReplyRecv({});
        QVERIFY(!task->available());
        QCOMPARE(server_->plugins().size(), 0);
    }

    // The subnets chosen for the system's adapters next to the machine's other networks.
    void autoConfigureSubnets_data() {
        // Each row gives the machine's other networks and the configuration expected for adapters
        // eth1 to eth3, which are added in that order, take one /24 each and keep MTU 9000.
        QTest::addColumn<QList<tessel::NicInfo>>("outside");
        QTest::addColumn<QList<Change>>("expected");
        const QString mask = QStringLiteral("255.255.255.0");
        QTest::newRow("nothing else") << QList<tessel::NicInfo>{}
                                      << QList<Change>{{"eth1", "192.168.1.100", mask, 9000},
                                                       {"eth2", "192.168.2.100", mask, 9000},
                                                       {"eth3", "192.168.3.100", mask, 9000}};
        QTest::newRow("office adapter") << QList<tessel::NicInfo>{outsideNic("eno1", "aa:00:00:00:00:01",
                                                                             "192.168.1.20", "255.255.255.0")}
                                        << QList<Change>{{"eth1", "192.168.2.100", mask, 9000},
                                                         {"eth2", "192.168.3.100", mask, 9000},
                                                         {"eth3", "192.168.4.100", mask, 9000}};
        QTest::newRow("a /16 outside")
            << QList<tessel::NicInfo>{outsideNic("eno1", "aa:00:00:00:00:01", "192.168.0.5", "255.255.0.0")}
            << QList<Change>{{"eth1", "192.169.0.100", mask, 9000},
                             {"eth2", "192.169.1.100", mask, 9000},
                             {"eth3", "192.169.2.100", mask, 9000}};
        // The second record has a valid address but an unreadable mask, yet 192.168.1 is still
        // chosen. A record whose address or mask does not parse is dropped whole, so the result
        // matches "nothing else".
        QTest::newRow("invalid texts ignored")
            << QList<tessel::NicInfo>{outsideNic("eno1", "aa:00:00:00:00:01", "not an address",
                                                 "255.255.0.0"),
                                      outsideNic("eno2", "aa:00:00:00:00:02", "192.168.1.7", "garbage")}
            << QList<Change>{{"eth1", "192.168.1.100", mask, 9000},
                             {"eth2", "192.168.2.100", mask, 9000},
                             {"eth3", "192.168.3.100", mask, 9000}};
        // The system's own adapters are being renumbered: their current networks do not count.
        QTest::newRow("own adapter reported")
            << QList<tessel::NicInfo>{outsideNic("eth1", "00:11:22:33:44:01", "192.168.1.1", "255.255.255.0")}
            << QList<Change>{{"eth1", "192.168.1.100", mask, 9000},
                             {"eth2", "192.168.2.100", mask, 9000},
                             {"eth3", "192.168.3.100", mask, 9000}};
    }
    // The server must be up and have adapters, and no camera may be updating. The
    // auto-configuration then disables camera 11, sends every change in one request whose second
    // argument is true, and puts all three adapters into configuring.
    void autoConfigureSubnets() {
        QFETCH(QList<tessel::NicInfo>, outside);
        QFETCH(QList<Change>, expected);
        Camera* camera = addCamera(11);
        QList<Nic*> nics{addNic("eth1", "00:11:22:33:44:01"), addNic("eth2", "00:11:22:33:44:02"),
                         addNic("eth3", "00:11:22:33:44:03")};
        // The row's records become the machine's other networks that the subnet search must avoid.
        server_->discoveredDevices()->setNics({outside.begin(), outside.end()});
        server_->status()->setServerRunState(ServerStatus::SystemUp);
        QSignalSpy sent(server_.get(), &vela::Server::setNicConfigRequestSend);
        server_->userAutoConfigureNics();
        QCOMPARE(sent.count(), 1);
        QCOMPARE(changesOf(sent), expected);
        QCOMPARE(sent.at(0).at(1).toBool(), true);
        QVERIFY(!camera->isEnabledByUser());
        for (const Nic* nic : nics) {
            QCOMPARE(nic->state(), Nic::NicStateConfiguring);
        }
    }

    // Nothing is sent (and no camera disabled) while the server is down, without adapters, when the search
    // runs out of addresses, or while a camera updates.
    void autoConfigureRefusals() {
        // A fresh server is not up until a test sets it so. The refusal is logged and the camera
        // stays enabled.
        Camera* camera = addCamera(12);
        QSignalSpy sent(server_.get(), &vela::Server::setNicConfigRequestSend);
        server_->userAutoConfigureNics();
        QCOMPARE(sent.count(), 0);
        QVERIFY(camera->isEnabledByUser());
        QCOMPARE(
            model_->takeLines().filter("Not connected, cannot auto configure the network interfaces").size(),
            1);

        // Up but with no adapters, nothing is sent and the camera stays enabled.
        server_->status()->setServerRunState(ServerStatus::SystemUp);
        server_->userAutoConfigureNics();
        QCOMPARE(sent.count(), 0);
        QVERIFY(camera->isEnabledByUser());

        addNic("eth1", "00:11:22:33:44:01");
        server_->discoveredDevices()->setNics({outsideNic("any", "aa:00:00:00:00:09", "0.0.0.0", "0.0.0.0")});
        model_->takeLines();
        server_->userAutoConfigureNics();
        QCOMPARE(sent.count(), 0);
        QVERIFY(camera->isEnabledByUser());
        QCOMPARE(model_->takeLines()
                     .filter("Problem auto configuring NICs: No valid subnet above 0.0.0.0/0.0.0.0 with a "
                             "prefix length 24")
                     .size(),
                 1);

        // With the blocking network removed, only the updating camera stands in the way, and it
        // alone causes this refusal.
        server_->discoveredDevices()->setNics({});
        camera->status()->setState(CameraStatus::CameraUpdating);
        server_->userAutoConfigureNics();
        QCOMPARE(sent.count(), 0);
        QVERIFY(camera->isEnabledByUser());
        QCOMPARE(
            model_->takeLines()
                .filter("Cameras connected to this server are updating. Cannot change network configuration")
                .size(),
            1);
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so the moc output included after this
// line supplies its meta-object.
LUMORA_QTEST_MAIN(ServerCameraListsTest)
#include "ServerCameraListsTest.moc"

// The server's configuration actions against a real capture server with simulated cameras, reached through a
// relay that keeps every request: names of new groups and endpoints, removals and their signals, adopting
// cameras and GPUs, stream settings on every camera, the settings that depend on the connection, the
// connection data, deleting every camera's takes and uploading a plug-in.

#include "RecordingFixture.h"

#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "devices/Plugin.h"
#include "devices/RtmpEndpoint.h"
#include "devices/StorageDeviceGroup.h"
#include "devices/StorageDeviceGroupList.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Nic.h"

#include "ClientTestServer.h"
#include "FolderAsDisk.h"

#include "tessel/Protocol.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using testing_support::SimCamera;
using vela::Camera;
using vela::RecordCapture;
using vela::RecordingManager;
using vela::Server;
using vela::ServerStatus;

namespace {

constexpr tessel::serial_id_t kFirst = 61000101, kSecond = 61000102;

// A retry after a failed connection a test can wait past.
constexpr Server::ConnectionDelays kShortRetry{.connectMs = 1000, .retryMs = 1000, .machineCommandMs = 20000};

std::vector<SimCamera> twoCameras() {
    return {{.serial = kFirst, .width = 320, .height = 240, .frameRate = 30},
            {.serial = kSecond, .width = 320, .height = 240, .frameRate = 30}};
}

std::vector<tessel::serial_id_t> serialsIn(const std::vector<uint8_t>& body) {
    const auto list = vela::test::RecordingRig::bodyAs<tessel::StaticVector<tessel::serial_id_t, 64>>(body);
    return {list.begin(), list.end()};
}

QStringList recordingNames(const Server* server) {
    QStringList names;
    for (const vela::IRecordingDevice* device : server->recordingDevices()) {
        names << device->deviceName();
    }
    return names;
}

} // namespace

class SystemActionsTest : public QObject {
    Q_OBJECT

    vela::test::RecordingFixture f_;

    Server* server() const { return f_.rig_->server(); }

    int connectionAttempts() const {
        return vela::test::logLines(f_.log_).filter(QStringLiteral("Waiting for capture server")).size();
    }

    // A take of every camera, stopped once each camera has saved frames.
    RecordCapture* recordTake(const QString& name) {
        RecordCapture* capture = f_.newTake(name);
        if (capture == nullptr || !f_.manager_->startRecording(capture)) {
            return nullptr;
        }
        if (!QTest::qWaitFor(
                [&] { return f_.manager_->recordingState() == RecordingManager::StartedRecording; }, 10000)) {
            return nullptr;
        }
        const auto allSaving = [this] {
            for (const Camera* camera : server()->cameraList()) {
                if (camera->status()->currentRecordSavedFrames() == 0) {
                    return false;
                }
            }
            return true;
        };
        if (!QTest::qWaitFor(allSaving, 20000)) {
            return nullptr;
        }
        f_.manager_->stopRecording();
        if (!QTest::qWaitFor(
                [&] { return f_.manager_->recordingState() == RecordingManager::StoppedRecording; }, 20000)) {
            return nullptr;
        }
        return capture;
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
    }
    void cleanup() { f_.reset(); }

    // New groups and endpoints take the first free name; removing a disk or a group also announces a
    // recording device's removal, removing an endpoint does not.
    void groupsAndEndpointsAreNamedAndRemoved() {
        QVERIFY(f_.setUp(twoCameras(), 61));
        Server* s = server();
        for (int i = 0; i < 3; ++i) {
            s->userAddStorageGroupToSystem();
        }
        s->userAddRtmpEndpointToSystem();
        s->userAddRtmpEndpointToSystem();
        const QString disk = f_.rig_->disk()->deviceName();
        QCOMPARE(recordingNames(s), (QStringList{disk, "StorageGroup", "StorageGroup1", "StorageGroup2",
                                                 "RTMP Endpoint", "RTMP Endpoint 1"}));
        QCOMPARE(s->findRtmpEndpoint("RTMP Endpoint 1")->url(),
                 QStringLiteral("rtmp://127.0.0.1:1935/live/stream"));
        QVERIFY(s->isRtmpNameExist("RTMP Endpoint") && !s->isRtmpNameExist("RTMP Endpoint 2"));

        // A freed name is taken again before a higher one.
        s->userRemoveStorageGroupFromSystem(s->storageDeviceGroupList()->getByGroupName("StorageGroup1"));
        s->userAddStorageGroupToSystem();
        QCOMPARE(recordingNames(s).filter("StorageGroup").last(), QStringLiteral("StorageGroup1"));

        QSignalSpy diskRemoved(s, &Server::storageDeviceRemovedFromSystem);
        QSignalSpy groupRemoved(s, &Server::storageDeviceGroupRemovedFromSystem);
        QSignalSpy endpointRemoved(s, &Server::rtmpEndpointRemovedFromSystem);
        QSignalSpy recordingRemoved(s, &Server::recordingDeviceRemovedFromSystem);

        QTemporaryDir folder;
        s->userAddStorageToSystem(vela::test::folderAsDisk(folder.path()));
        s->userAddStorageToSystem(vela::test::folderAsDisk(folder.path()));
        vela::StorageDevice* extra = s->storageDeviceList()->findByName("/dev/lumoratest1");
        QVERIFY(extra != nullptr);
        QCOMPARE(recordingNames(s).count("/dev/lumoratest1"), 1);
        s->userRemoveStorageFromSystem(extra);
        QCOMPARE(diskRemoved.count(), 1);
        QCOMPARE(recordingRemoved.count(), 1);
        QCOMPARE(recordingRemoved.at(0).at(0).value<vela::IRecordingDevice*>(), extra);

        s->userRemoveRtmpEndpointFromSystem(s->findRtmpEndpoint("RTMP Endpoint"));
        QCOMPARE(endpointRemoved.count(), 1);
        QCOMPARE(recordingRemoved.count(), 1);
        QVERIFY(!recordingNames(s).contains("RTMP Endpoint"));
        QCOMPARE(s->rtmpEndpoints().size(), 1);
        QCOMPARE(groupRemoved.count(), 0);
    }

    // A removed camera is closed, named in one REMOVE_CAMERA request, leaves its adapter and is deleted; once
    // discovery reports it again, adding all cameras adopts it and skips a camera the system holds.
    void removingACameraThenAddingAll() {
        QVERIFY(f_.setUp(twoCameras(), 62));
        Server* s = server();
        Camera* second = s->findCamera(kSecond);
        vela::Nic* nic = s->findNic("ZYT 1:0");
        QVERIFY(nic != nullptr && nic->containsCamera(second));
        QSignalSpy removed(s, &Server::camerasRemovedFromSystem);
        QSignalSpy leftNic(nic, &vela::Nic::cameraRemoved);
        QPointer<Camera> gone = second;
        const std::size_t from = f_.rig_->requestCount();

        s->userRemoveCameraFromSystem(second);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(leftNic.count(), 1);
        QVERIFY(!s->hasCamera(kSecond) && !nic->containsCamera(second));
        QTRY_VERIFY(gone.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(f_.rig_->requestsOf(REMOVE_CAMERA, from).size(), std::size_t{1}, 5000);
        const auto request = f_.rig_->requestsOf(REMOVE_CAMERA, from).front();
        QCOMPARE(vela::test::RecordingRig::bodyAs<tessel::serial_id_t>(request.body), kSecond);

        // Discovery lists the removed camera again; a stale entry of the held camera sits beside it.
        vela::DiscoveredCamera rediscovered;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const vela::DiscoveredCamera& c : s->discoveredDevices()->cameras()) {
                    if (c.serial() == kSecond) {
                        rediscovered = c;
                        return true;
                    }
                }
                return false;
            }(),
            10000);
        tessel::CameraDiscoveryInfo stale = rediscovered.record();
        stale.camera.serial = kFirst;
        s->discoveredDevices()->setCameras({stale, rediscovered.record()});
        QSignalSpy added(s, &Server::camerasAddedToTheSystem);
        s->userAddAllCameras();
        QCOMPARE(added.count(), 1);
        QCOMPARE(s->cameraList().size(), std::size_t{2});
        QVERIFY(s->findCamera(kSecond) != nullptr && nic->containsCamera(s->findCamera(kSecond)));
        QCOMPARE(s->discoveredDevices()->cameras().size(), 1);
        QCOMPARE(s->discoveredDevices()->cameras().first().serial(), kFirst);
    }

    // Closing every camera sends a close for each; opening every camera enables those the operator had
    // disabled, and they open again. The CPU scaling setting is stored and sent.
    void everyCameraAndCpuScaling() {
        QVERIFY(f_.setUp(twoCameras(), 67));
        Server* s = server();
        std::size_t from = f_.rig_->requestCount();
        s->userCloseAllCameras();
        for (const Camera* camera : s->cameraList()) {
            QVERIFY(camera->status()->isClosed());
        }
        QTRY_COMPARE_WITH_TIMEOUT(f_.rig_->requestsOf(CLOSE_CAMERA, from).size(), std::size_t{2}, 5000);

        for (Camera* camera : s->cameraList()) {
            camera->userDisable();
            QTRY_VERIFY_WITH_TIMEOUT(camera->status()->isClosed(), 10000);
        }
        // Nothing reopens the closed cameras within a status period or so.
        QTest::qWait(1500);
        for (const Camera* camera : s->cameraList()) {
            QVERIFY(camera->status()->isClosed());
        }
        s->userOpenAllCameras();
        for (const Camera* camera : s->cameraList()) {
            QVERIFY(camera->isEnabledByUser());
            QTRY_VERIFY_WITH_TIMEOUT(camera->status()->isStreaming(), 15000);
        }

        from = f_.rig_->requestCount();
        s->userSetCpuPerformanceScaling(false);
        QVERIFY(!s->info()->cpuPerformanceScaling());
        QTRY_COMPARE_WITH_TIMEOUT(f_.rig_->requestsOf(CPU_PERFORMANCE_SCALING, from).size(), std::size_t{1},
                                  5000);
        QCOMPARE(f_.rig_->requestsOf(CPU_PERFORMANCE_SCALING, from).front().body.at(0), uint8_t{0});
    }

    // Removing an adapter closes and lets go of its cameras, which stay in the system; discovery lists the
    // adapter again, and adopting it twice makes one adapter.
    void removingAndAddingAnAdapter() {
        QVERIFY(f_.setUp(twoCameras(), 68));
        Server* s = server();
        vela::Nic* nic = s->findNic(QStringLiteral("ZYT 1:0"));
        QVERIFY(nic != nullptr && nic->cameras().size() == 2);
        QSignalSpy detached(nic, &vela::Nic::cameraRemoved);
        QPointer<vela::Nic> gone = nic;
        s->userRemoveNicFromSystem(nic);
        QCOMPARE(detached.count(), 2);
        QVERIFY(s->findNic(QStringLiteral("ZYT 1:0")) == nullptr);
        QCOMPARE(s->cameraList().size(), std::size_t{2});
        for (const Camera* camera : s->cameraList()) {
            QVERIFY(camera->status()->isClosed());
        }
        QTRY_VERIFY(gone.isNull());

        vela::DiscoveredNic found;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const vela::DiscoveredNic& candidate : s->discoveredDevices()->nics()) {
                    if (candidate.name() == QStringLiteral("ZYT 1:0")) {
                        found = candidate;
                        return true;
                    }
                }
                return false;
            }(),
            10000);
        s->userAddNicToSystem(found);
        s->userAddNicToSystem(found);
        QCOMPARE(s->interfaces().size(), 1);
        QCOMPARE(s->findNic(QStringLiteral("ZYT 1:0"))->macAddress(), found.mac());
        QCOMPARE(s->findNic(QStringLiteral("ZYT 1:0"))->state(), vela::Nic::NicStateUp);
        // Two later discovery replies, so at least one was asked for after the adoption.
        QSignalSpy nicReplies(s->discoveredDevices(), &vela::DiscoveredDevices::nicsChanged);
        QTRY_VERIFY_WITH_TIMEOUT(nicReplies.count() >= 2, 20000);
        for (const vela::DiscoveredNic& candidate : s->discoveredDevices()->nics()) {
            QVERIFY(candidate.mac() != found.mac());
        }
    }

    // NoStream stops the streaming cameras in one request and, with none streaming, still sends one empty
    // stop list; every camera keeps NoStream.
    void noStreamSendsOneStopListEachTime() {
        QVERIFY(f_.setUp(twoCameras(), 63));
        Server* s = server();
        std::size_t from = f_.rig_->requestCount();
        s->userApplyStreamSettingToCameras(Camera::NoStream);
        QTRY_COMPARE_WITH_TIMEOUT(f_.rig_->requestsOf(STOP_STREAMING_LIST, from).size(), std::size_t{1},
                                  5000);
        QCOMPARE(serialsIn(f_.rig_->requestsOf(STOP_STREAMING_LIST, from).front().body),
                 (std::vector<tessel::serial_id_t>{kFirst, kSecond}));
        for (const Camera* camera : s->cameraList()) {
            QTRY_VERIFY_WITH_TIMEOUT(!camera->status()->isStreaming(), 5000);
        }

        from = f_.rig_->requestCount();
        s->userApplyStreamSettingToCameras(Camera::NoStream);
        QTRY_COMPARE_WITH_TIMEOUT(f_.rig_->requestsOf(STOP_STREAMING_LIST, from).size(), std::size_t{1},
                                  5000);
        QVERIFY(serialsIn(f_.rig_->requestsOf(STOP_STREAMING_LIST, from).front().body).empty());
        // A second stop request would have come by now.
        QTest::qWait(300);
        QCOMPARE(f_.rig_->requestsOf(STOP_STREAMING_LIST, from).size(), std::size_t{1});
        for (const Camera* camera : s->cameraList()) {
            QCOMPARE(camera->streamSetting(), Camera::NoStream);
        }
    }

    // A discovered GPU becomes a device with one encoder task; adopting it twice adds nothing. A removed GPU
    // is announced and deleted.
    void aNewGpuGetsOneEncoder() {
        QVERIFY(f_.setUp(twoCameras(), 64, true));
        Server* s = server();
        QTRY_VERIFY_WITH_TIMEOUT(!s->discoveredDevices()->cudaDevices().isEmpty(), 10000);
        const vela::DiscoveredCudaDevice gpu = s->discoveredDevices()->cudaDevices().first();
        s->userAddCudaDeviceToSystem(gpu);
        s->userAddCudaDeviceToSystem(gpu);
        QCOMPARE(s->cudaDevices().size(), 1);
        vela::CudaDevice* device = s->cudaDevices().at(0);
        QCOMPARE(device->uuid(), gpu.uuid());
        QCOMPARE(device->name(), gpu.name());
        QCOMPARE(device->taskList().size(), 1);
        QCOMPARE(device->taskList().at(0)->type(), vela::CudaProcessingTask::Nvenc);
        QVERIFY(s->discoveredDevices()->cudaDevices().isEmpty());
        // Later discovery replies keep it out of the discovered list: two, so at least one was asked for
        // after the adoption.
        QSignalSpy gpuReplies(s->discoveredDevices(), &vela::DiscoveredDevices::cudaDevicesChanged);
        QTRY_VERIFY_WITH_TIMEOUT(gpuReplies.count() >= 2, 20000);
        QVERIFY(s->discoveredDevices()->cudaDevices().isEmpty());

        QSignalSpy removed(s, &Server::cudaDeviceRemovedFromSystem);
        QPointer<vela::CudaDevice> gone = device;
        s->userRemoveCudaDeviceFromSystem(device);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(s->cudaDevices().size(), 0);
        QTRY_VERIFY(gone.isNull());
    }

    // A plug-in uploaded from the client is in the server's plug-in list.
    void anUploadedPluginIsListed() {
        QVERIFY(f_.setUp(twoCameras(), 65, true));
        Server* s = server();
        const QString path = QStringLiteral(LMP_EXAMPLE_PLUGIN_PATH);
        const QString name = QFileInfo(path).completeBaseName();
        s->userUploadPlugin(QUrl::fromLocalFile(path));
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(s->plugins().begin(), s->plugins().end(),
                                             [&](const vela::Plugin* p) { return p->name() == name; }),
                                 15000);
        QCOMPARE(f_.rig_->requestsOf(UPLOAD_PLUGIN).size(), std::size_t{1});
    }

    // With the server up the takes folder of every disk is emptied and the captures marked deleted; with the
    // server down nothing is sent and nothing marked.
    void deletingAllTakes() {
        QVERIFY(f_.setUp(twoCameras(), 66));
        Server* s = server();
        RecordCapture* first = recordTake(QStringLiteral("first"));
        QVERIFY(first != nullptr);
        QStringList folders;
        for (const vela::RecordCameraData* data : first->cameraData()) {
            folders << data->recordPath();
            QVERIFY(QFileInfo::exists(data->recordPath()));
        }
        std::size_t from = f_.rig_->requestCount();
        s->userDeleteAllCamerasTakes(f_.records_.get());
        QVERIFY(first->deleted());
        QTRY_COMPARE_WITH_TIMEOUT(f_.rig_->requestsOf(DELETE_DIRECTORIES, from).size(), std::size_t{1}, 5000);
        // One path, the disk's takes folder.
        const std::vector<uint8_t> body = f_.rig_->requestsOf(DELETE_DIRECTORIES, from).front().body;
        const QByteArray bytes(reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()));
        const QByteArray takesFolder = QDir::cleanPath(f_.rig_->disk()->imageAbsoluteDir()).toUtf8();
        QCOMPARE(bytes.count(takesFolder), 1);
        for (const QString& folder : std::as_const(folders)) {
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 5000);
        }

        RecordCapture* second = recordTake(QStringLiteral("second"));
        QVERIFY(second != nullptr && !second->deleted());
        const QString kept = second->cameraDataAt(0)->recordPath();
        f_.rig_->capture().process().kill();
        QTRY_COMPARE_WITH_TIMEOUT(s->status()->serverRunState(), ServerStatus::SystemDown, 10000);
        from = f_.rig_->requestCount();
        f_.log_.clearLog();
        s->userDeleteAllCamerasTakes(f_.records_.get());
        QVERIFY(!second->deleted());
        // The server process is gone, so nothing could reach it anyway: what matters is that the client
        // neither marks the take deleted nor sends.
        QVERIFY(f_.rig_->requestsOf(DELETE_DIRECTORIES, from).empty());
        QVERIFY(QFileInfo::exists(kept));
        QCOMPARE(f_.linesWith(QStringLiteral("no capture is marked deleted")).size(), 1);
    }

    // The automatic CPU setting needs the connection; new connection data reconnects a server that is down
    // at once, and waits for the next connection while it is up. The retry due after the failed attempts
    // does not replace the connection made in the meantime.
    void settingsAndConnectionDataOfADownServer() {
        testing_support::ClientTestServer capture;
        QVERIFY(capture.ready());
        // A port nothing listens on: the server stays down.
        Server s(f_.context_, QHostAddress(QStringLiteral("127.0.0.1")), 1, QStringLiteral("op"),
                 QStringLiteral("secret"));
        s.setConnectionDelays(kShortRetry);
        QTRY_COMPARE(connectionAttempts(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(s.status()->serverRunState(), ServerStatus::SystemDown, 5000);

        const bool automatic = s.info()->autoConfigureCpus();
        s.userSetAutoConfigureCpus(!automatic);
        QCOMPARE(s.info()->autoConfigureCpus(), automatic);

        QSignalSpy ipChanged(s.info(), &vela::ServerInfo::ipChanged);
        QSignalSpy passwordChanged(s.info(), &vela::ServerInfo::passwordChanged);
        int attempts = connectionAttempts();
        s.userReconfigureConnectionInfo(QStringLiteral("127.0.0.1"), 1, QStringLiteral("op"),
                                        QStringLiteral("secret"));
        QCOMPARE(connectionAttempts(), attempts);
        QCOMPARE(ipChanged.count() + passwordChanged.count(), 0);
        // An empty password (the panel's field as it opens) keeps the stored one.
        s.userReconfigureConnectionInfo(QStringLiteral("127.0.0.1"), 1, QStringLiteral("op"), QString());
        QCOMPARE(s.info()->password(), QStringLiteral("secret"));
        QCOMPARE(connectionAttempts(), attempts);

        // A new password alone starts the connection procedure at once.
        s.userReconfigureConnectionInfo(QStringLiteral("127.0.0.1"), 1, QStringLiteral("op"),
                                        QStringLiteral("other"));
        QCOMPARE(passwordChanged.count(), 1);
        QCOMPARE(connectionAttempts(), attempts + 1);
        QTRY_COMPARE_WITH_TIMEOUT(s.status()->serverRunState(), ServerStatus::SystemDown, 5000);

        // The right port: the server comes up, and stays up past the retry the failure had set.
        attempts = connectionAttempts();
        s.userReconfigureConnectionInfo(QStringLiteral("127.0.0.1"), capture.port(), QStringLiteral("op"),
                                        QStringLiteral("other"));
        QCOMPARE(s.info()->port(), int(capture.port()));
        QCOMPARE(connectionAttempts(), attempts + 1);
        QTRY_COMPARE_WITH_TIMEOUT(s.status()->serverRunState(), ServerStatus::SystemUp, 20000);
        QSignalSpy stateChanged(s.status(), &ServerStatus::runStateChanged);
        QTest::qWait(kShortRetry.retryMs * 3 / 2); // past the retry delay, and no new attempt
        QCOMPARE(stateChanged.count(), 0);
        QCOMPARE(connectionAttempts(), attempts + 1);
        s.userSetAutoConfigureCpus(!automatic);
        QCOMPARE(s.info()->autoConfigureCpus(), !automatic);

        // While up, new data waits for the next connection.
        s.userReconfigureConnectionInfo(QStringLiteral("127.0.0.1"), capture.port(), QStringLiteral("op2"),
                                        QStringLiteral("other"));
        QCOMPARE(s.info()->username(), QStringLiteral("op2"));
        QCOMPARE(connectionAttempts(), attempts + 1);
        QCOMPARE(s.status()->serverRunState(), ServerStatus::SystemUp);
    }

    // New data while an attempt with the old data is under way: the new attempt connects, and the old one's
    // failure, answered after it was sent, does not end the new connection.
    void reconfiguringWhileConnecting() {
        testing_support::ClientTestServer capture;
        QVERIFY(capture.ready());
        Server s(f_.context_, QHostAddress(QStringLiteral("127.0.0.1")), 1, QString(), QString());
        s.setConnectionDelays(kShortRetry);
        bool changed = false;
        connect(&s, &Server::connectionRequestSend, this, [&](QString, int port) {
            if (!changed && port == 1) {
                changed = true;
                QCOMPARE(s.status()->serverRunState(), ServerStatus::SystemConnecting);
                s.userReconfigureConnectionInfo(QStringLiteral("127.0.0.1"), capture.port(), QString(),
                                                QString());
            }
        });
        QTRY_VERIFY(changed);
        QTRY_COMPARE_WITH_TIMEOUT(s.status()->serverRunState(), ServerStatus::SystemUp, 20000);
        QSignalSpy stateChanged(s.status(), &ServerStatus::runStateChanged);
        QTRY_COMPARE(vela::test::logLines(f_.log_).filter(QStringLiteral("a newer attempt follows")).size(),
                     1);
        QTest::qWait(kShortRetry.retryMs * 3 / 2); // past the retry delay the old failure could have set
        QCOMPARE(stateChanged.count(), 0);
    }
};

LUMORA_QTEST_MAIN(SystemActionsTest)
#include "SystemActionsTest.moc"

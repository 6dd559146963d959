// The camera object on a server object that reaches no network: its defaults as QML reads them, the poll
// that runs only while the camera is selected, enabling, disabling and restarting with the reopen-required
// rule, its log lines, and its object in systemInfo.json read back through the server.

#include "cameras/Camera.h"

#include "RemoteCameraClient.h"
#include "app/Registration.h"
#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"

#include "../servers/ServerTestSupport.h"
#include "ObjectLists.h"
#include "ParameterRecords.h"
#include "TestEnvironment.h"

#include "tessel/TextField.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>
#include <set>

using vela::Camera;
using vela::CameraStatus;
using Record = tessel::CAMERA_PARAMETER;
using vela::test::nameSet;
using vela::test::parameterRecord;
using vela::test::textParameterRecord;

namespace {

// Every log line from this camera is expected to start with kPrefix, with the serial padded as
// serialNumber pads it.
constexpr tessel::serial_id_t kSerial = 42;
const QString kPrefix = QStringLiteral("[server:127.0.0.2] [camera:00000042] ");

} // namespace

class CameraModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::ModelContext> model_;
    // server_ owns camera_ as its QObject parent, so camera_ is not deleted separately.
    std::unique_ptr<vela::Server> server_;
    Camera* camera_ = nullptr; // child of server_

private slots:
    // The network switch must be set before any server object exists.
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
    }

    // Each test function gets a fresh context, server and camera. takeLines discards what setup
    // logged, so each test sees only its own lines.
    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        server_ = model_->makeServer();
        camera_ = new Camera(model_->context(), kSerial, server_.get());
        server_->addCamera(camera_);
        model_->takeLines();
    }

    // The server is released before the model context it was made from. camera_ dies with the
    // server and is reassigned by the next init.
    void cleanup() {
        server_.reset();
        model_.reset();
    }

    // What QML reads of a new camera.
    void defaults() {
        // Reading through property() checks the Q_PROPERTY names QML uses, with qmlParamerterList
        // spelled as declared.
        QCOMPARE(camera_->property("thumbnailDecimationFactor").toInt(), 2);
        QCOMPARE(camera_->property("streamSetting").toInt(), static_cast<int>(Camera::StreamWithThumbnail));
        QCOMPARE(camera_->property("taskProcessingTime").toInt(), -1);
        QCOMPARE(camera_->property("isSelected").toBool(), false);
        QCOMPARE(camera_->property("settingsFileExists").toBool(), false);
        QCOMPARE(camera_->property("canAddCudaTask").toBool(), true);
        QCOMPARE(camera_->property("isPtpTriggered").toBool(), false);
        QCOMPARE(camera_->property("reorderLines").toBool(), true);
        QVERIFY(camera_->property("storageDevice").value<vela::IStorageDevice*>() == nullptr);
        QVERIFY(camera_->property("qmlParamerterList").value<QObject*>() == camera_->qmlParamerterList());
        QVERIFY(camera_->isEnabledByUser());
        QVERIFY(!camera_->isPolling());
        QCOMPARE(camera_->serialNumber(), QStringLiteral("00000042"));
        QCOMPARE(camera_->serverPort(), 1);
        QVERIFY(camera_->requestClient() != nullptr);
        // The request client lives in the server's client thread, not in the test thread.
        QCOMPARE(camera_->requestClient()->thread(), server_->clientThread());
    }

    // Selected: every second the names the list wants; deselected: nothing more.
    void pollRunsOnlyWhileSelected() {
        camera_->qmlParamerterList()->replaceParameters(
            {parameterRecord("AutoExposure", ParamTypeBoolean, 1),
             parameterRecord("Exposure", ParamTypeUInt32, 100),
             parameterRecord("DeviceTemperature", ParamTypeInt32, 40),
             parameterRecord("Width", ParamTypeUInt32, 64)},
            {"DeviceTemperature"});
        QSignalSpy polls(camera_, &Camera::getParameterListRequestSend);
        QSignalSpy selection(camera_, &Camera::isSelectedChanged);

        // The poll timer is what sends: stopped, nothing can follow.
        QVERIFY(!camera_->isPolling());
        QCOMPARE(polls.count(), 0);

        camera_->setIsSelected(true);
        // Selecting twice emits isSelectedChanged once and starts the poll timer.
        camera_->setIsSelected(true);
        QCOMPARE(selection.count(), 1);
        QVERIFY(camera_->isPolling());
        // Two polls within 3000 ms fit a one-second period. nameSet compares the first request's
        // names as a set, so their order does not matter.
        QTRY_COMPARE_WITH_TIMEOUT(polls.count(), 2, 3000);
        QCOMPARE(nameSet(polls.at(0).at(0).toStringList()),
                 (std::set<QString>{"Exposure", "DeviceTemperature"}));

        camera_->setIsSelected(false);
        QVERIFY(!camera_->isPolling());
        // seen captures the count at the moment the timer stopped.
        const int seen = polls.count();
        QCoreApplication::processEvents(); // a poll already queued would land here
        QCOMPARE(polls.count(), seen);
    }

    void pollWithNothingToReadSendsNothing() {
        QSignalSpy polls(camera_, &Camera::getParameterListRequestSend);
        // The first call polls an empty list. The second polls a list with only AutoExposure, and
        // neither sends a request.
        camera_->pollNodes();
        camera_->qmlParamerterList()->replaceParameters(
            {parameterRecord("AutoExposure", ParamTypeBoolean, 0)}, {});
        camera_->pollNodes();
        QCOMPARE(polls.count(), 0);
    }

    // A new factor restarts an active thumbnail stream, so that the server uses it; the same factor, or no
    // active thumbnail, restarts nothing.
    void thumbnailFactorWrites() {
        QSignalSpy changed(camera_, &Camera::thumbnailDecimationFactorChanged);
        QSignalSpy restarts(camera_, &Camera::startThumbnailRequestSend);
        // setProperty returns true for a writable property. 4 differs from the default 2, so the
        // change signal fires, but no thumbnail is active yet, so no restart is sent.
        QVERIFY(camera_->setProperty("thumbnailDecimationFactor", 4));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(restarts.count(), 0);
        camera_->status()->setThumbnailActive(true);
        QVERIFY(camera_->setProperty("thumbnailDecimationFactor", 4));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(restarts.count(), 0);
        QVERIFY(camera_->setProperty("thumbnailDecimationFactor", 3));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(restarts.count(), 1);
        // The second argument of the restart request carries the new factor, 3.
        QCOMPARE(restarts.at(0).at(1).toInt(), 3);

        QSignalSpy time(camera_, &Camera::taskProcessingTimeChanged);
        // -1 is the starting value, so only the change to 250 emits.
        camera_->setTaskProcessingTime(-1);
        camera_->setTaskProcessingTime(250);
        QCOMPARE(time.count(), 1);
    }

    // Disable, enable and restart from each state the camera can be in.
    void lifecycle_data() {
        // The columns are: the state to start in, the action, the expected close requests, the
        // state and enabled flag afterwards, the non-debug log lines, and the recordingCompleted
        // emissions.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("closeRequests");
        QTest::addColumn<int>("stateAfter");
        QTest::addColumn<bool>("enabledAfter");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("recordingsEnded");

        const int closed = CameraStatus::CameraClosed;
        const QString refused = QStringLiteral("warning ") + kPrefix +
                                QStringLiteral("Recording in progress, cannot restart camera at this time!");
        // Disabling from any state but closed sends one close request and ends closed, and
        // disabling while recording also ends the recording once. Restarting an opened camera
        // closes it and keeps it enabled. Restarting while updating or recording changes nothing,
        // and the recording case logs a warning.
        QTest::newRow("disable closed") << closed << "disable" << 0 << closed << false << QStringList{} << 0;
        QTest::newRow("disable opening") << int(CameraStatus::CameraBeingOpened) << "disable" << 1 << closed
                                         << false << QStringList{} << 0;
        QTest::newRow("disable streaming")
            << int(CameraStatus::CameraStreaming) << "disable" << 1 << closed << false << QStringList{} << 0;
        QTest::newRow("enable open") << int(CameraStatus::CameraOpened) << "enable" << 0
                                     << int(CameraStatus::CameraOpened) << true << QStringList{} << 0;
        QTest::newRow("restart open")
            << int(CameraStatus::CameraOpened) << "restart" << 1 << closed << true << QStringList{} << 0;
        QTest::newRow("restart closed") << closed << "restart" << 0 << closed << true << QStringList{} << 0;
        QTest::newRow("restart updating") << int(CameraStatus::CameraUpdating) << "restart" << 0
                                          << int(CameraStatus::CameraUpdating) << true << QStringList{} << 0;
        QTest::newRow("restart recording")
            << int(CameraStatus::CameraRecordingActive) << "restart" << 0
            << int(CameraStatus::CameraRecordingActive) << true << QStringList{refused} << 0;
        QTest::newRow("disable recording") << int(CameraStatus::CameraRecordingActive) << "disable" << 1
                                           << closed << false << QStringList{} << 1;
    }
    void lifecycle() {
        QFETCH(int, state);
        QFETCH(QString, action);
        QFETCH(int, closeRequests);
        QFETCH(int, stateAfter);
        QFETCH(bool, enabledAfter);
        QFETCH(QStringList, lines);
        QFETCH(int, recordingsEnded);

        // Every row starts disabled with its state forced directly. takeLines then drops what
        // these steps logged.
        camera_->userDisable();
        camera_->status()->setState(static_cast<CameraStatus::CameraState>(state));
        model_->takeLines();
        QSignalSpy closes(camera_, &Camera::closeRequestSend);
        QSignalSpy ended(camera_, &Camera::recordingCompleted);
        if (action == QLatin1String("disable")) {
            // The disable action enables first, so userDisable acts on an enabled camera in the
            // row's state.
            camera_->userEnable();
            camera_->userDisable();
        } else if (action == QLatin1String("enable")) {
            camera_->userEnable();
        } else {
            camera_->userRestart();
        }
        QCOMPARE(closes.count(), closeRequests);
        QCOMPARE(int(camera_->status()->state()), stateAfter);
        QCOMPARE(camera_->isEnabledByUser(), enabledAfter);
        QCOMPARE(ended.count(), recordingsEnded);
        QStringList logged;
        for (const QString& line : model_->takeLines()) {
            // Debug lines are skipped, so only warnings and above are compared.
            if (!line.startsWith(QLatin1String("debug"))) {
                logged << line;
            }
        }
        QCOMPARE(logged, lines);
    }

    // A setting that takes effect only at opening closes an open camera, which its server then reopens;
    // a closed camera keeps no flag, and a recording one keeps recording with the flag set.
    void reopenRequired_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("closeRequests");
        QTest::addColumn<bool>("flagAfter");
        QTest::addColumn<bool>("readyAfter");
        // An open camera gets a close request and its flag cleared. A closed one keeps no flag. A
        // recording one keeps the flag set and reports not ready to open.
        QTest::newRow("open") << int(CameraStatus::CameraStreaming) << 1 << false << true;
        QTest::newRow("closed") << int(CameraStatus::CameraClosed) << 0 << false << true;
        QTest::newRow("recording") << int(CameraStatus::CameraRecordingActive) << 0 << true << false;
    }
    void reopenRequired() {
        QFETCH(int, state);
        QFETCH(int, closeRequests);
        QFETCH(bool, flagAfter);
        QFETCH(bool, readyAfter);

        // A discovered address is set first, so the ready-to-open result in these rows pairs with
        // the reopen flag.
        camera_->info()->setDiscoveredAddress(QHostAddress(QStringLiteral("10.0.0.5")),
                                              QHostAddress(QStringLiteral("255.255.255.0")));
        camera_->status()->setState(static_cast<CameraStatus::CameraState>(state));
        QSignalSpy closes(camera_, &Camera::closeRequestSend);
        // The camera's setter stores the value in its info, and its reopenRequired leads to the
        // close request counted here.
        camera_->setStreamCpu(5);
        QCOMPARE(camera_->info()->streamCpu(), 5);
        QCOMPARE(closes.count(), closeRequests);
        QCOMPARE(camera_->status()->reopenRequired(), flagAfter);
        QCOMPARE(camera_->isReadyToOpen(), readyAfter);

        // The server's own request, for example for a GPU whose settings changed.
        camera_->status()->setState(static_cast<CameraStatus::CameraState>(state));
        // The flag is cleared and the spy emptied first, so that the following true call is a
        // change and only its close requests are counted.
        camera_->setReopenRequired(false);
        closes.clear();
        camera_->setReopenRequired(true);
        QCOMPARE(closes.count(), closeRequests);
    }

    void relaysAndLogLines() {
        QSignalSpy closed(camera_, &Camera::cameraClosed);
        // The status object's cameraClosed is relayed as the camera's own signal.
        emit camera_->status()->cameraClosed();
        QCOMPARE(closed.count(), 1);

        QSignalSpy reorder(camera_, &Camera::reorderLinesChanged);
        camera_->info()->setReorderLines(false);
        QCOMPARE(reorder.count(), 1);
        QCOMPARE(camera_->property("reorderLines").toBool(), false);

        // The {} placeholders are filled in order, and the line gets the level word and kPrefix in
        // front.
        camera_->sendToLog(vela::LogLevel::Error, "[setting:{}] [value:{}] Problem Setting", "Gain", 7);
        QCOMPARE(model_->takeLines(), QStringList{QStringLiteral("error ") + kPrefix +
                                                  "[setting:Gain] [value:7] Problem Setting"});
    }

    // Only a complete, valid saved address is taken; line reordering is on unless the object turns it off.
    void readsTheSystemFileObject_data() {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QString>("savedIp");
        QTest::addColumn<QString>("targetIp");
        QTest::addColumn<bool>("reorderLines");
        // A saved address with a non-contiguous mask or a non-numeric address leaves both the
        // saved and the target address empty. Without lineReorder the flag reads true.
        QTest::newRow("valid address")
            << QJsonObject{{"serialNumber", 42}, {"staticIp", "10.1.0.9"}, {"staticSubnet", "255.255.0.0"}}
            << "10.1.0.9"
            << "10.1.0.9" << true;
        QTest::newRow("invalid netmask")
            << QJsonObject{{"serialNumber", 42}, {"staticIp", "10.1.0.9"}, {"staticSubnet", "255.0.255.0"}}
            << ""
            << "" << true;
        QTest::newRow("invalid address")
            << QJsonObject{{"serialNumber", 42}, {"staticIp", "camera-1"}, {"staticSubnet", "255.255.0.0"}}
            << ""
            << "" << true;
        QTest::newRow("no reordering") << QJsonObject{{"serialNumber", 42}, {"lineReorder", false}} << ""
                                       << "" << false;
    }
    void readsTheSystemFileObject() {
        QFETCH(QJsonObject, object);
        QFETCH(QString, savedIp);
        QFETCH(QString, targetIp);
        QFETCH(bool, reorderLines);

        // fromJson parents the new camera to the given server, as checked below, without adding it
        // to the server's camera list.
        Camera* camera = Camera::fromJson(model_->context(), object, server_.get());
        QCOMPARE(camera->serialId(), kSerial);
        QCOMPARE(camera->info()->hasSavedIp(), !savedIp.isEmpty());
        QCOMPARE(camera->info()->savedIp(), savedIp);
        QCOMPARE(camera->info()->targetAddress().toString(), targetIp);
        QCOMPARE(camera->reorderLines(), reorderLines);
        // An object without the start option reads as not loading settings on start.
        QVERIFY(!camera->info()->loadSettingsOnStart());
        QCOMPARE(camera->parent(), server_.get());
    }

    // Written, read into a new server object and written again: the same object, with the storage device
    // and the GPU task found again through the server.
    void systemFileRoundTrip() {
        server_->addStorageDevice(vela::test::discoveredStorage("/dev/sdb1", "/mnt/takes"));
        auto* storage = qobject_cast<vela::IStorageDevice*>(*server_->recordingDevices().begin());
        QVERIFY(storage != nullptr);
        // The GPU gets two tasks, so the camera can refer to the second one by its place in the
        // list.
        auto* gpu = new vela::CudaDevice(model_->context(), QByteArray(16, '\1'), server_.get());
        gpu->addTask(vela::CudaProcessingTask::Nvenc);
        gpu->addTask(vela::CudaProcessingTask::Nvenc);
        server_->addCudaDevice(gpu);

        vela::CameraInfo* info = camera_->info();
        info->setSavedIp(QHostAddress(QStringLiteral("192.168.7.20")));
        info->setSavedSubnetMask(QHostAddress(QStringLiteral("255.255.255.0")));
        info->setDisplayName(QStringLiteral("left wing"));
        camera_->setCpuAssignment(3, 4, 5);
        info->sysGraphLocation()->setX(120);
        info->sysGraphLocation()->setY(-40);
        info->dataGraphLocation()->setX(7);
        info->dataGraphLocation()->setY(8);
        info->setLoadSettingsOnStart(true);
        info->setSupportsLineReorder(true);
        info->setReorderLines(false);

        // A storage device first, then the second GPU task in its place.
        camera_->assignStorageDevice(storage);
        // While a storage device is assigned, cudaTasksId is written as an empty array.
        QCOMPARE(camera_->toJson().value("storageDevice").toString(), storage->deviceName());
        QCOMPARE(camera_->toJson().value("cudaTasksId").toArray(), QJsonArray{});
        camera_->assignStorageDevice(nullptr);
        camera_->addCudaProcessingTask(gpu->taskList().at(1));

        const QJsonArray written = Camera::listToJson(server_->cameraList());
        QCOMPARE(written.size(), 1);
        const QJsonObject object = written.at(0).toObject();
        QCOMPARE(object.value("serialNumber").toInt(), 42);
        // The task written is the GPU's second one, and its id 1 matches that place in the list.
        QCOMPARE(object.value("cudaTasksId").toArray(), QJsonArray{1});
        // toBool(true) would return true for a missing key, so reading false shows the key was
        // written.
        QCOMPARE(object.value("lineReorder").toBool(true), false);

        auto again = model_->makeServer();
        // The second server needs a GPU built the same way, with two tasks, before fromJson, so
        // that id 1 finds gpuAgain's second task.
        auto* gpuAgain = new vela::CudaDevice(model_->context(), QByteArray(16, '\1'), again.get());
        gpuAgain->addTask(vela::CudaProcessingTask::Nvenc);
        gpuAgain->addTask(vela::CudaProcessingTask::Nvenc);
        again->addCudaDevice(gpuAgain);
        Camera* read = Camera::fromJson(model_->context(), object, again.get());
        again->addCamera(read);
        QCOMPARE(vela::test::objectsOf(read->cudaProcessingTasks()),
                 std::vector<vela::CudaProcessingTask*>{gpuAgain->taskList().at(1)});
        QCOMPARE(read->info()->savedIp(), QStringLiteral("192.168.7.20"));
        QCOMPARE(read->info()->displayName(), QStringLiteral("left wing"));
        QCOMPARE(read->info()->saveCpu(), 5);
        QCOMPARE(read->info()->sysGraphLocation()->toJson(), (QJsonObject{{"x", 120}, {"y", -40}}));
        QVERIFY(read->info()->loadSettingsOnStart());
        QVERIFY(!read->reorderLines());
        // Reordering is written only for a camera that can reorder; this one has not told yet.
        QJsonObject expected = object;
        expected.remove("lineReorder");
        QCOMPARE(read->toJson(), expected);
    }

    // A storage device the server removes is no longer the camera's.
    void removedRecordingDeviceIsDropped() {
        server_->addStorageDevice(vela::test::discoveredStorage("/dev/sdc1", "/mnt/other"));
        auto* storage = qobject_cast<vela::IStorageDevice*>(*server_->recordingDevices().begin());
        camera_->assignStorageDevice(storage);
        QSignalSpy changed(camera_, &Camera::storageDeviceChanged);
        QSignalSpy home(camera_, &Camera::homeDirChanged);
        // The server's removal signal is emitted directly. The camera drops the device and emits
        // both storageDeviceChanged and homeDirChanged once.
        emit server_->recordingDeviceRemovedFromSystem(storage);
        QVERIFY(camera_->storageDevice() == nullptr);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(home.count(), 1);
        QVERIFY(model_->takeLines().join('\n').contains(
            QStringLiteral("Recording device %1 removed from system. Disconnecting attached camera.")
                .arg(storage->deviceName())));
    }

    // A disk that joins a group records only as part of the group: the camera lets it go; a disk that
    // stays alone stays the camera's.
    void storageDeviceJoiningAGroupIsDropped() {
        server_->addStorageDevice(vela::test::discoveredStorage("/dev/sdd1", "/mnt/grouped"));
        server_->addStorageDevice(vela::test::discoveredStorage("/dev/sde1", "/mnt/alone"));
        auto* grouped = server_->storageDeviceList()->findByName("/dev/sdd1");
        auto* alone = server_->storageDeviceList()->findByName("/dev/sde1");
        QVERIFY(grouped != nullptr && alone != nullptr);
        // One user-added group is expected, and it is the one both disks are tested against.
        server_->userAddStorageGroupToSystem();
        const auto& groups = server_->storageDeviceGroupList()->groups();
        QCOMPARE(groups.size(), 1);
        vela::StorageDeviceGroup* group = groups.at(0);

        camera_->assignStorageDevice(alone);
        // Grouping a disk the camera does not use leaves the camera's own device in place.
        group->addStorageDevice(grouped);
        QCOMPARE(camera_->storageDevice(), alone);

        camera_->assignStorageDevice(grouped);
        // Earlier lines are discarded. The disk is taken out of the group and added back, and
        // after the add the camera holds no device and logs the group it joined.
        model_->takeLines();
        group->removeStorageDevice(grouped);
        group->addStorageDevice(grouped);
        QVERIFY(camera_->storageDevice() == nullptr);
        QVERIFY(model_->takeLines().join('\n').contains(
            QStringLiteral("Recording device /dev/sdd1 added to group %1. Disconnecting attached camera.")
                .arg(group->deviceName())));
    }
};

LUMORA_QTEST_MAIN(CameraModelTest)

#include "CameraModelTest.moc"

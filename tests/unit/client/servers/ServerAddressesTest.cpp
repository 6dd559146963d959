// The server object's address choices for cameras and what a camera binds when it joins the server: free
// addresses per subnet size with the server's own address, adapter addresses and other cameras' addresses
// refused, storage bound by name and GPU tasks by index, disks given their recording folder. The servers
// here point at a closed loopback port, so nothing is ever contacted; the camera addresses are only values.

#include "servers/Server.h"

#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "devices/Ipv4Subnets.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceList.h"
#include "log/LogMessageList.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/Nic.h"
#include "servers/ServerInfo.h"
#include "settings/AppSettings.h"

#include "ObjectLists.h"
#include "ServerTestSupport.h"
#include "TestEnvironment.h"

#include "tessel/TextField.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::Camera;
using vela::Nic;
using vela::Server;

// Covers the server's choice of free camera addresses, per-camera availability checks, binding a
// camera's stored storage and GPU task references when it joins, discovered cameras joining, and
// lookups of cameras by storage.
class ServerAddressesTest : public QObject {
    Q_OBJECT

    vela::test::ModelContext model_;

private slots:
    // This test case registers no metatypes; it only keeps every server built below off the
    // network.
    void initTestCase() { vela::test::keepServersOffTheNetwork(); }

    // One helper for any arguments; the address and port are those the server has at the time of the call.
    void logLines() {
        auto server = model_.makeServer();
        // Drops the lines logged while the server was made.
        model_.takeLines();
        // The {} placeholders are filled in order, here from an int, a QString and a C string.
        server->log(vela::LogLevel::Warning, "{} and {} and {}", 42, QStringLiteral("text"), "chars");
        server->info()->setPort(7000);
        server->log(vela::LogLevel::Error, "plain");
        // The prefix uses the server's address and port at the time of each call: port 1 at first,
        // then 7000 after setPort.
        QCOMPARE(model_.takeLines(), (QStringList{"warning [server 127.0.0.2:1] 42 and text and chars",
                                                  "error [server 127.0.0.2:7000] plain"}));
    }

    void freeCameraAddress_data() {
        QTest::addColumn<QString>("entry");      // address/netmask handed to findFreeCameraAddress
        QTest::addColumn<QStringList>("nics");   // current adapter addresses
        QTest::addColumn<QStringList>("others"); // "saved|discovered|target address" of other cameras
        QTest::addColumn<QString>("expected");   // empty: the null address

        QTest::newRow("/24 from network + 1")
            << "192.168.3.100/255.255.255.0" << QStringList{} << QStringList{} << "192.168.3.1";
        // .1 is an adapter, .2 saved, .3 discovered and .4 a target, so the scan reaches .5.
        QTest::newRow("/24 skips adapters and every kind of camera address")
            << "192.168.3.100/255.255.255.0" << QStringList{"192.168.3.1"}
            << QStringList{"saved 192.168.3.2", "discovered 192.168.3.3", "target 192.168.3.4"}
            << "192.168.3.5";
        QTest::newRow("another server's adapter counts too")
            << "192.168.3.100/255.255.255.0" << QStringList{"192.168.4.1", "192.168.3.1"} << QStringList{}
            << "192.168.3.2";
        QTest::newRow("/30 first host")
            << "192.168.9.2/255.255.255.252" << QStringList{} << QStringList{} << "192.168.9.1";
        QTest::newRow("/30 second host when the adapter has the first")
            << "192.168.9.1/255.255.255.252" << QStringList{"192.168.9.1"} << QStringList{} << "192.168.9.2";
        // Both hosts are taken, and .3 is the broadcast address, so the result is null.
        QTest::newRow("/30 never the broadcast address")
            << "192.168.9.1/255.255.255.252" << QStringList{"192.168.9.1"} << QStringList{"saved 192.168.9.2"}
            << "";
        // The server itself sits at 127.0.0.2: that host of the /30 is never handed out, though no camera
        // and no adapter has it.
        QTest::newRow("/30 never the server's own address")
            << "127.0.0.1/255.255.255.252" << QStringList{} << QStringList{"discovered 127.0.0.1"} << "";
        // A /31 has two addresses and a /32 has one; under this rule neither has a host to hand
        // out.
        QTest::newRow("/31 has no host")
            << "192.168.9.0/255.255.255.254" << QStringList{} << QStringList{} << "";
        QTest::newRow("/32 has no host")
            << "192.168.9.7/255.255.255.255" << QStringList{} << QStringList{} << "";
        QTest::newRow("invalid netmask") << "192.168.9.7/255.0.255.0" << QStringList{} << QStringList{} << "";
    }

    void freeCameraAddress() {
        QFETCH(QString, entry);
        QFETCH(QStringList, nics);
        QFETCH(QStringList, others);
        QFETCH(QString, expected);

        auto server = model_.makeServer();
        for (const QString& address : nics) {
            // Every adapter gets a /24 mask, whatever the row's netmask.
            server->addNic(vela::test::nicAt(*server, address, QStringLiteral("255.255.255.0")));
        }
        // The other cameras get serials 101, 102 and so on, distinct from serial 1 of the camera
        // being placed.
        tessel::serial_id_t serial = 100;
        for (const QString& other : others) {
            const QStringList kindAndAddress = other.split(QLatin1Char(' '));
            auto* camera = new Camera(model_.context(), ++serial, server.get());
            const QHostAddress address(kindAndAddress[1]);
            if (kindAndAddress[0] == QLatin1String("saved")) {
                camera->info()->setSavedIp(address);
            } else if (kindAndAddress[0] == QLatin1String("discovered")) {
                camera->info()->setDiscoveredAddress(address, QHostAddress(QStringLiteral("255.255.255.0")));
            } else {
                camera->info()->setTargetIp(address);
            }
            server->addCamera(camera);
        }
        // This camera has no addresses of its own, so none of them can be excused as its own.
        auto* camera = new Camera(model_.context(), 1, server.get());
        server->addCamera(camera);

        const QStringList parts = entry.split(QLatin1Char('/'));
        const QHostAddress found =
            server->findFreeCameraAddress(camera, vela::addressEntry(parts[0], parts[1]));
        // A null result is mapped to an empty string to match the row.
        QCOMPARE(found.isNull() ? QString() : found.toString(), expected);
    }

    // The camera's own addresses do not block it; another camera's do.
    void addressAvailabilityIsPerCamera() {
        auto server = model_.makeServer();
        auto* first = new Camera(model_.context(), 1, server.get());
        auto* second = new Camera(model_.context(), 2, server.get());
        server->addCamera(first);
        server->addCamera(second);
        const QHostAddress address(QStringLiteral("192.168.3.7"));
        first->info()->setSavedIp(address);

        // The first camera's own saved address does not block the first camera.
        QVERIFY(server->isCameraAddressAvailable(first, address));
        QVERIFY(!server->isCameraAddressAvailable(second, address));
        // The null address is never available.
        QVERIFY(!server->isCameraAddressAvailable(second, QHostAddress()));
        QVERIFY(!server->isCameraAddressAvailable(second, QHostAddress(QStringLiteral("127.0.0.2"))));
    }

    void storageBindsByName_data() {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("boundDevice"); // empty: none

        QTest::newRow("matching name") << "/dev/sdb1"
                                       << "/dev/sdb1";
        QTest::newRow("second device") << "/dev/sdc1"
                                       << "/dev/sdc1";
        QTest::newRow("unknown name binds nothing") << "/dev/sdz9"
                                                    << "";
        QTest::newRow("no stored name binds nothing") << ""
                                                      << "";
    }

    void storageBindsByName() {
        QFETCH(QString, storedName);
        QFETCH(QString, boundDevice);

        auto server = model_.makeServer();
        server->addStorageDevice(vela::test::discoveredStorage("/dev/sdb1", "/data1"));
        server->addStorageDevice(vela::test::discoveredStorage("/dev/sdc1", "/data2"));

        auto* camera = new Camera(model_.context(), 5, server.get());
        // The name is set before the camera joins the server, which is when the binding is
        // checked.
        camera->info()->setStorageDeviceName(storedName);
        server->addCamera(camera);

        QCOMPARE(server->cameraList(), std::vector<Camera*>{camera});
        // No bound device is compared as an empty name.
        QCOMPARE(camera->storageDevice() ? camera->storageDevice()->deviceName() : QString(), boundDevice);
    }

    void tasksBindByIndexOverAllGpus_data() {
        QTest::addColumn<QStringList>("storedIds");
        QTest::addColumn<QList<int>>("boundTasks"); // indices into the server's tasks in GPU order

        QTest::newRow("first GPU's tasks") << QStringList{"0", "1"} << QList<int>{0, 1};
        QTest::newRow("index counts on over the second GPU") << QStringList{"2"} << QList<int>{2};
        QTest::newRow("beyond the task count binds nothing") << QStringList{"3"} << QList<int>{};
        QTest::newRow("not a number binds nothing") << QStringList{"x"} << QList<int>{};
    }

    void tasksBindByIndexOverAllGpus() {
        QFETCH(QStringList, storedIds);
        QFETCH(QList<int>, boundTasks);

        auto server = model_.makeServer();
        std::vector<vela::CudaProcessingTask*> tasks;
        for (int gpu = 0; gpu < 2; ++gpu) {
            // Each GPU's id is 16 bytes of one letter: 'a' for the first GPU and 'b' for the
            // second.
            auto* device = new vela::CudaDevice(model_.context(),
                                                QByteArray(16, static_cast<char>('a' + gpu)), server.get());
            // The first GPU gets two tasks and the second gets one, giving indices 0, 1 and 2
            // across both.
            for (int t = 0; t < (gpu == 0 ? 2 : 1); ++t) {
                device->addTask(vela::CudaProcessingTask::Nvenc);
                tasks.push_back(device->taskList().back());
            }
            server->addCudaDevice(device);
        }
        // Task indices count across GPUs in the order they were added, so the second GPU's only
        // task is 2.
        QCOMPARE(server->cudaTaskIndex(tasks[2]), 2);
        QVERIFY(server->hasCudaDevice(QByteArray(16, 'b')));
        QVERIFY(!server->hasCudaDevice(QByteArray(16, 'c')));

        auto* camera = new Camera(model_.context(), 6, server.get());
        // The stored ids are indices into that combined order. "3" is past the three tasks and "x"
        // does not parse as a number.
        camera->info()->setCudaTaskIds(storedIds);
        server->addCamera(camera);

        std::vector<vela::CudaProcessingTask*> expected;
        for (int index : boundTasks) {
            expected.push_back(tasks[static_cast<std::size_t>(index)]);
        }
        QCOMPARE(vela::test::objectsOf(camera->cudaProcessingTasks()), expected);
    }

    // A discovered camera joins the server with its discovered address and MAC, and the adapter the record
    // names; a GPU's task removal is passed on as the server's.
    void membership() {
        auto server = model_.makeServer();
        Nic* nic = vela::test::nicAt(*server, QStringLiteral("192.168.3.1"), QStringLiteral("255.255.255.0"),
                                     "cam0");
        server->addNic(nic);
        std::vector<std::vector<Camera*>> added;
        QObject receiver;
        // receiver is declared after added, so it is destroyed first and the connection ends
        // before added goes away.
        connect(server.get(), &Server::camerasAddedToTheSystem, &receiver,
                [&added](const std::vector<Camera*>& cams) { added.push_back(cams); });

        tessel::CameraDiscoveryInfo record;
        record.camera.serial = 21000101;
        GeneralUtility::CopyStringToCharArray("192.168.3.20", record.camera.ip);
        GeneralUtility::CopyStringToCharArray("255.255.255.0", record.camera.mask);
        GeneralUtility::CopyStringToCharArray("cam0", record.nicName);
        GeneralUtility::CopyStringToCharArray("00:30:53:00:00:01", record.macAddress);
        server->addDiscoveredCamera(record);
        GeneralUtility::CopyStringToCharArray("eth9", record.nicName);
        record.camera.serial = 21000102;
        // The same record is reused with a new serial and an adapter name, eth9, that no adapter
        // has.
        server->addDiscoveredCamera(record);

        Camera* camera = server->findCamera(21000101);
        QVERIFY(camera != nullptr);
        QCOMPARE(camera->parent(), server.get());
        QCOMPARE(camera->info()->ip(), QStringLiteral("192.168.3.20"));
        QCOMPARE(camera->info()->macAddress(), QStringLiteral("00:30:53:00:00:01"));
        // Only the first camera named cam0, so the adapter holds just that one.
        QCOMPARE(nic->cameras().size(), 1);
        QVERIFY(nic->containsCamera(camera));
        // Each addDiscoveredCamera call emits its own batch of one camera.
        QCOMPARE(added, (std::vector<std::vector<Camera*>>{{camera}, {server->findCamera(21000102)}}));

        auto* gpu = new vela::CudaDevice(model_.context(), QByteArray(16, 'g'), server.get());
        gpu->addTask(vela::CudaProcessingTask::Nvenc);
        server->addCudaDevice(gpu);
        std::vector<vela::CudaProcessingTask*> removed;
        connect(server.get(), &Server::cudaProcessingTaskRemovedFromSystem, this,
                [&removed](vela::CudaProcessingTask* task) { removed.push_back(task); });
        vela::CudaProcessingTask* task = gpu->taskList().front();
        // Removing a task on the GPU is passed on as the server's
        // cudaProcessingTaskRemovedFromSystem.
        gpu->removeTask(task);
        QCOMPARE(removed, std::vector<vela::CudaProcessingTask*>{task});
    }

    // A disk on the system's root keeps its recordings under the home folder, any other in its own folder.
    void storageRecordingFolder() {
        auto server = model_.makeServer();
        auto host = std::make_unique<tessel::ServerHostInfo>();
        host->isUnix = true;
        GeneralUtility::CopyStringToCharArray("/home/capture", host->homeDirectory);
        // The host is marked Unix, with its home folder given.
        server->info()->setHostInfo(*host);

        // The third argument sets the disk as mounted (true) or not (false), as the mount-state
        // checks below show.
        server->addStorageDevice(vela::test::discoveredStorage("/dev/sda2", "/", true));
        server->addStorageDevice(vela::test::discoveredStorage("/dev/sdb1", "/mnt/fast", false));

        const auto& devices = server->storageDeviceList()->devices();
        QCOMPARE(devices.size(), 2);
        // The disk mounted at / records under the home folder rather than under the root.
        QCOMPARE(devices.at(0)->imageAbsoluteDir(), QStringLiteral("/home/capture/LumoraProData"));
        QCOMPARE(devices.at(0)->mountState(), vela::IStorageDevice::MountStateMounted);
        QCOMPARE(devices.at(1)->imageAbsoluteDir(), QStringLiteral("/mnt/fast/LumoraProData"));
        QCOMPARE(devices.at(1)->mountState(), vela::IStorageDevice::MountStateUnMounted);
        // Each disk counts as a recording device.
        QCOMPARE(server->recordingDevices().size(), 2);
    }

    // Cameras whose target is the disk itself or a group holding it; the lookups by camera list.
    void camerasUsingStorage() {
        auto server = model_.makeServer();
        server->addStorageDevice(vela::test::discoveredStorage("/dev/sdb1", "/data1"));
        server->addStorageDevice(vela::test::discoveredStorage("/dev/sdc1", "/data2"));
        auto* disk = server->storageDeviceList()->devices().at(0);
        auto* other = server->storageDeviceList()->devices().at(1);
        auto* group = vela::test::groupOf(*server, {disk, other});

        auto* direct = new Camera(model_.context(), 1, server.get());
        auto* viaGroup = new Camera(model_.context(), 2, server.get());
        auto* elsewhere = new Camera(model_.context(), 3, server.get());
        auto* none = new Camera(model_.context(), 4, server.get());
        direct->assignStorageDevice(disk);
        viaGroup->assignStorageDevice(group);
        elsewhere->assignStorageDevice(other);
        for (Camera* camera : {direct, viaGroup, elsewhere, none}) {
            server->addCamera(camera);
        }

        // disk is used directly by direct and through the group by viaGroup.
        QCOMPARE(server->camerasUsingStorageDevice(disk), (std::vector<Camera*>{direct, viaGroup}));
        // other is used by elsewhere and, through the group, by viaGroup.
        QCOMPARE(server->getNumCamerasUsingStorageDevice(other), 2);
        QCOMPARE(server->getGroupContainingStorageDevice(other), group);

        auto otherServer = model_.makeServer();
        auto* foreign = new Camera(model_.context(), 77, otherServer.get());
        // Keeps only cameras in this server's list, in the order given; foreign was never added
        // here.
        QCOMPARE(server->camerasOnServer({foreign, viaGroup, direct}),
                 (std::vector<Camera*>{viaGroup, direct}));
        QCOMPARE(server->findCamera(3), elsewhere);
        // Serial 77 belongs to a camera that was never added to this server.
        QVERIFY(!server->hasCamera(77));
    }
};

LUMORA_QTEST_MAIN(ServerAddressesTest)

#include "ServerAddressesTest.moc"

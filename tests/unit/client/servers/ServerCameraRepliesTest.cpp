// The server object's camera work on synthetic answers, with a server that reaches no network: discovery
// keeping addresses and adapters up to date, the CPU numbers of each camera's threads, and the depth rule of
// a look-up table sent to every camera.

#include "cameras/Camera.h"
#include "servers/DiscoveredDevices.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"

#include "app/Registration.h"

#include "ServerTestSupport.h"
#include "TestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::Camera;
using vela::CameraStatus;
using vela::Nic;

namespace {

tessel::CameraDiscoveryInfo discovery(tessel::serial_id_t serial, const char* ip, const char* nicName) {
    tessel::CameraDiscoveryInfo record;
    record.camera.serial = serial;
    GeneralUtility::CopyStringToCharArray(ip, record.camera.ip);
    GeneralUtility::CopyStringToCharArray("255.255.255.0", record.camera.mask);
    GeneralUtility::CopyStringToCharArray(nicName, record.nicName);
    GeneralUtility::CopyStringToCharArray("02-5a-59-00-00-01", record.macAddress);
    return record;
}

struct Cpus {
    int stream;
    int thumbnail;
    int save;
    friend bool operator==(const Cpus&, const Cpus&) = default;
};

Cpus cpusOf(const Camera* camera) {
    return {camera->info()->streamCpu(), camera->info()->thumbnailCpu(), camera->info()->saveCpu()};
}

} // namespace

class ServerCameraRepliesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::ModelContext> model_;
    std::unique_ptr<vela::Server> server_;

    Camera* addCamera(tessel::serial_id_t serial) {
        auto* camera = new Camera(model_->context(), serial, server_.get());
        server_->addCamera(camera);
        return camera;
    }

    void setCores(int cores) {
        tessel::ServerHostInfo host;
        host.coreCount = cores;
        server_->info()->setHostInfo(host);
    }

private slots:
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerMetaTypes());
    }

    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        server_ = model_->makeServer();
        server_->status()->setServerRunState(vela::ServerStatus::SystemUp);
        // No camera of these tests is ready to open: none is discovered through an adapter that is up with
        // cameras to configure, unless a test says so.
        server_->info()->setAutoConfigureCpus(false);
        model_->takeLines();
    }

    void cleanup() {
        server_.reset();
        model_.reset();
    }

    // Each camera of the server against one discovery answer.
    void discoveryKeepsAddressesAndAdapters() {
        Nic* first =
            vela::test::nicAt(*server_, QStringLiteral("10.1.0.1"), QStringLiteral("255.255.255.0"), "eth1");
        Nic* second =
            vela::test::nicAt(*server_, QStringLiteral("10.2.0.1"), QStringLiteral("255.255.255.0"), "eth2");
        Nic* configuring =
            vela::test::nicAt(*server_, QStringLiteral("10.3.0.1"), QStringLiteral("255.255.255.0"), "eth3");
        server_->addNic(first);
        server_->addNic(second);
        server_->addNic(configuring);
        configuring->setConfiguring();

        Camera* moving = addCamera(1);       // found through eth2 now
        Camera* openGone = addCamera(2);     // open, not found
        Camera* closedGone = addCamera(3);   // closed, not found
        Camera* reconfigured = addCamera(4); // behind the adapter being configured, not found
        Camera* strayed = addCamera(5);      // found through an adapter the server does not have
        for (Camera* camera : {moving, openGone, closedGone, strayed}) {
            camera->info()->updateDiscoveredAddress(discovery(camera->serialId(), "10.1.0.20", "eth1"));
            first->addCamera(camera);
        }
        reconfigured->info()->updateDiscoveredAddress(discovery(4, "10.3.0.20", "eth3"));
        configuring->addCamera(reconfigured);
        // Disabled, so that the discovery does not open what it finds.
        for (Camera* camera : server_->cameraList()) {
            camera->userDisable();
        }
        openGone->status()->setState(CameraStatus::CameraOpened);

        server_->cameraDiscoveryReplyRecv({discovery(1, "10.2.0.21", "eth2"),
                                           discovery(5, "10.1.0.25", "eth9"),
                                           discovery(77, "10.1.0.77", "eth1")});

        QVERIFY(second->containsCamera(moving));
        QVERIFY(!first->containsCamera(moving));
        QCOMPARE(moving->info()->ip(), QStringLiteral("10.2.0.21"));
        QCOMPARE(moving->info()->macAddress(), QStringLiteral("02-5a-59-00-00-01"));

        QVERIFY(first->containsCamera(openGone));
        QVERIFY(!openGone->info()->isDiscovered());
        QVERIFY(!first->containsCamera(closedGone));
        QVERIFY(!closedGone->info()->isDiscovered());

        QVERIFY(configuring->containsCamera(reconfigured));
        QCOMPARE(reconfigured->info()->ip(), QStringLiteral("10.3.0.20"));

        QVERIFY(!first->containsCamera(strayed));
        QCOMPARE(strayed->info()->ip(), QStringLiteral("10.1.0.25"));

        // The camera the server does not have goes to the discovered devices, replacing what was there.
        QCOMPARE(server_->discoveredDevices()->property("cameras").toList().size(), 1);

        // A server that is not up drops the answer whole.
        server_->status()->setServerRunState(vela::ServerStatus::SystemConnecting);
        server_->cameraDiscoveryReplyRecv({discovery(1, "10.1.0.99", "eth1")});
        QCOMPARE(moving->info()->ip(), QStringLiteral("10.2.0.21"));
        QVERIFY(second->containsCamera(moving));
    }

    // A discovered, enabled, closed camera behind an adapter that is up is opened with the server's
    // initial stream setting, after its CPU numbers were assigned.
    void discoveryOpensReadyCameras() {
        Nic* nic = vela::test::nicAt(*server_, QStringLiteral("10.1.0.1"), QStringLiteral("255.255.255.0"));
        server_->addNic(nic);
        Camera* camera = addCamera(7);
        camera->info()->setCpuAssignment(9, 9, 9);
        nic->addCamera(camera);
        setCores(4);
        server_->info()->setInitialStreamSetting(Camera::StreamNoThumbail);
        std::vector<tessel::OpenCameraRequestInfo> opens;
        connect(camera, &Camera::openRequestSend, this,
                [&opens](tessel::OpenCameraRequestInfo request) { opens.push_back(request); });

        server_->cameraDiscoveryReplyRecv({discovery(7, "10.1.0.30", "eth1")});

        QCOMPARE(camera->status()->state(), CameraStatus::CameraBeingOpened);
        QCOMPARE(camera->streamSetting(), Camera::StreamNoThumbail);
        QCOMPARE(opens.size(), std::size_t{1});
        const tessel::OpenCameraRequestInfo& request = opens.front();
        QCOMPARE(request.serial, tessel::serial_id_t{7});
        QCOMPARE(request.configuration.streamCpu, 3);
        QCOMPARE(request.configuration.saveCpu, 3);
    }

    void automaticCpuAssignment() {
        setCores(8);
        server_->info()->setAutoConfigureCpus(true);
        std::vector<Camera*> cameras;
        for (tessel::serial_id_t serial = 1; serial <= 6; ++serial) {
            cameras.push_back(addCamera(serial));
        }
        cameras[2]->status()->setState(CameraStatus::CameraStreaming);
        server_->autoAssignCpus(false);
        const std::vector<Cpus> expected = {{0, 0, 4}, {1, 1, 5}, {0, 0, 0}, {3, 3, 7}, {0, 0, 4}, {1, 1, 5}};
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            QVERIFY2(cpusOf(cameras[i]) == expected[i], qPrintable(QString::number(i)));
        }
        // Forced, the open camera is given its numbers too.
        server_->autoAssignCpus(true);
        QVERIFY(cpusOf(cameras[2]) == (Cpus{2, 2, 6}));

        // One core or none: everything on CPU 0.
        setCores(1);
        server_->autoAssignCpus(true);
        QVERIFY(cpusOf(cameras[5]) == (Cpus{0, 0, 0}));
    }

    void manualCpuNumbersAreCappedAtTheMachine() {
        setCores(4);
        Camera* closed = addCamera(1);
        Camera* open = addCamera(2);
        closed->setCpuAssignment(10, 1, 5);
        open->setCpuAssignment(10, 10, 10);
        open->status()->setState(CameraStatus::CameraOpened);
        server_->autoAssignCpus(true); // force has no say without automatic assignment
        QVERIFY(cpusOf(closed) == (Cpus{3, 1, 3}));
        QVERIFY(cpusOf(open) == (Cpus{10, 10, 10}));
    }

    void lookUpTableDepths_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QList<uint>>("sent");
        QTest::addColumn<QStringList>("warnings");
        const QString depth12 =
            QStringLiteral("Camera %1 with bit depth Depth12 does not match the target bit "
                           "depth Depth10. This camera was excluded from Apply To All");
        const QString depth10 =
            QStringLiteral("Camera %1 with bit depth Depth10 does not match the target bit "
                           "depth Depth12. This camera was excluded from Apply To All");
        QTest::newRow("1024: Depth10")
            << 1024 << QList<uint>{30} << QStringList{depth12.arg(10), depth12.arg(20)};
        QTest::newRow("2048: depth 11, Depth12")
            << 2048 << QList<uint>{20, 10} << QStringList{depth10.arg(30)};
        QTest::newRow("4096: Depth12") << 4096 << QList<uint>{20, 10} << QStringList{depth10.arg(30)};
    }

    // Open cameras of the table's depth get it in one request, in list order; the others are named in
    // warnings in serial order; closed cameras are neither.
    void lookUpTableDepths() {
        QFETCH(int, entries);
        QFETCH(QList<uint>, sent);
        QFETCH(QStringList, warnings);
        // Added out of serial order, to see the warnings sorted.
        for (tessel::serial_id_t serial : {20u, 30u, 10u, 40u}) {
            Camera* camera = addCamera(serial);
            camera->info()->setLutDepth(serial == 30 || serial == 40 ? 1023 : 4095);
            if (serial != 40) {
                camera->status()->setState(CameraStatus::CameraStreaming);
            }
        }
        std::vector<std::vector<tessel::serial_id_t>> requests;
        connect(server_.get(), &vela::Server::applyLutToCameraListRequestSend, this,
                [&requests](std::vector<tessel::serial_id_t> serials, std::vector<uint>) {
                    requests.push_back(serials);
                });
        server_->applyLutToAllCameras(std::vector<uint>(static_cast<std::size_t>(entries), 1));
        QCOMPARE(requests.size(), std::size_t{1});
        const auto& serials = requests.front();
        QCOMPARE(QList<uint>(serials.begin(), serials.end()), sent);
        for (Camera* camera : server_->cameraList()) {
            QCOMPARE(camera->status()->isLutApplying(), sent.contains(camera->serialId()));
        }
        QStringList expected;
        for (const QString& warning : warnings) {
            expected << QStringLiteral("warning [server 127.0.0.2:1] ") + warning;
        }
        QCOMPARE(model_->takeLines().filter(QStringLiteral("Apply To All")), expected);

        // The answer clears the flag and turns the table on in the camera.
        Camera* first = server_->findCamera(sent.front());
        QList<QByteArray> enable;
        connect(first, &Camera::setParameterRequestSend, this,
                [&enable](tessel::CAMERA_PARAMETER parameter) { enable << QByteArray(parameter.name); });
        server_->applyLutToCameraListReplyRecv({tessel::ResponseInfo{tessel::SUCCESS, first->serialId()},
                                                tessel::ResponseInfo{tessel::SUCCESS, 999}});
        QVERIFY(!first->status()->isLutApplying());
        QCOMPARE(enable, QList<QByteArray>{"LUTEnable"});
    }

    void cpuScalingFailureIsLogged() {
        server_->cpuPerformanceScalingReplyRecv(tessel::Result(tessel::SUCCESS, ""));
        server_->cpuPerformanceScalingReplyRecv(tessel::Result(tessel::GENERAL, "Governor not writable"));
        QCOMPARE(model_->takeLines(),
                 QStringList{"error [server 127.0.0.2:1] Governor not writable. Error code: Error::GENERAL"});
    }
};

LUMORA_QTEST_MAIN(ServerCameraRepliesTest)
#include "ServerCameraRepliesTest.moc"

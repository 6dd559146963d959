// Network adapters: the warnings they raise, the operator's fixes (which end in one configuration request
// through the server, or in a log line and nothing sent), the camera addresses they assign, their JSON form
// and their camera list. The requests are watched on the server's signal; the server object points at a
// closed loopback port, so nothing leaves the machine.

#include "servers/Nic.h"

#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "devices/Ipv4Subnets.h"
#include "servers/Server.h"
#include "servers/ServerStatus.h"

#include "ServerTestSupport.h"
#include "TestEnvironment.h"

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::Camera;
using vela::Nic;
using vela::Server;

namespace {

// The /24 mask used for most adapter addresses in these tests.
const QString kMask24 = QStringLiteral("255.255.255.0");

// The configuration requests a server sends while the recorder exists.
class SentRequests : public QObject {
public:
    // The lambda uses this as its context object, so Qt drops the connection when the recorder is
    // destroyed. Requests sent after that are not recorded.
    explicit SentRequests(Server& server) {
        connect(&server, &Server::setNicConfigRequestSend, this,
                [this](const tessel::SetNicConfigRequestList& requests, bool autoConfigureCams) {
                    lists.push_back(requests);
                    autoConfigure.push_back(autoConfigureCams);
                });
    }
    // One element per emitted signal. lists and autoConfigure share an index, so autoConfigure[i]
    // belongs to lists[i].
    std::vector<tessel::SetNicConfigRequestList> lists;
    std::vector<bool> autoConfigure;
};

} // namespace

class NicTest : public QObject {
    Q_OBJECT

    vela::test::ModelContext model_;
    // A fresh server is made in init() and reset in cleanup(). Its pointer is passed as the last
    // constructor argument to each Nic and Camera a test creates.
    std::unique_ptr<Server> server_;

    // Creates cameras with serials 20000001 upward, adds each to the server and to the adapter,
    // and returns them in creation order. The log lines checked later rely on that order.
    std::vector<Camera*> attachCameras(Nic* nic, int count) {
        std::vector<Camera*> cameras;
        for (int i = 1; i <= count; ++i) {
            auto* camera =
                new Camera(model_.context(), static_cast<tessel::serial_id_t>(20000000 + i), server_.get());
            server_->addCamera(camera);
            nic->addCamera(camera);
            cameras.push_back(camera);
        }
        return cameras;
    }

    // Gives each camera's saved address as "ip/mask", or "none" when it has none, in the form of
    // the expected rows.
    static QStringList savedAddresses(const std::vector<Camera*>& cameras) {
        QStringList addresses;
        for (const Camera* camera : cameras) {
            addresses << (camera->info()->hasSavedIp() ? camera->info()->savedIp() + QLatin1Char('/') +
                                                             camera->info()->savedSubnetMask()
                                                       : QStringLiteral("none"));
        }
        return addresses;
    }

private slots:
    void initTestCase() {
        vela::registerMetaTypes();
        vela::test::keepServersOffTheNetwork();
    }
    // takeLines() discards the log lines produced while the server was made, so each test sees
    // only its own.
    void init() {
        server_ = model_.makeServer();
        model_.takeLines();
    }
    void cleanup() { server_.reset(); }

    // A warning is expected only when the MTU is known and below 9000, the adapter has an address,
    // it is not flagged isZytNic and it is not configuring. 8999 warns, 9000 does not, and 0
    // counts as unknown.
    void mtuWarning_data() {
        QTest::addColumn<int>("mtu");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("isZytNic");
        QTest::addColumn<bool>("configuring");
        QTest::addColumn<bool>("warns");

        QTest::newRow("jumbo") << 9000 << "192.168.3.1" << false << false << false;
        QTest::newRow("one below jumbo") << 8999 << "192.168.3.1" << false << false << true;
        QTest::newRow("standard frames") << 1500 << "192.168.3.1" << false << false << true;
        QTest::newRow("the maker's adapter") << 1500 << "192.168.3.1" << true << false << false;
        QTest::newRow("while configuring") << 1500 << "192.168.3.1" << false << true << false;
        QTest::newRow("no address") << 1500 << "" << false << false << false;
        QTest::newRow("unknown MTU") << 0 << "192.168.3.1" << false << false << false;
    }

    void mtuWarning() {
        QFETCH(int, mtu);
        QFETCH(QString, ip);
        QFETCH(bool, isZytNic);
        QFETCH(bool, configuring);
        QFETCH(bool, warns);

        // An adapter without an address also gets an empty mask, so the record carries no half
        // entry.
        auto record = vela::test::nicRecord("eth1", ip, ip.isEmpty() ? QString() : kMask24, mtu);
        record.isZytNic = isZytNic;
        auto* nic = new Nic(model_.context(), QStringLiteral("aa:bb:cc:dd:ee:ff"), server_.get());
        nic->updateFromNicInfo(record);
        if (configuring) {
            nic->setConfiguring();
        }
        QCOMPARE(nic->hasMtuWarning(), warns);
    }

    // The saved entry has the same IP as the current one but a /16 mask. A differing mask alone is
    // a conflict, and it raises the IP warning with one statusChanged.
    void addressConflict() {
        Nic* nic = vela::test::nicAt(*server_, QStringLiteral("192.168.3.1"), kMask24);
        QSignalSpy status(nic, &Nic::statusChanged);

        // An empty saved entry never conflicts.
        QVERIFY(!nic->currentVsSavedAddressConflict());
        QVERIFY(!nic->hasIpWarning());

        nic->setSavedAddress(
            vela::addressEntry(QStringLiteral("192.168.3.1"), QStringLiteral("255.255.0.0")));
        QVERIFY(nic->currentVsSavedAddressConflict());
        QVERIFY(nic->hasIpWarning());
        QCOMPARE(status.count(), 1);

        // Copies the current entry into the saved one, which clears the conflict.
        nic->userSetSavedToCurrent();
        QVERIFY(!nic->currentVsSavedAddressConflict());
        QCOMPARE(nic->savedIp(), QStringLiteral("192.168.3.1"));

        // Conflicting but not discovered: no warning.
        nic->setSavedAddress(vela::addressEntry(QStringLiteral("192.168.4.1"), kMask24));
        // After markNotFound() the conflict is still reported, but the warning is held back.
        nic->markNotFound();
        QVERIFY(nic->currentVsSavedAddressConflict());
        QVERIFY(!nic->hasIpWarning());
    }

    // Invalid requests (MTU above 9000, a mask with a gap, an octet over 255) log an error. A
    // request equal to the current values logs an info line. In both cases nothing is sent; every
    // other row sends.
    void changeConfiguration_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<uint>("mtu");
        QTest::addColumn<QString>("line"); // empty: the request is sent

        QTest::newRow("MTU above jumbo")
            << "192.168.3.1"
            << "255.255.255.0" << 9001u
            << "error [server:127.0.0.2] [interface:eth1] Invalid nic configuration "
               "request";
        QTest::newRow("netmask with a hole")
            << "192.168.3.1"
            << "255.0.255.0" << 9000u
            << "error [server:127.0.0.2] [interface:eth1] Invalid nic configuration request";
        QTest::newRow("not an address")
            << "192.168.3.300"
            << "255.255.255.0" << 9000u
            << "error [server:127.0.0.2] [interface:eth1] Invalid nic configuration "
               "request";
        QTest::newRow("the current values")
            << "192.168.3.1"
            << "255.255.255.0" << 9000u
            << "info [server:127.0.0.2] [interface:eth1] Current nic configuration already matches request";
        QTest::newRow("a new address") << "192.168.7.1"
                                       << "255.255.0.0" << 9000u << "";
        QTest::newRow("MTU 0 is accepted") << "192.168.3.1"
                                           << "255.255.255.0" << 0u << "";
    }

    void changeConfiguration() {
        QFETCH(QString, ip);
        QFETCH(QString, netmask);
        QFETCH(uint, mtu);
        QFETCH(QString, line);

        Nic* nic = vela::test::nicAt(*server_, QStringLiteral("192.168.3.1"), kMask24);
        server_->addNic(nic);
        // The recorder is created after setup, and takeLines() clears the log, so only this call's
        // requests and lines are counted.
        SentRequests sent(*server_);
        model_.takeLines();

        nic->userChangeNicConfiguration(ip, netmask, mtu);

        // A request that is refused or already matches leaves the adapter up. A sent one moves it
        // to configuring.
        if (!line.isEmpty()) {
            QCOMPARE(sent.lists.size(), 0u);
            QCOMPARE(model_.takeLines(), QStringList{line});
            QCOMPARE(nic->state(), Nic::NicStateUp);
            return;
        }
        // Exactly one list holding one request for eth1, carrying the given values unchanged and
        // auto-configuration false.
        QCOMPARE(sent.lists.size(), 1u);
        const auto& requests = sent.lists[0];
        QCOMPARE(sent.autoConfigure[0], false);
        QCOMPARE(requests.size(), 1u);
        QCOMPARE(QString::fromLatin1(requests[0].name), QStringLiteral("eth1"));
        QCOMPARE(QString::fromLatin1(requests[0].ip), ip);
        QCOMPARE(QString::fromLatin1(requests[0].netmask), netmask);
        QCOMPARE(requests[0].mtu, mtu);
        QCOMPARE(nic->state(), Nic::NicStateConfiguring);
    }

    // The two one-click fixes send the current, respectively the saved, entry with the jumbo MTU; on an
    // adapter that is not up with a valid address they only log.
    void oneClickFixes() {
        Nic* nic = vela::test::nicAt(*server_, QStringLiteral("192.168.3.1"), kMask24);
        nic->setSavedAddress(vela::addressEntry(QStringLiteral("192.168.5.1"), kMask24));
        SentRequests sent(*server_);

        // Sends the current entry with MTU 9000 and leaves the adapter configuring.
        nic->userApplyDefaultMtu();
        QCOMPARE(nic->state(), Nic::NicStateConfiguring);
        // Back up, as the next discovery after the configuration reports it.
        nic->updateFromNicInfo(vela::test::nicRecord("eth1", QStringLiteral("192.168.3.1"), kMask24, 1500));
        nic->userRestoreSavedSettings();
        QCOMPARE(sent.lists.size(), 2u);
        const auto& mtuFix = sent.lists[0];
        const auto& restore = sent.lists[1];
        QCOMPARE(QString::fromLatin1(mtuFix[0].ip), QStringLiteral("192.168.3.1"));
        QCOMPARE(mtuFix[0].mtu, 9000u);
        QCOMPARE(QString::fromLatin1(restore[0].ip), QStringLiteral("192.168.5.1"));
        QCOMPARE(restore[0].mtu, 9000u);

        // Once the adapter is not found, both fixes only log a warning each and send nothing, so
        // the list count stays at 2.
        nic->markNotFound();
        model_.takeLines();
        nic->userApplyDefaultMtu();
        nic->userRestoreSavedSettings();
        QCOMPARE(sent.lists.size(), 2u);
        QCOMPARE(
            model_.takeLines(),
            (QStringList{"warning [server:127.0.0.2] [interface:eth1] Cannot set MTU for interface in it's "
                         "current state",
                         "warning [server:127.0.0.2] [interface:eth1] Cannot set current Ip to saved Ip for "
                         "interfacein it's current state"}));
    }

    void autoAssignCameraAddresses_data() {
        QTest::addColumn<QString>("adapter");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("warned");

        QTest::newRow("adapter high in its /24")
            << "192.168.3.100"
            << "255.255.255.0"
            << QStringList{"192.168.3.1/255.255.255.0", "192.168.3.2/255.255.255.0",
                           "192.168.3.3/255.255.255.0"}
            << false;
        // Counting from network + 1 alone would give the first camera the adapter's own address.
        QTest::newRow("adapter at network + 1")
            << "192.168.3.1"
            << "255.255.255.0"
            << QStringList{"192.168.3.2/255.255.255.0", "192.168.3.3/255.255.255.0",
                           "192.168.3.4/255.255.255.0"}
            << false;
        // One host left beside the adapter; the broadcast address and beyond are never given.
        QTest::newRow("/30 runs out")
            << "192.168.3.1"
            << "255.255.255.252" << QStringList{"192.168.3.2/255.255.255.252", "none", "none"} << true;
    }

    void autoAssignCameraAddresses() {
        QFETCH(QString, adapter);
        QFETCH(QString, netmask);
        QFETCH(QStringList, expected);
        QFETCH(bool, warned);

        Nic* nic = vela::test::nicAt(*server_, adapter, netmask);
        server_->addNic(nic);
        const auto cameras = attachCameras(nic, 3);
        model_.takeLines();

        nic->userAutoConfigureCameras();

        QCOMPARE(savedAddresses(cameras), expected);
        const QStringList lines = model_.takeLines();
        // One info line per camera given an address, and exactly one line for the first camera,
        // 20000001.
        QCOMPARE(lines.filter(QStringLiteral("info ")).size(), expected.size() - expected.count("none"));
        QVERIFY(lines.filter(QStringLiteral("Auto assigned camera 20000001 with static address ")).size() ==
                1);
        QCOMPARE(lines.filter(QStringLiteral("warning ")).size(), warned ? 1 : 0);
        // Every camera ends enabled by the user, even one that got no address.
        for (const Camera* camera : cameras) {
            QVERIFY(camera->isEnabledByUser());
        }
    }

    // Targets for opening: the saved address first, else the discovered one when it lies in the adapter's
    // subnet and no one else has it, else a free address of the subnet; only cameras ready to open count.
    void targetsForOpening() {
        Nic* nic = vela::test::nicAt(*server_, QStringLiteral("192.168.3.1"), kMask24);
        server_->addNic(nic);
        const auto cameras = attachCameras(nic, 5);
        const QHostAddress mask24(kMask24);
        const auto discover = [](Camera* camera, const char* ip, const char* mask) {
            camera->info()->setDiscoveredAddress(QHostAddress(QString::fromLatin1(ip)),
                                                 QHostAddress(QString::fromLatin1(mask)));
        };
        // cameras[0] keeps its saved 192.168.3.50. cameras[1] keeps its discovered .60, which lies
        // in the subnet. cameras[2] is on another subnet, so it gets the first free address .2,
        // since .1 is the adapter. cameras[4] collides with cameras[0]'s .50, so it gets .3.
        discover(cameras[0], "10.0.0.5", "255.0.0.0");
        cameras[0]->info()->setSavedIp(QHostAddress(QStringLiteral("192.168.3.50")));
        cameras[0]->info()->setSavedSubnetMask(mask24);
        discover(cameras[1], "192.168.3.60", "255.255.255.0");
        discover(cameras[2], "10.1.1.1", "255.0.0.0"); // another subnet
        // cameras[3] is not discovered, so not ready to open.
        discover(cameras[4], "192.168.3.50", "255.255.255.0"); // camera 1's saved address

        const auto ready = nic->camerasToConfigure();

        QCOMPARE(ready, (std::vector<Camera*>{cameras[0], cameras[1], cameras[2], cameras[4]}));
        QStringList targets;
        for (Camera* camera : ready) {
            targets << camera->info()->targetAddress().toString() + QLatin1Char('/') +
                           camera->info()->targetSubnetMask().toString();
        }
        QCOMPARE(targets, (QStringList{"192.168.3.50/255.255.255.0", "192.168.3.60/255.255.255.0",
                                       "192.168.3.2/255.255.255.0", "192.168.3.3/255.255.255.0"}));

        // Nothing while the saved address disagrees with the current one, or while the adapter is not up.
        nic->setSavedAddress(vela::addressEntry(QStringLiteral("192.168.4.1"), kMask24));
        QVERIFY(nic->camerasToConfigure().empty());
        nic->userSetSavedToCurrent();
        // Back to four once saved and current agree again.
        QCOMPARE(nic->camerasToConfigure().size(), 4u);
        // A record built with a final false leaves the adapter not up, and then no camera is
        // returned.
        nic->updateFromNicInfo(
            vela::test::nicRecord("eth1", QStringLiteral("192.168.3.1"), kMask24, 9000, false));
        QVERIFY(nic->camerasToConfigure().empty());
    }

    // toJson() writes the saved entry when it is valid, otherwise the current one. It writes
    // neither key when neither entry is valid.
    void json_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("written"); // "ip/netmask", or empty for neither key

        QTest::newRow("saved wins") << "192.168.3.1"
                                    << "192.168.5.1"
                                    << "192.168.5.1/255.255.255.0";
        QTest::newRow("current when saved is invalid") << "192.168.3.1"
                                                       << ""
                                                       << "192.168.3.1/255.255.255.0";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
    }

    void json() {
        QFETCH(QString, current);
        QFETCH(QString, saved);
        QFETCH(QString, written);

        auto* nic = new Nic(model_.context(), QStringLiteral("00:0a:0b:0c:0d:0e"), server_.get());
        nic->updateFromNicInfo(
            vela::test::nicRecord("eth3", current, current.isEmpty() ? QString() : kMask24, 9000));
        if (!saved.isEmpty()) {
            nic->setSavedAddress(vela::addressEntry(saved, kMask24));
        }

        const QJsonObject object = nic->toJson();
        QCOMPARE(object.value("mac").toString(), QStringLiteral("00:0a:0b:0c:0d:0e"));
        QCOMPARE(object.value("name").toString(), QStringLiteral("eth3"));
        QCOMPARE(object.contains("ip"), !written.isEmpty());
        QCOMPARE(object.contains("netmask"), !written.isEmpty());

        // An adapter read back starts not found with no current IP. Any written address becomes
        // its saved entry; with none written, the saved entry has no valid netmask.
        Nic* read = Nic::fromJson(model_.context(), object, server_.get());
        QCOMPARE(read->macAddress(), QStringLiteral("00:0a:0b:0c:0d:0e"));
        QCOMPARE(read->name(), QStringLiteral("eth3"));
        QCOMPARE(read->state(), Nic::NicStateNotFound);
        QCOMPARE(read->ip(), QString());
        if (written.isEmpty()) {
            QVERIFY(!vela::hasValidNetmask(read->saved()));
        } else {
            QCOMPARE(read->savedIp() + QLatin1Char('/') + read->savedSubnetMask(), written);
        }
    }

    // Each cameraRemoved records the model's row count at that moment. Both counts are 0, so both
    // rows are removed before the first signal, and the signals follow in camera order.
    void removeAllCamerasEmptiesTheModelFirst() {
        Nic* nic = vela::test::nicAt(*server_, QStringLiteral("192.168.3.1"), kMask24);
        const auto cameras = attachCameras(nic, 2);
        QAbstractItemModel* model = nic->camerasModel();
        QCOMPARE(model->rowCount(), 2);

        std::vector<std::pair<Camera*, int>> removed;
        connect(nic, &Nic::cameraRemoved, this,
                [&](Camera* camera) { removed.emplace_back(camera, model->rowCount()); });
        nic->removeAllCameras();

        QCOMPARE(removed, (std::vector<std::pair<Camera*, int>>{{cameras[0], 0}, {cameras[1], 0}}));
        QVERIFY(!nic->containsCamera(cameras[0]));
    }

    // The server's camerasRemovedFromSystem detaches those cameras; its disconnection marks the adapter
    // not found.
    void followsItsServer() {
        Nic* nic = vela::test::nicAt(*server_, QStringLiteral("192.168.3.1"), kMask24);
        const auto cameras = attachCameras(nic, 3);
        QSignalSpy removed(nic, &Nic::cameraRemoved);

        // Only the listed camera leaves the adapter; the other two stay.
        emit server_->camerasRemovedFromSystem({cameras[1]});
        QCOMPARE(removed.count(), 1);
        QCOMPARE(nic->cameras().size(), 2);

        // Moving the server's run state through SystemConnecting to SystemDown is expected to
        // leave the adapter not found.
        server_->status()->setServerRunState(vela::ServerStatus::SystemConnecting);
        server_->status()->setServerRunState(vela::ServerStatus::SystemDown);
        QCOMPARE(nic->state(), Nic::NicStateNotFound);
    }
};

LUMORA_QTEST_MAIN(NicTest)

#include "NicTest.moc"

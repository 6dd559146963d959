// A server session's poll answers, with synthetic replies to a session whose requests reach no server:
// adopted adapters and disks brought into line with the devices reported, the discovered lists, the
// formatting mark, the status figures, the poll timer and the long-request watchdog.

#include "SessionUnderTest.h"
#include "TestEnvironment.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "devices/StorageDeviceList.h"
#include "servers/DeviceReconciliation.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Nic.h"
#include "servers/ServerInfo.h"

#include "tessel/TextField.h"

#include <QTimer>
#include <QtTest>

#include <cstring>

using vela::Nic;
using vela::Server;
using vela::ServerStatus;
using vela::StorageDevice;
using vela::test::SessionUnderTest;

namespace {

// Builds one adapter record. The zero-initialised struct and the copy limit of size minus one keep
// every string terminated. Address, netmask and MTU are fixed, so only name, MAC and link state
// vary between records.
tessel::NicInfo nicRecord(const char* name, const char* mac, bool up) {
    tessel::NicInfo record{};
    std::strncpy(record.name, name, sizeof record.name - 1);
    std::strncpy(record.mac, mac, sizeof record.mac - 1);
    std::strncpy(record.ip, "192.168.10.1", sizeof record.ip - 1);
    std::strncpy(record.netmask, "255.255.255.0", sizeof record.netmask - 1);
    record.mtu = 9014;
    record.isUp = up;
    return record;
}

// One flag sets both mounted and formatted, so a record describes either a usable disk or a raw
// one. Space figures default to 100 free of 200 total unless a test needs other values.
StorageDeviceInfo storageRecord(const char* device, bool formatted, uint64_t freeMB = 100,
                                uint64_t totalMB = 200) {
    StorageDeviceInfo record{};
    std::strncpy(record.mount.device, device, sizeof record.mount.device - 1);
    std::strncpy(record.mount.mountPoint, "/data", sizeof record.mount.mountPoint - 1);
    record.mount.isMounted = formatted;
    record.mount.isFormatted = formatted;
    record.usage = {freeMB, totalMB};
    return record;
}

// Zero-initialises every other status field, so only the camera id and its two rates carry values.
tessel::THUMBNAIL_CAMERA_STATUS cameraStatus(int32_t serial, int32_t streamKbps, int32_t previewKbps) {
    tessel::THUMBNAIL_CAMERA_STATUS entry{};
    entry.cameraId = serial;
    entry.streamKbps = streamKbps;
    entry.previewKbps = previewKbps;
    return entry;
}

// The single-shot timer that paces the poll.
QTimer* pollTimer(Server& server) {
    // The poll timer is found by its 1000 ms single-shot shape rather than by name. The result is
    // null when no child timer matches, which callers must check.
    for (QTimer* timer : server.findChildren<QTimer*>()) {
        if (timer->interval() == 1000 && timer->isSingleShot()) {
            return timer;
        }
    }
    return nullptr;
}

// A remote session that is up without any server: its requests and SSH go nowhere.
std::unique_ptr<SessionUnderTest> upSession() {
    // The session is forced into the up state on a Unix server because the reply handlers under
    // test act only while up. Detaching the request client keeps outgoing requests from going
    // anywhere.
    auto session =
        std::make_unique<SessionUnderTest>("127.0.0.3", 1, QString(), QString(), SessionUnderTest::Ssh::Fake);
    session->detachRequestClient();
    session->server().info()->setIsUnix(true);
    session->server().status()->setServerRunState(ServerStatus::SystemUp);
    return session;
}

} // namespace

// Each slot creates its own session, so no server state carries from one test to the next.
class ServerMonitoringTest : public QObject {
    Q_OBJECT

private slots:
    // Types are registered once before any slot, because the signal spies and data columns below
    // use the project's own types.
    void initTestCase() { QVERIFY(vela::registerMetaTypes()); }

    void adoptedAdaptersFollowTheReports() {
        auto session = upSession();
        Server& server = session->server();
        // Two adapters are adopted by MAC. The second is put into the configuring state so the
        // test can show that reports leave such an adapter alone.
        auto* kept = new Nic(server.context(), "00:11:22:33:44:01", &server);
        auto* configuring = new Nic(server.context(), "00:11:22:33:44:02", &server);
        server.addNic(kept);
        server.addNic(configuring);
        configuring->setConfiguring();
        QSignalSpy discoveries(&server, &Server::cameraDiscoveryRequestSend);

        // The reply lists both adopted MACs plus one unknown adapter, eth9. Only eth9 should land
        // in the discovered list.
        tessel::SystemDeviceInfo reply{};
        reply.nics.push_back(nicRecord("eth1", "00:11:22:33:44:01", true));
        reply.nics.push_back(nicRecord("eth2", "00:11:22:33:44:02", false));
        reply.nics.push_back(nicRecord("eth9", "00:11:22:33:44:09", true));
        server.systemDeviceDiscoveryReplyRecv(reply);
        QCOMPARE(kept->state(), Nic::NicStateUp);
        QCOMPARE(kept->name(), QStringLiteral("eth1"));
        // Although eth2 is reported with its link down, it stays configuring because reports do
        // not override that state.
        QCOMPARE(configuring->state(), Nic::NicStateConfiguring);
        QCOMPARE(server.discoveredDevices()->nics().size(), 1);
        QCOMPARE(server.discoveredDevices()->nics().at(0).mac(), QStringLiteral("00:11:22:33:44:09"));
        // One camera discovery request follows each reply handled while the server is up.
        QCOMPARE(discoveries.count(), 1);

        // Gone, then back with its link down.
        server.systemDeviceDiscoveryReplyRecv(tessel::SystemDeviceInfo{});
        // An empty reply marks the adopted adapter as not found, leaves the configuring one
        // untouched and empties the discovered list.
        QCOMPARE(kept->state(), Nic::NicStateNotFound);
        QCOMPARE(configuring->state(), Nic::NicStateConfiguring);
        QVERIFY(server.discoveredDevices()->nics().isEmpty());
        tessel::SystemDeviceInfo back{};
        back.nics.push_back(nicRecord("eth1", "00:11:22:33:44:01", false));
        server.systemDeviceDiscoveryReplyRecv(back);
        QCOMPARE(kept->state(), Nic::NicStateDown);

        // Once the server is no longer up, a late reply changes nothing and asks for no cameras.
        server.status()->setServerRunState(ServerStatus::SystemConnecting);
        // The adapter's state is recorded before the late reply so the test can show the reply
        // left it unchanged.
        const auto lateState = kept->state();
        server.systemDeviceDiscoveryReplyRecv(reply);
        QCOMPARE(kept->state(), lateState);
        // Three requests in total: the first reply, the empty reply and the link-down reply each
        // sent one while up. The late reply added none.
        QCOMPARE(discoveries.count(), 3);
    }

    void adoptedDisksFollowTheReports() {
        auto session = upSession();
        Server& server = session->server();
        // The disk is adopted from a discovered record, and the test then fetches the adopted
        // object by its device name.
        server.addStorageDevice(vela::DiscoveredStorage(storageRecord("/dev/sdb1", true)));
        StorageDevice* disk = server.storageDeviceList()->findByName("/dev/sdb1");
        QVERIFY(disk);

        tessel::SystemDeviceInfo reply{};
        // The adopted disk comes back with new figures, 1500 free of 4000. The unformatted
        // /dev/sdc is not adopted, so it should appear only among the discovered devices.
        reply.storageDevices.push_back(storageRecord("/dev/sdb1", true, 1500, 4000));
        reply.storageDevices.push_back(storageRecord("/dev/sdc", false));
        server.systemDeviceDiscoveryReplyRecv(reply);
        QCOMPARE(disk->mountState(), vela::IStorageDevice::MountStateMounted);
        QCOMPARE(disk->freeSpaceMB(), 1500);
        QCOMPARE(disk->totalSpaceMB(), 4000);
        QCOMPARE(server.discoveredDevices()->storage().size(), 1);
        QCOMPARE(server.discoveredDevices()->storage().at(0).device(), QStringLiteral("/dev/sdc"));

        // The spy is attached after the first reply, so it counts only the change caused by the
        // disk disappearing.
        QSignalSpy freeChanged(disk, &StorageDevice::freeSpaceChanged);
        server.systemDeviceDiscoveryReplyRecv(tessel::SystemDeviceInfo{});
        QCOMPARE(disk->mountState(), vela::IStorageDevice::MountStateNotFound);
        QCOMPARE(disk->freeSpaceMB(), 0);
        QCOMPARE(disk->totalSpaceMB(), 0);
        // Free space went from 1500 to 0 in a single step, giving exactly one change signal.
        QCOMPARE(freeChanged.count(), 1);
    }

    // A device asked to be formatted shows as formatting until a report calls it formatted; from then on
    // it is forgotten.
    void formattingMarkLastsUntilFormatted() {
        QHash<QString, bool> formatting{{"/dev/sdc", true}};
        std::vector<vela::DiscoveredStorage> listed;
        // Both devices are unformatted, but only /dev/sdc is in the formatting hash, so only it is
        // flagged. Its entry remains because the report has not yet called it formatted.
        vela::collectDiscoveredStorage({storageRecord("/dev/sdc", false), storageRecord("/dev/sdd", false)},
                                       formatting, listed);
        QCOMPARE(listed.size(), 2u);
        QVERIFY(listed[0].isFormatting());
        QVERIFY(!listed[1].isFormatting());
        QVERIFY(formatting.contains("/dev/sdc"));

        listed.clear();
        // Once /dev/sdc is reported formatted, its flag clears and its entry is dropped from the
        // hash.
        vela::collectDiscoveredStorage({storageRecord("/dev/sdc", true)}, formatting, listed);
        QVERIFY(!listed[0].isFormatting());
        QVERIFY(formatting.isEmpty());
        listed.clear();
        // With the entry gone, a later unformatted report of /dev/sdc is no longer shown as
        // formatting.
        vela::collectDiscoveredStorage({storageRecord("/dev/sdc", false)}, formatting, listed);
        QVERIFY(!listed[0].isFormatting());
    }

    // Stream bandwidth counts for the adapter of its camera; a camera the server does not hold counts only
    // in the thumbnail bandwidth.
    void statusFiguresFeedAdaptersAndHealth() {
        auto session = upSession();
        Server& server = session->server();
        auto* nic = new Nic(server.context(), "00:11:22:33:44:01", &server);
        server.addNic(nic);
        auto* camera = new vela::Camera(server.context(), 21000101, &server);
        server.addCamera(camera);
        nic->addCamera(camera);

        tessel::SystemStatus status{};
        // Camera 21000101 is held by the server and attached to the adapter. Camera 21000199 is
        // unknown to the server.
        status.cameras.push_back(cameraStatus(21000101, 800000, 2000));
        status.cameras.push_back(cameraStatus(21000199, 500000, 300));
        status.cpuUsage = 37;
        status.memoryAvailable = 3000;
        status.memoryTotal = 8000;
        server.updateSystemStatusReplyRecv(true, status);
        // Only the held camera's 800000 stream rate reaches the adapter. The unknown camera's
        // 500000 is dropped.
        QCOMPARE(nic->bandwidthKbps(), 800000);
        // Preview rates of both cameras add up: 2000 + 300 = 2300.
        QCOMPARE(server.status()->thumbnailBandwidthKbps(), 2300);
        QCOMPARE(server.status()->cpuUsage(), 37);
        // The reply's available memory becomes free memory, and its total is carried over
        // unchanged.
        QCOMPARE(server.status()->totalMemoryMB(), 8000);
        QCOMPARE(server.status()->freeMemoryMB(), 3000);
    }

    // The next poll starts a pause after each status answer, failed or not, and only while the server is up.
    void pollTimerFollowsTheState_data() {
        QTest::addColumn<ServerStatus::ServerState>("state");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("up") << ServerStatus::SystemUp << true << true;
        QTest::newRow("up, failed") << ServerStatus::SystemUp << false << true;
        QTest::newRow("updating") << ServerStatus::SystemUpdating << true << false;
        QTest::newRow("down") << ServerStatus::SystemDown << true << false;
    }
    void pollTimerFollowsTheState() {
        QFETCH(ServerStatus::ServerState, state);
        QFETCH(bool, success);
        QFETCH(bool, restarted);
        auto session = upSession();
        Server& server = session->server();
        QTimer* timer = pollTimer(server);
        QVERIFY(timer);
        // The timer is stopped first so its active flag afterwards reflects only what the status
        // answer did.
        timer->stop();
        server.status()->setServerRunState(state);
        server.updateSystemStatusReplyRecv(success, tessel::SystemStatus{});
        QCOMPARE(timer->isActive(), restarted);
        // A failed answer logs one warning but, per the "up, failed" row, still restarts the
        // timer.
        QCOMPARE(session->countInLog("warning Problem querying system status"), success ? 0 : 1);
    }

    void pollAsksOnlyWhileUp() {
        auto session = upSession();
        Server& server = session->server();
        QSignalSpy devices(&server, &Server::systemDeviceDiscoveryRequestSend);
        QSignalSpy status(&server, &Server::updateSystemStatusRequestSend);
        // While the server is up, one poll sends one device request and one status request.
        server.pollSystem();
        QCOMPARE(devices.count(), 1);
        QCOMPARE(status.count(), 1);
        server.status()->setServerRunState(ServerStatus::SystemUpdating);
        server.pollSystem();
        // Under the updating state, a poll sends no further device request.
        QCOMPARE(devices.count(), 1);
    }

    void longRequestWatchdog_data() {
        QTest::addColumn<bool>("outlasts");
        QTest::newRow("outlasting the watchdog") << true;
        QTest::newRow("ended before the watchdog") << false;
    }
    void longRequestWatchdog() {
        QFETCH(bool, outlasts);
        auto session = upSession();
        Server& server = session->server();
        QSignalSpy changed(&server, &Server::hasLongRequestChanged);
        server.requestStarted();
        if (outlasts) {
            // This check keeps running the event loop until the watchdog marks the request as
            // long.
            QTRY_VERIFY(server.hasLongRequest());
            server.requestEnded();
            // Two changes are expected: the watchdog setting the flag, then the end of the request
            // clearing it.
            QCOMPARE(changed.count(), 2);
        } else {
            // Ended with no event-loop turn between, so the watchdog cannot have fired yet.
            server.requestEnded();
            QTest::qWait(150); // past the watchdog's 100 ms, and it stays quiet
            QCOMPARE(changed.count(), 0);
        }
        // In both rows, the server ends with no long request outstanding.
        QVERIFY(!server.hasLongRequest());
    }
};

LUMORA_QTEST_MAIN(ServerMonitoringTest)

#include "ServerMonitoringTest.moc"

// Storage groups and RTMP endpoints as recording targets, the server's additions and removals of targets,
// and the targets' part of a server's entry in the system file written and read back.

#include "devices/StorageDeviceGroup.h"

#include "app/Registration.h"
#include "devices/PointOfInterest.h"
#include "devices/RtmpEndpoint.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"
#include "servers/ServerInfo.h"

#include "ServerTestSupport.h"
#include "TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::IRecordingDevice;
using vela::IStorageDevice;
using vela::RtmpEndpoint;
using vela::Server;
using vela::StorageDevice;
using vela::StorageDeviceGroup;

namespace {

// Builds a device report as the server would send it for one disk. It fixes the mount point at
// /mnt/x and sets usage as {free, total} in MB. The defaults of 500 free out of 1000 stay clear of
// the error level that 10 out of 1000 reaches below.
StorageDeviceInfo report(const char* device, bool mounted, uint64_t freeMB = 500, uint64_t totalMB = 1000) {
    StorageDeviceInfo record;
    GeneralUtility::CopyStringToCharArray(device, record.mount.device);
    // Updating a disk with this report also moves it to /mnt/x. That is why member 1's recording
    // directory below reads /mnt/x/LumoraProData/take rather than /mnt/d1/...
    GeneralUtility::CopyStringToCharArray("/mnt/x", record.mount.mountPoint);
    record.mount.isMounted = mounted;
    record.usage = {freeMB, totalMB};
    return record;
}

// Reads a JSON literal into an object. Text that does not parse as an object gives an empty
// QJsonObject, so a broken literal shows up as missing keys rather than as a crash.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Covers recording targets: a storage group's mount and full state derived from its members,
// membership rules, naming of new groups and RTMP endpoints, and the recordingDevicesToJson /
// recordingDevicesFromJson round trip.
class RecordingTargetsTest : public QObject {
    Q_OBJECT

    vela::test::ModelContext model_;

    // The lines of the disks, lists and groups since the last call; the server objects' own connection
    // attempts ("[server a:p] ...") are left out.
    QStringList storageLines() { return model_.takeLines().filter(QStringLiteral("[server:")); }

    // A server holding the disks /dev/d0 .. /dev/d{count-1}, mounted at /mnt/d0 ... (no automatic mount).
    std::unique_ptr<Server> serverWithDisks(int count) {
        // Every server comes from the same model context, whose captured log lines storageLines()
        // reads back.
        auto server = model_.makeServer();
        server->info()->setAutoMount(false);
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "/dev/d" + QByteArray::number(i);
            const QByteArray mountPoint = "/mnt/d" + QByteArray::number(i);
            server->addStorageDevice(vela::test::discoveredStorage(name.constData(), mountPoint.constData()));
        }
        // Drops the lines logged while the disks were added, so a test's next storageLines() call
        // sees only what the test itself caused.
        storageLines();
        return server;
    }

    // Index i follows the order the disks were added in serverWithDisks, as long as none has been
    // removed before it.
    StorageDevice* disk(Server& server, int i) { return server.storageDeviceList()->devices().at(i); }

private slots:
    void initTestCase() {
        // Runs before any test builds a server, so none of the servers made here tries to connect.
        vela::test::keepServersOffTheNetwork();
        // The registration must succeed before any spy is used, for example for the
        // IStorageDevice* argument read back with value<>() at the end of groupFollowsItsMembers.
        QVERIFY(vela::registerMetaTypes());
    }

    // The group is mounted only when every member is; otherwise it takes the first member that is not.
    void groupFollowsItsMembers() {
        auto server = serverWithDisks(3);
        StorageDeviceGroup* group =
            vela::test::groupOf(*server, {disk(*server, 0), disk(*server, 1), disk(*server, 2)});
        QSignalSpy mountChanges(group, &IStorageDevice::mountStateChanged);
        // All three members start mounted, so the group reports mounted.
        QCOMPARE(group->mountState(), IStorageDevice::MountStateMounted);

        disk(*server, 1)->update(report("/dev/d1", false));
        disk(*server, 2)->setMountState(IStorageDevice::MountStateNotFound);
        // Disk 1 is now UnMounted and disk 2 NotFound. The group takes disk 1's state because disk
        // 1 is the first member that is not mounted.
        QCOMPARE(group->mountState(), IStorageDevice::MountStateUnMounted);
        // One signal for each member's change, even though the second change leaves the group's
        // state as it was.
        QCOMPARE(mountChanges.count(), 2);

        // The image directory is the first member's mount point plus LumoraProData.
        QCOMPARE(group->imageAbsoluteDir(), QStringLiteral("/mnt/d0/LumoraProData"));
        // One directory per member, in member order, each built from that member's current mount
        // point.
        QCOMPARE(group->recordingDirectories("take"),
                 (QStringList{"/mnt/d0/LumoraProData/take", "/mnt/x/LumoraProData/take",
                              "/mnt/d2/LumoraProData/take"}));
        QCOMPARE(group->getRecordingDeviceType(), IRecordingDevice::StorageDeviceGroup);
        // The test server's address, which all servers from makeServer share.
        QCOMPARE(group->serverAddress(), QHostAddress(QStringLiteral("127.0.0.2")));

        // A member at its error level makes the group full and passes the member on.
        QSignalSpy exceeded(group, &IStorageDevice::exceededStorageErrorLimit);
        // 10 MB free out of 1000 reaches the error level; report's default of 500 out of 1000 did
        // not.
        disk(*server, 0)->update(report("/dev/d0", true, 10, 1000));
        QVERIFY(group->isFull());
        QCOMPARE(exceeded.count(), 1);
        // The signal's argument is the member that hit the limit, not the group.
        QCOMPARE(exceeded.at(0).at(0).value<IStorageDevice*>(), disk(*server, 0));
    }

    void emptyGroup() {
        StorageDeviceGroup group(model_.context(), nullptr, "empty");
        // With no members, no member is unmounted, so the empty group counts as mounted.
        QCOMPARE(group.mountState(), IStorageDevice::MountStateMounted);
        QCOMPARE(group.imageAbsoluteDir(), QString());
        QVERIFY(!group.isFull());
        QVERIFY(!group.groupFull());
        QCOMPARE(group.recordingDirectories("take"), QStringList());
    }

    // A member joins once; leaving cuts its signals off; the fourth member fills the group.
    void membership() {
        auto server = serverWithDisks(4);
        // An empty member list gives a group that starts with no members.
        StorageDeviceGroup* group = vela::test::groupOf(*server, {});
        QSignalSpy members(group, &StorageDeviceGroup::storageDevicesChanged);
        QSignalSpy full(group, &StorageDeviceGroup::groupFullChanged);
        QSignalSpy listMembers(server->storageDeviceGroupList(),
                               &vela::StorageDeviceGroupList::groupMembersChanged);

        group->addStorageDevice(disk(*server, 0));
        group->addStorageDevice(disk(*server, 0));
        // Adding the same disk a second time is ignored, and it emits neither the group's signal
        // nor the list's.
        QCOMPARE(group->storageDevices().size(), 1);
        QCOMPARE(members.count(), 1);
        QCOMPARE(listMembers.count(), 1);

        for (int i = 1; i < 4; ++i) {
            QVERIFY(!group->groupFull());
            group->addStorageDevice(disk(*server, i));
        }
        QVERIFY(group->groupFull());
        // Four real additions give four groupFullChanged signals, though groupFull() only turns
        // true at the fourth. The signal follows each addition, not only a change of value.
        QCOMPARE(full.count(), 4);

        QSignalSpy mountChanges(group, &IStorageDevice::mountStateChanged);
        group->removeStorageDevice(disk(*server, 0));
        disk(*server, 0)->setMountState(IStorageDevice::MountStateUnMounted);
        // After the removal, disk 0's own state change no longer reaches the group.
        QCOMPARE(mountChanges.count(), 1); // the removal only
        QVERIFY(!group->groupFull());
        // Disk 1 is now the first member, so the image directory follows it.
        QCOMPARE(group->imageAbsoluteDir(), QStringLiteral("/mnt/d1/LumoraProData"));

        // A disk taken out of the server leaves every group.
        StorageDeviceGroup* other = vela::test::groupOf(*server, {disk(*server, 1)});
        // Removing disk 1 from the server takes it out of both groups. The first group drops from
        // d1, d2, d3 to two members, and the second group is left empty.
        server->userRemoveStorageFromSystem(disk(*server, 1));
        // disk(*server, 0) is still d0, since only d1 was removed from the server's list.
        QVERIFY(!group->containsStorageDevice(disk(*server, 0)));
        QCOMPARE(group->storageDevices().size(), 2);
        QCOMPARE(other->storageDevices().size(), 0);
    }

    void getByGroupNameCountsCase() {
        auto server = serverWithDisks(0);
        // The first new group is called StorageGroup and the second StorageGroup1.
        server->userAddStorageGroupToSystem();
        server->userAddStorageGroupToSystem();
        auto* list = server->storageDeviceGroupList();
        QVERIFY(list->getByGroupName("StorageGroup") != nullptr);
        QVERIFY(list->getByGroupName("StorageGroup1") != nullptr);
        // Lookup by name is case-sensitive.
        QCOMPARE(list->getByGroupName("storagegroup"), nullptr);
        // Groups count among the server's recording devices; this server has no disks.
        QCOMPARE(server->recordingDevices().size(), 2);

        StorageDeviceGroup* first = list->getByGroupName("StorageGroup");
        QSignalSpy removed(server.get(), &Server::storageDeviceGroupRemovedFromSystem);
        server->userRemoveStorageGroupFromSystem(first);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(list->groups().size(), 1);
        QCOMPARE(server->recordingDevices().size(), 1);
        server->userAddStorageGroupToSystem();
        // The freed name StorageGroup is handed out again, and the new group goes to the end of
        // the list.
        QCOMPARE(list->groups().at(1)->groupName(), QStringLiteral("StorageGroup"));
    }

    // Six names of existing disks: four members and two warnings. Unknown names are skipped with theirs.
    void groupFromJson() {
        auto server = serverWithDisks(6);
        // The list holds seven names: one unknown name and six real disks.
        const QJsonObject object = parse(R"({"groupName": "fast", "sysGraphLocation": {"x": 3, "y": 4},
            "storageDevices": ["/dev/d0", "/dev/nope", "/dev/d1", "/dev/d2", "/dev/d3", "/dev/d4", "/dev/d5"]})");
        // Members are looked up by name in the server's storage device list.
        std::unique_ptr<StorageDeviceGroup> group(StorageDeviceGroup::fromJson(
            model_.context(), object, server->storageDeviceGroupList(), *server->storageDeviceList()));

        // The unknown name is skipped. The first four known disks join, and d4 and d5 are refused
        // because a group holds at most four.
        QCOMPARE(group->storageDevices().size(), 4);
        QCOMPARE(group->storageDevices().at(3), disk(*server, 3));
        QCOMPARE(
            storageLines(),
            (QStringList{
                "warning [server:127.0.0.2] [storage group:fast] Could not find storage device /dev/nope "
                "in group fast",
                "warning [server:127.0.0.2] [storage group:fast] To many drives in group fast. Skipping "
                "drive /dev/d4",
                "warning [server:127.0.0.2] [storage group:fast] To many drives in group fast. Skipping "
                "drive /dev/d5"}));
        // sysGraphLocation is read from its x and y keys.
        QCOMPARE(group->sysGraphLocation()->x(), 3);
        // A location missing from the JSON stays invalid.
        QVERIFY(!group->dataGraphLocation()->isValid());
        // toJson writes the members as their device names, in member order.
        QCOMPARE(group->toJson().value("storageDevices").toArray(),
                 (QJsonArray{"/dev/d0", "/dev/d1", "/dev/d2", "/dev/d3"}));
    }

    void rtmpEndpoint() {
        // Only a name is given, and there is no parent.
        std::unique_ptr<RtmpEndpoint> bare(RtmpEndpoint::fromJson(parse(R"({"name": "only"})"), nullptr));
        QCOMPARE(bare->name(), QStringLiteral("only"));
        // The device name mirrors the endpoint's name.
        QCOMPARE(bare->deviceName(), QStringLiteral("only"));
        QCOMPARE(bare->url(), QString());
        QVERIFY(!bare->sysGraphLocation()->isValid());
        QVERIFY(!bare->dataGraphLocation()->isValid());
        QCOMPARE(bare->getRecordingDeviceType(), IRecordingDevice::RtmpEndpoint);

        QSignalSpy name(bare.get(), &RtmpEndpoint::nameChanged);
        QSignalSpy deviceName(bare.get(), &IRecordingDevice::deviceNameChanged);
        QSignalSpy url(bare.get(), &RtmpEndpoint::urlChanged);
        bare->setName("studio");
        QCOMPARE(name.count(), 1);
        // setName emits both nameChanged and the recording-device deviceNameChanged.
        QCOMPARE(deviceName.count(), 1);
        bare->setUrl("rtmp://10.0.0.5/live/a");
        bare->setUrl("rtmp://10.0.0.5/live/a");
        // setUrl emits on every call, even when the value is unchanged, so two calls give two
        // signals.
        QCOMPARE(url.count(), 2);
    }

    void serverAddsEndpointsWithFreeNames() {
        auto server = serverWithDisks(0);
        server->userAddRtmpEndpointToSystem();
        server->userAddRtmpEndpointToSystem();
        server->userAddRtmpEndpointToSystem();
        const auto& endpoints = server->rtmpEndpoints();
        QCOMPARE(endpoints.size(), 3);
        // The first name has no number, and later ones take " 1", " 2" and so on.
        QCOMPARE(endpoints.at(0)->name(), QStringLiteral("RTMP Endpoint"));
        QCOMPARE(endpoints.at(1)->name(), QStringLiteral("RTMP Endpoint 1"));
        QCOMPARE(endpoints.at(2)->name(), QStringLiteral("RTMP Endpoint 2"));
        // New endpoints get this default URL.
        QCOMPARE(endpoints.at(0)->url(), QStringLiteral("rtmp://127.0.0.1:1935/live/stream"));
        QVERIFY(server->isRtmpNameExist("RTMP Endpoint 1"));

        RtmpEndpoint* middle = endpoints.at(1);
        QSignalSpy removed(server.get(), &Server::rtmpEndpointRemovedFromSystem);
        server->userRemoveRtmpEndpointFromSystem(middle);
        QCOMPARE(removed.count(), 1);
        QVERIFY(!server->isRtmpNameExist("RTMP Endpoint 1"));
        // Two endpoints remain, and they are the only recording devices because the server has no
        // disks.
        QCOMPARE(server->recordingDevices().size(), 2);
        server->userAddRtmpEndpointToSystem();
        // The lowest free name, RTMP Endpoint 1, is reused, but the new endpoint goes to the end
        // of the list.
        QCOMPARE(endpoints.at(2)->name(), QStringLiteral("RTMP Endpoint 1"));
    }

    // Written with the file's keys, and read back into a new server with the same targets in the same
    // orders: disks, then groups, then endpoints among the recording devices.
    void targetsWrittenAndReadBack() {
        auto server = serverWithDisks(3);
        disk(*server, 0)->sysGraphLocation()->setPosition(10, 20);
        disk(*server, 2)->dataGraphLocation()->setPosition(-5, 7);
        // The members are given in the order d2, d0, and that order must survive the round trip
        // (see the findByName check on /dev/d2 after the read-back).
        vela::test::groupOf(*server, {disk(*server, 2), disk(*server, 0)});
        server->userAddRtmpEndpointToSystem();
        server->rtmpEndpoints().at(0)->sysGraphLocation()->setPosition(1, 2);

        QJsonObject entry;
        server->recordingDevicesToJson(entry);
        // QJsonObject::keys() returns keys sorted, so these lists are alphabetical rather than in
        // writing order.
        QCOMPARE(entry.keys(), (QStringList{"rtmpEndpoints", "storageDevices", "storageGroups"}));
        const QJsonObject first = entry.value("storageDevices").toArray().at(0).toObject();
        QCOMPARE(first.keys(), (QStringList{"dataGraphLocation", "deviceName", "fileSystemType",
                                            "imageRelativeDir", "mountPoint", "sysGraphLocation"}));
        QCOMPARE(first.value("deviceName").toString(), QStringLiteral("/dev/d0"));
        QCOMPARE(first.value("mountPoint").toString(), QStringLiteral("/mnt/d0"));
        QCOMPARE(first.value("fileSystemType").toString(), QStringLiteral("ext4"));
        QCOMPARE(first.value("imageRelativeDir").toString(), QStringLiteral("LumoraProData"));
        QCOMPARE(first.value("sysGraphLocation").toObject(), (QJsonObject{{"x", 10}, {"y", 20}}));
        // A location that was never set is written as an empty object.
        QCOMPARE(first.value("dataGraphLocation").toObject(), QJsonObject());
        QCOMPARE(entry.value("storageGroups").toArray().at(0).toObject().keys(),
                 (QStringList{"dataGraphLocation", "groupName", "storageDevices", "sysGraphLocation"}));
        QCOMPARE(entry.value("rtmpEndpoints").toArray().at(0).toObject().keys(),
                 (QStringList{"dataGraphLocation", "name", "sysGraphLocation", "url"}));

        // Through text, as the file carries it.
        const QJsonObject read = QJsonDocument::fromJson(QJsonDocument(entry).toJson()).object();
        auto copy = model_.makeServer();
        copy->recordingDevicesFromJson(read);
        QJsonObject again;
        copy->recordingDevicesToJson(again);
        // Writing the copy must give back exactly the entry it was read from.
        QCOMPARE(again, entry);
        // Reading back must log nothing, for example no unknown members in the group.
        QCOMPARE(storageLines(), QStringList());

        const auto& devices = copy->recordingDevices();
        // Five devices: three disks, one group and one endpoint, in that order.
        QCOMPARE(devices.size(), 5);
        QCOMPARE(devices.at(3)->getRecordingDeviceType(), IRecordingDevice::StorageDeviceGroup);
        QCOMPARE(devices.at(4)->getRecordingDeviceType(), IRecordingDevice::RtmpEndpoint);
        // The cast is valid because the type was checked just above.
        auto* group = static_cast<StorageDeviceGroup*>(devices.at(3));
        QCOMPARE(group->storageDevices().at(0), copy->storageDeviceList()->findByName("/dev/d2"));
        QCOMPARE(copy->storageDeviceList()->findByName("/dev/d2")->dataGraphLocation()->x(), -5);

        // Missing keys and keys of another type read as empty.
        auto sparse = model_.makeServer();
        // deviceName is a number, the endpoint entry is empty, and storageGroups is not an array.
        sparse->recordingDevicesFromJson(
            parse(R"({"storageDevices": [{"deviceName": 7}], "rtmpEndpoints": [{}], "storageGroups": 3})"));
        // A disk entry is still created, but its non-string name reads as empty. With no mount
        // point, its image directory is empty too.
        QCOMPARE(sparse->storageDeviceList()->devices().at(0)->deviceName(), QString());
        QCOMPARE(sparse->storageDeviceList()->devices().at(0)->imageAbsoluteDir(), QString());
        QCOMPARE(sparse->rtmpEndpoints().at(0)->url(), QString());
        // A storageGroups value that is not an array yields no groups.
        QCOMPARE(sparse->storageDeviceGroupList()->groups().size(), 0);
    }
};

LUMORA_QTEST_MAIN(RecordingTargetsTest)

#include "RecordingTargetsTest.moc"

// A server's entry in systemInfo.json: every server object of a checked-in file read and written back key by
// key, the references between its nested objects resolved, and the reading cases of single entries (ports,
// clamped settings, skipped group members, invalid camera addresses, unknown task kinds) as one table.

#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "devices/CudaDevice.h"
#include "devices/CudaNvencTask.h"
#include "devices/CudaProcessingTask.h"
#include "devices/RtmpEndpoint.h"
#include "devices/StorageDeviceList.h"
#include "servers/ServerInfo.h"

#include "ObjectLists.h"
#include "ServerTestSupport.h"
#include "SystemFileSupport.h"
#include "TestEnvironment.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

using vela::Server;

using vela::test::valueAt;

namespace {

// Returns the checked-in system file, whose servers array the round-trip and reference tests read.
QJsonObject fixture() {
    return vela::test::systemFileFixture();
}

QJsonObject parse(const char* json) {
    return vela::test::parseObject(json);
}

// An empty list means the two objects match; the entries are joined with newlines to form the
// failure message.
QStringList differences(const QJsonObject& expected, const QJsonObject& actual) {
    return vela::test::jsonDifferences(expected, actual);
}

} // namespace

// model_ lives as long as the test object, so the lines it collects must be drained with takeLines
// before a test checks its own lines.
class ServerJsonTest : public QObject {
    Q_OBJECT

    vela::test::ModelContext model_;

    // The raw pointer from Server::fromJson is wrapped so that each test deletes the server it
    // read; the model's context is where the reader's log lines are collected.
    std::unique_ptr<Server> read(const QJsonObject& entry) {
        return std::unique_ptr<Server>(Server::fromJson(model_.context(), entry));
    }

private slots:
    void initTestCase() {
        // Called before any Server is built, so no server reaches the network while entries are
        // read.
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerMetaTypes());
        // An empty servers array would let the round-trip loop pass without checking anything.
        QVERIFY(!fixture().value(QStringLiteral("servers")).toArray().isEmpty());
    }

    // Each server object of the file comes back key by key, nested objects and their orders included.
    void fixtureEntriesWriteBackUnchanged() {
        const QJsonArray servers = fixture().value(QStringLiteral("servers")).toArray();
        // owned keeps the servers alive while list holds plain pointers to them for serversToJson.
        std::vector<std::unique_ptr<Server>> owned;
        std::vector<Server*> list;
        for (const QJsonValue& entry : servers) {
            owned.push_back(read(entry.toObject()));
            list.push_back(owned.back().get());
            // Each entry is compared on its own first, so a failure names the differing paths of
            // that one server.
            const QStringList diff = differences(entry.toObject(), owned.back()->toJson());
            QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));
        }
        // The whole array must match as well, with the servers in file order.
        QCOMPARE(vela::serversToJson(list), servers);
        // Nothing the file holds is reported as a problem.
        QCOMPARE(model_.takeLines().filter(QStringLiteral("warning")), QStringList());
    }

    // Names and task indexes resolve to the objects read before them.
    void referencesResolve() {
        auto server = read(fixture().value(QStringLiteral("servers")).toArray().at(0).toObject());
        QCOMPARE(server->info()->port(), 7000);
        QCOMPARE(server->info()->ip(), QStringLiteral("127.0.0.1"));
        QCOMPARE(server->info()->initialStreamSetting(), 1);

        const auto& devices = server->recordingDevices();
        QCOMPARE(devices.size(), 5); // three disks, the group, the endpoint
        // Index 3 is the group, which follows the three disks in the order noted above.
        auto* group = qobject_cast<vela::StorageDeviceGroup*>(devices.at(3));
        QVERIFY(group != nullptr);
        QCOMPARE(group->storageDevices().size(), 2);
        auto* encoded = server->storageDeviceList()->findByName(QStringLiteral("/dev/sdd1"));
        auto* studio = server->findRtmpEndpoint(QStringLiteral("Studio"));
        QVERIFY(encoded != nullptr && studio != nullptr);

        QCOMPARE(server->cudaDevices().size(), 1);
        const auto tasks = server->cudaDevices().at(0)->taskList();
        QCOMPARE(tasks.size(), 3);
        // Both sides are cast to the interface type because QCOMPARE needs its two arguments to be
        // of one type.
        QCOMPARE(tasks.at(0)->recordingDevice(), static_cast<vela::IRecordingDevice*>(encoded));
        QCOMPARE(tasks.at(1)->recordingDevice(), static_cast<vela::IRecordingDevice*>(studio));
        QCOMPARE(tasks.at(2)->type(), vela::CudaProcessingTask::Plugin);

        // A camera records either to its storage or through its GPU tasks.
        vela::Camera* left = server->findCamera(21000101);
        vela::Camera* right = server->findCamera(21000102);
        QVERIFY(left != nullptr && right != nullptr);
        // objectsOf turns the camera's task list into a vector so it can be compared with tasks 0
        // and 2.
        QCOMPARE(vela::test::objectsOf(left->cudaProcessingTasks()),
                 (std::vector<vela::CudaProcessingTask*>{tasks.at(0), tasks.at(2)}));
        QCOMPARE(left->recordingStorageDevice(), static_cast<vela::IStorageDevice*>(encoded));
        QCOMPARE(right->storageDevice(), static_cast<vela::IStorageDevice*>(group));
        QVERIFY(left->info()->hasSavedIp());
        // The left camera was read with a saved address and the right camera without one.
        QVERIFY(!right->info()->hasSavedIp());
        QCOMPARE(server->interfaces().at(0)->savedIp(), QStringLiteral("192.168.1.100"));
    }

    // A single entry read, then written: the value the writer gives at a path, and the warning the reader
    // logged (empty: none).
    void readingCases_data() {
        // path is a slash-separated path into the written JSON, in which numbers index arrays.
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("written");
        QTest::addColumn<QString>("warning");

        // An empty warning means the reader must log no warning line at all for that entry.
        const QString none;
        QTest::newRow("port 7000 stays") << parse(R"({"port": 7000})") << "port" << QJsonValue(7000) << none;
        // Only a JSON number from 1 to 65535 is kept; a missing, zero, out-of-range, negative or
        // text port falls back to 6666 without a warning.
        QTest::newRow("port missing") << parse("{}") << "port" << QJsonValue(6666) << none;
        QTest::newRow("port 0") << parse(R"({"port": 0})") << "port" << QJsonValue(6666) << none;
        QTest::newRow("port 65536") << parse(R"({"port": 65536})") << "port" << QJsonValue(6666) << none;
        QTest::newRow("port negative") << parse(R"({"port": -7000})") << "port" << QJsonValue(6666) << none;
        QTest::newRow("port as text") << parse(R"({"port": "7000"})") << "port" << QJsonValue(6666) << none;
        QTest::newRow("port 65535") << parse(R"({"port": 65535})") << "port" << QJsonValue(65535) << none;

        // The setting is clamped, so 7 gives 2 and -1 gives 0; a missing key reads as 0 even
        // though a new ServerInfo defaults to 2.
        QTest::newRow("stream setting 7")
            << parse(R"({"initialStreamSetting": 7})") << "initialStreamSetting" << QJsonValue(2) << none;
        QTest::newRow("stream setting -1")
            << parse(R"({"initialStreamSetting": -1})") << "initialStreamSetting" << QJsonValue(0) << none;
        QTest::newRow("stream setting missing")
            << parse("{}") << "initialStreamSetting" << QJsonValue(0) << none;
        // As with the setter, 150 and -3 both end as 0, while 100 is kept.
        QTest::newRow("frame offset 150")
            << parse(R"({"frameOffset": 150})") << "frameOffset" << QJsonValue(0) << none;
        QTest::newRow("frame offset -3")
            << parse(R"({"frameOffset": -3})") << "frameOffset" << QJsonValue(0) << none;
        QTest::newRow("frame offset 100")
            << parse(R"({"frameOffset": 100})") << "frameOffset" << QJsonValue(100) << none;
        QTest::newRow("ring buffer 0 keeps 18") << parse(R"({"mellanoxRingbuffFactor": 0})")
                                                << "mellanoxRingbuffFactor" << QJsonValue(18) << none;
        // A value of another JSON type does not read as false, so directIO keeps its default of
        // true.
        QTest::newRow("flags of another type are true")
            << parse(R"({"directIO": "no", "enableAutoMount": 0})") << "directIO" << QJsonValue(true) << none;
        QTest::newRow("empty entry: no address") << parse("{}") << "ip" << QJsonValue(QString()) << none;
        QTest::newRow("empty entry: unset place")
            << parse("{}") << "sysGraphLocation" << QJsonValue(QJsonObject()) << none;

        // A group takes at most four drives; the fifth is left out with a warning, and the
        // expected text matches the reader's wording exactly as logged.
        QTest::newRow("five drives in a group")
            << parse(R"({"storageDevices": [{"deviceName": "a"}, {"deviceName": "b"}, {"deviceName": "c"},
                          {"deviceName": "d"}, {"deviceName": "e"}],
                         "storageGroups": [{"groupName": "G", "storageDevices": ["a", "b", "c", "d", "e"]}]})")
            << "storageGroups/0/storageDevices" << QJsonValue(QJsonArray{"a", "b", "c", "d"})
            << "To many drives in group G. Skipping drive e";
        // An unknown member name is skipped with a warning, and the known members are kept in
        // order.
        QTest::newRow("unknown group member")
            << parse(R"({"storageDevices": [{"deviceName": "a"}],
                         "storageGroups": [{"groupName": "G", "storageDevices": ["x", "a"]}]})")
            << "storageGroups/0/storageDevices" << QJsonValue(QJsonArray{"a"})
            << "Could not find storage device x in group G";
        // The subnet mask is not contiguous, so the static address is dropped and written as an
        // empty string.
        QTest::newRow("camera with an invalid static subnet")
            << parse(R"({"cameras": [{"serialNumber": 5, "staticIp": "192.168.1.10",
                                      "staticSubnet": "255.0.255.0"}]})")
            << "cameras/0/staticIp" << QJsonValue(QString()) << none;
        // A storage name that names an endpoint binds nothing, whereas a group name binds the
        // group, as the next row shows.
        QTest::newRow("camera storage naming an endpoint assigns nothing")
            << parse(R"({"rtmpEndpoints": [{"name": "R"}],
                         "cameras": [{"serialNumber": 5, "storageDevice": "R"}]})")
            << "cameras/0/storageDevice" << QJsonValue(QString()) << none;
        QTest::newRow("camera storage naming a group binds the group")
            << parse(R"({"storageDevices": [{"deviceName": "a"}],
                         "storageGroups": [{"groupName": "G", "storageDevices": ["a"]}],
                         "cameras": [{"serialNumber": 5, "storageDevice": "G"}]})")
            << "cameras/0/storageDevice" << QJsonValue(QStringLiteral("G")) << none;
        // The task of unknown type 5 is not created, and of the camera's ids 0, 1 and 9 only 0 is
        // written back.
        QTest::newRow("GPU task of an unknown kind is not created")
            << parse(R"({"cudaDevices": [{"tasks": [{"type": 5}, {"type": 1, "name": "P"}]}],
                         "cameras": [{"serialNumber": 5, "cudaTasksId": [0, 1, 9]}]})")
            << "cameras/0/cudaTasksId" << QJsonValue(QJsonArray{0}) << none;
        // recordingDeviceType 2 does not match the disk named a, so the task is written with no
        // target.
        QTest::newRow("encoder target of another kind is dropped")
            << parse(R"({"storageDevices": [{"deviceName": "a"}],
                         "cudaDevices": [{"tasks": [{"type": 0, "recordingDevice": "a",
                                                     "recordingDeviceType": 2}]}]})")
            << "cudaDevices/0/tasks/0/recordingDevice" << QJsonValue(QString()) << none;
        QTest::newRow("GPU direct missing is on")
            << parse(R"({"cudaDevices": [{}]})") << "cudaDevices/0/enableGpuDirect" << QJsonValue(true)
            << none;
    }

    void readingCases() {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, path);
        QFETCH(QJsonValue, written);
        QFETCH(QString, warning);
        // Drains the lines left by earlier rows, so only this entry's warnings are counted.
        model_.takeLines();
        auto server = read(entry);
        QCOMPARE(valueAt(server->toJson(), path), written);
        // The trailing space picks out lines with the warning level prefix; endsWith below then
        // ignores anything that comes before the message.
        const QStringList warnings = model_.takeLines().filter(QStringLiteral("warning "));
        if (warning.isEmpty()) {
            QCOMPARE(warnings, QStringList());
        } else {
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings.first().endsWith(warning), qPrintable(warnings.first()));
        }
    }

    // An adapter read without a saved address is written with the address the server reported for it.
    void adapterWithOnlyAReportedAddress() {
        auto server = read(parse(R"({"networkInterfaces": [{"mac": "00:11:22:33:44:55", "name": "eth1"}]})"));
        // With no saved address, the writer leaves the ip key out entirely rather than writing an
        // empty string.
        QVERIFY(valueAt(server->toJson(), QStringLiteral("networkInterfaces/0/ip")).isUndefined());
        // Once the server's report for the adapter arrives, its address and netmask are written
        // for that adapter.
        server->interfaces().at(0)->updateFromNicInfo(
            vela::test::nicRecord("eth1", QStringLiteral("10.1.2.3"), QStringLiteral("255.255.0.0"), 9000));
        const QJsonValue nic = valueAt(server->toJson(), QStringLiteral("networkInterfaces/0"));
        QCOMPARE(nic[QLatin1String("ip")], QJsonValue(QStringLiteral("10.1.2.3")));
        QCOMPARE(nic[QLatin1String("netmask")], QJsonValue(QStringLiteral("255.255.0.0")));
    }
};

LUMORA_QTEST_MAIN(ServerJsonTest)

#include "ServerJsonTest.moc"

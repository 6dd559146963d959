// Discovered devices: the order of each list, which replies and removals notify the views, and what QML
// reads of the entries.

#include "servers/DiscoveredDevices.h"

#include "app/Registration.h"
#include "tessel/TextField.h"

#include "TestEnvironment.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>

using vela::DiscoveredDevices;
using vela::DiscoveredStorage;

namespace {

// The record is value-initialised with {}, so every field not set here, including the tail of each
// char array, starts at zero.
tessel::CameraDiscoveryInfo camera(tessel::serial_id_t serial, const char* ip,
                                   const char* model = "ZC-2000") {
    tessel::CameraDiscoveryInfo record{};
    record.camera.serial = serial;
    GeneralUtility::CopyStringToCharArray(ip, record.camera.ip);
    GeneralUtility::CopyStringToCharArray(model, record.modelName);
    return record;
}

tessel::NicInfo nic(const char* name, const char* ip, const char* mac) {
    tessel::NicInfo record{};
    GeneralUtility::CopyStringToCharArray(name, record.name);
    GeneralUtility::CopyStringToCharArray(ip, record.ip);
    GeneralUtility::CopyStringToCharArray(mac, record.mac);
    return record;
}

// Every storage entry gets fsType "ext4". The formatted flag defaults to true, and the record is
// wrapped as the DiscoveredStorage the list holds.
DiscoveredStorage storage(const char* device, const char* mountPoint, bool formatted = true) {
    StorageDeviceInfo record{};
    GeneralUtility::CopyStringToCharArray(device, record.mount.device);
    GeneralUtility::CopyStringToCharArray("ext4", record.mount.fsType);
    GeneralUtility::CopyStringToCharArray(mountPoint, record.mount.mountPoint);
    record.mount.isFormatted = formatted;
    return DiscoveredStorage(record);
}

// All 16 UUID bytes are set to 0xC3 except the last, so two GPUs built here differ only in their
// final byte.
GpuDeviceInfo gpu(int id, const char* name, uint8_t lastUuidByte) {
    GpuDeviceInfo record{};
    record.id = id;
    GeneralUtility::CopyStringToCharArray(name, record.name);
    std::memset(record.uuid, 0xC3, sizeof(record.uuid)); // not UTF-8 on its own
    record.uuid[15] = lastUuidByte;
    return record;
}

// This reads one text per entry through a const member-function pointer. One helper can then list
// IPs, names, devices or serial numbers of any list in its stored order.
template <typename Entry> QStringList texts(const QList<Entry>& entries, QString (Entry::*read)() const) {
    QStringList list;
    for (const auto& entry : entries) {
        list << (entry.*read)();
    }
    return list;
}

} // namespace

class DiscoveredDevicesTest : public QObject {
    Q_OBJECT

private slots:
    // The entry types must be known to the meta-type system before the QML case hands them to
    // QVariant.
    void initTestCase() { QVERIFY(vela::registerMetaTypes()); }

    void camerasAndAdaptersInNumericAddressOrder() {
        DiscoveredDevices devices;
        devices.setCameras({camera(1, "192.168.1.20"), camera(2, "192.168.1.3"), camera(3, "10.0.0.5")});
        QCOMPARE(texts(devices.cameras(), &vela::DiscoveredCamera::ip),
                 QStringList({"10.0.0.5", "192.168.1.3", "192.168.1.20"}));
        // Parts beyond the fourth do not count; a missing address sorts first.
        devices.setNics(
            {nic("eth2", "192.168.2.1", "aa"), nic("eth3", "", "bb"), nic("eth1", "192.168.10.1.9", "cc")});
        QCOMPARE(texts(devices.nics(), &vela::DiscoveredNic::name), QStringList({"eth3", "eth2", "eth1"}));
    }

    void gpusByIndex() {
        DiscoveredDevices devices;
        // The GPUs are ordered by id 0, 1, 2, which gives A, C, B regardless of input order or
        // name.
        devices.setCudaDevices({gpu(2, "B", 2), gpu(0, "A", 0), gpu(1, "C", 1)});
        QCOMPARE(texts(devices.cudaDevices(), &vela::DiscoveredCudaDevice::name),
                 QStringList({"A", "C", "B"}));
    }

    void entryTexts() {
        auto record = camera(1234, "10.0.0.5");
        // With no terminating zero, the entry must stop at the array's end, which is 32 characters
        // here, instead of reading past it.
        std::memset(record.modelName, 'M', sizeof(record.modelName)); // no terminating zero
        const vela::DiscoveredCamera entry(record);
        // Serial 1234 is shown as eight digits padded with zeros.
        QCOMPARE(entry.serialNumber(), QStringLiteral("00001234"));
        QCOMPARE(entry.modelName(), QString(32, QLatin1Char('M')));
        QCOMPARE(entry.ip(), QStringLiteral("10.0.0.5"));
    }

    void cameraRepliesAlwaysNotify() {
        DiscoveredDevices devices;
        QSignalSpy changed(&devices, &DiscoveredDevices::camerasChanged);
        devices.setCameras({camera(1, "10.0.0.1")});
        devices.setCameras({camera(1, "10.0.0.1")});
        // A reply equal to the current list still signals, so the views redraw after each camera
        // reply.
        QCOMPARE(changed.count(), 2);
        devices.setCameras({});
        // An empty reply clears the list and also signals.
        QVERIFY(devices.cameras().isEmpty());
        QCOMPARE(changed.count(), 3);
    }

    void storageRepliesNotifyOnlyOnChange() {
        DiscoveredDevices devices;
        QSignalSpy changed(&devices, &DiscoveredDevices::storageChanged);
        devices.setStorage({storage("/dev/sdc", "/mnt/c"), storage("/dev/sdb", "/mnt/b")});
        // Storage is sorted by device path, so the same two entries sent in another order compare
        // equal and do not signal.
        devices.setStorage({storage("/dev/sdb", "/mnt/b"), storage("/dev/sdc", "/mnt/c")});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(texts(devices.storage(), &DiscoveredStorage::device), QStringList({"/dev/sdb", "/dev/sdc"}));

        // Only the mount point of /dev/sdc differs, and that alone counts as a change.
        devices.setStorage({storage("/dev/sdb", "/mnt/b"), storage("/dev/sdc", "/media/c")});
        QCOMPARE(changed.count(), 2);
        QCOMPARE(devices.storage()[1].mountPoint(), QStringLiteral("/media/c"));

        auto formatting = storage("/dev/sdc", "/media/c", false);
        formatting.setIsFormatting(true);
        devices.setStorage({storage("/dev/sdb", "/mnt/b"), formatting});
        // The formatting flag takes part in the comparison. Setting it signals, and sending the
        // identical list again does not.
        QCOMPARE(changed.count(), 3);
        QVERIFY(devices.storage()[1].isFormatting());
        devices.setStorage({storage("/dev/sdb", "/mnt/b"), formatting});
        QCOMPARE(changed.count(), 3);

        // Path order is case-sensitive text order.
        devices.setStorage({storage("/dev/sda", ""), storage("/dev/SDZ", "")});
        // '/dev/SDZ' comes first because upper-case 'S' has a lower code than lower-case 's'.
        QCOMPARE(texts(devices.storage(), &DiscoveredStorage::device), QStringList({"/dev/SDZ", "/dev/sda"}));
    }

    void removals() {
        DiscoveredDevices devices;
        devices.setCameras({camera(7, "10.0.0.7"), camera(8, "10.0.0.8")});
        devices.setNics({nic("eth1", "192.168.1.1", "00-11-22-33-44-55")});
        devices.setStorage({storage("/dev/sdb", "/mnt/b")});
        devices.setCudaDevices({gpu(0, "first", 0x80), gpu(1, "second", 0x81)});
        QSignalSpy cameras(&devices, &DiscoveredDevices::camerasChanged);
        QSignalSpy nics(&devices, &DiscoveredDevices::nicsChanged);
        QSignalSpy disks(&devices, &DiscoveredDevices::storageChanged);
        QSignalSpy gpus(&devices, &DiscoveredDevices::cudaDevicesChanged);

        devices.removeCamera(9);
        devices.removeNic("66-77-88-99-AA-BB");
        devices.removeStorage("/dev/sdz");
        // Each key here names no entry, so all four spies stay at zero. "c3c3" is only the start
        // of a UUID text, and matching is on the whole text.
        devices.removeCudaDevice("c3c3");
        QCOMPARE(cameras.count() + nics.count() + disks.count() + gpus.count(), 0);
        QCOMPARE(devices.cameras().size(), 2);

        devices.removeCamera(8);
        devices.removeNic("00-11-22-33-44-55");
        devices.removeStorage("/dev/sdb");
        QCOMPARE(texts(devices.cameras(), &vela::DiscoveredCamera::serialNumber), QStringList({"00000007"}));
        QVERIFY(devices.nics().isEmpty());
        QVERIFY(devices.storage().isEmpty());
        // Each removal that hits an entry signals once on its own list: 1 + 1 + 1 = 3.
        QCOMPARE(cameras.count() + nics.count() + disks.count(), 3);

        // Two UUIDs that differ only in bytes that are no text on their own still name one GPU each.
        const QString second = devices.cudaDevices()[1].uuidText();
        // uuidText is the 16 bytes as 32 lower-case hex digits, so the last byte 0x81 tells this
        // GPU apart from the one ending in 0x80.
        QCOMPARE(second, QStringLiteral("c3c3c3c3c3c3c3c3c3c3c3c3c3c3c381"));
        devices.removeCudaDevice(second);
        QCOMPARE(texts(devices.cudaDevices(), &vela::DiscoveredCudaDevice::name), QStringList({"first"}));
        QCOMPARE(gpus.count(), 1);
    }

    // The system graph lists the entries and hands one back to the server's add operation.
    void qmlReadsTheEntries() {
        DiscoveredDevices devices;
        devices.setCameras({camera(1234, "192.168.1.20", "ZC-4000"), camera(99, "10.0.0.5")});
        devices.setCudaDevices({gpu(3, "Emulated GPU", 1)});
        devices.setStorage({storage("/dev/sdb", "/mnt/b", false)});
        QQmlEngine engine;
        // The QML reads the lists as properties of the context object, and the entries' fields as
        // properties of each entry.
        engine.rootContext()->setContextProperty("devices", &devices);
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\nQtObject {\n"
                          "  property string second: devices.cameras[1].serialNumber + ' ' +"
                          "      devices.cameras[1].modelName + ' ' + devices.cameras[1].ip\n"
                          "  property int count: devices.cameras.length\n"
                          "  property int gpuId: devices.cudaDevices[0].id\n"
                          "  property bool formatted: devices.storage[0].isFormatted\n"
                          "  property var picked: devices.cameras[0]\n"
                          "}",
                          QUrl());
        // component.create() hands ownership to the caller, and the unique_ptr deletes the view
        // before the engine goes.
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        QCOMPARE(view->property("second").toString(), QStringLiteral("00001234 ZC-4000 192.168.1.20"));
        QCOMPARE(view->property("count").toInt(), 2);
        QCOMPARE(view->property("gpuId").toInt(), 3);
        QCOMPARE(view->property("formatted").toBool(), false);
        const QVariant picked = view->property("picked");
        QVERIFY(picked.canConvert<vela::DiscoveredCamera>());
        // The entry kept in a QML var converts back to a DiscoveredCamera, the first in sorted
        // order, serial 99.
        QCOMPARE(picked.value<vela::DiscoveredCamera>().serial(), 99u);

        devices.setCameras({});
        // camerasChanged re-evaluates the count binding, so clearing the list drops it to 0.
        QCOMPARE(view->property("count").toInt(), 0);
    }
};

LUMORA_QTEST_MAIN(DiscoveredDevicesTest)
#include "DiscoveredDevicesTest.moc"

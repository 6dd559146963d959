// A camera's identity: serial text and names, the three address entries with their validity and signals,
// the settings that require a reopen, the LUT depth, and what QML reads of it.

#include "cameras/CameraInfo.h"

#include "app/Registration.h"

#include "tessel/TextField.h"

#include "TestEnvironment.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <functional>

using vela::CameraInfo;

namespace {

// Builds a QHostAddress from Latin-1 text to keep the fixture lines short.
QHostAddress address(const char* text) {
    return QHostAddress(QString::fromLatin1(text));
}

} // namespace

class CameraInfoTest : public QObject {
    Q_OBJECT

private slots:
    // Registering the QML and meta types first lets qmlReadsTheIdentity import LumoraPro and
    // resolve Lut.Depth12.
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
    }

    void serialAndNames_data() {
        QTest::addColumn<uint>("serial");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("serialNumber");
        QTest::addColumn<QString>("screenName");
        // Serial 42 is zero-padded to eight digits. 123456789 has nine digits and is kept whole,
        // so eight is a minimum width. With no display name, screenName falls back to
        // serialNumber.
        QTest::newRow("zero-filled") << 42u << QString() << "00000042"
                                     << "00000042";
        QTest::newRow("longer numbers are not cut") << 123456789u << QString() << "123456789"
                                                    << "123456789";
        QTest::newRow("largest serial") << 4294967295u << QString() << "4294967295"
                                        << "4294967295";
        QTest::newRow("display name shown") << 42u << QStringLiteral("left rig") << "00000042"
                                            << "left rig";
    }
    void serialAndNames() {
        QFETCH(uint, serial);
        QFETCH(QString, displayName);
        QFETCH(QString, serialNumber);
        QFETCH(QString, screenName);
        CameraInfo info(serial);
        // The first three rows pass a null QString here, which leaves screenName equal to the
        // padded serial.
        info.setDisplayName(displayName);
        QCOMPARE(info.serialNumber(), serialNumber);
        QCOMPARE(info.screenName(), screenName);
    }

    void displayNameSignalsOnlyChanges() {
        CameraInfo info(42);
        QSignalSpy names(&info, &CameraInfo::displayNameChanged);
        // Clearing a name that was never set emits nothing. Setting "left" twice emits once, and
        // clearing it again brings the count to 2.
        info.setDisplayName(QString());
        QCOMPARE(names.count(), 0);
        info.setDisplayName(QStringLiteral("left"));
        info.setDisplayName(QStringLiteral("left"));
        QCOMPARE(names.count(), 1);
        info.setDisplayName(QString());
        QCOMPARE(names.count(), 2);
        QCOMPARE(info.screenName(), QStringLiteral("00000042"));
    }

    void discoveredAddressValidity_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<bool>("discovered");
        QTest::newRow("camera subnet") << "192.168.1.10"
                                       << "255.255.255.0" << true;
        QTest::newRow("a /30") << "10.0.0.5"
                               << "255.255.255.252" << true;
        QTest::newRow("address 0.0.0.0") << "0.0.0.0"
                                         << "255.255.255.0" << false;
        QTest::newRow("netmask not contiguous") << "192.168.1.10"
                                                << "255.0.255.0" << false;
        QTest::newRow("netmask 0.0.0.0") << "192.168.1.10"
                                         << "0.0.0.0" << false;
        QTest::newRow("no netmask") << "192.168.1.10" << QString() << false;
        QTest::newRow("nothing") << QString() << QString() << false;
        QTest::newRow("IPv6") << "fe80::1"
                              << "255.255.255.0" << false;
    }
    void discoveredAddressValidity() {
        QFETCH(QString, ip);
        QFETCH(QString, netmask);
        QFETCH(bool, discovered);
        CameraInfo info(42);
        // For the "no netmask" and "nothing" rows, QHostAddress built from an empty string is a
        // null address, so null values reach setDiscoveredAddress.
        info.setDiscoveredAddress(QHostAddress(ip), QHostAddress(netmask));
        QCOMPARE(info.isDiscovered(), discovered);
        // The same test decides whether a saved address counts.
        info.setSavedIp(QHostAddress(ip));
        info.setSavedSubnetMask(QHostAddress(netmask));
        // hasSavedIp is compared with the same expected column, so each row checks both entries
        // against one rule.
        QCOMPARE(info.hasSavedIp(), discovered);
    }

    void discoveredAddressSignalsOncePerChange() {
        CameraInfo info(42);
        QSignalSpy changes(&info, &CameraInfo::discoveredAddressChanged);
        // The signal fires once per call that changes the address or netmask pair. Repeating the
        // same pair adds nothing, and changing only the mask counts as a change.
        info.setDiscoveredAddress(address("192.168.1.10"), address("255.255.255.0"));
        QCOMPARE(changes.count(), 1);
        info.setDiscoveredAddress(address("192.168.1.10"), address("255.255.255.0"));
        QCOMPARE(changes.count(), 1);
        info.setDiscoveredAddress(address("192.168.1.10"), address("255.255.0.0"));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(info.ip(), QStringLiteral("192.168.1.10"));
        QCOMPARE(info.subnetMask(), QStringLiteral("255.255.0.0"));
        // Clearing emits a third time, and it leaves ip() as an empty string and isDiscovered
        // false.
        info.clearDiscoveredAddress();
        QCOMPARE(changes.count(), 3);
        QCOMPARE(info.ip(), QString());
        QVERIFY(!info.isDiscovered());
    }

    void discoveryRecordTexts() {
        CameraInfo info(42);
        tessel::CameraDiscoveryInfo record;
        // The discovery record holds fixed char arrays. updateDiscoveredAddress reads the address
        // and mask text from them.
        GeneralUtility::CopyStringToCharArray("10.1.2.3", record.camera.ip);
        GeneralUtility::CopyStringToCharArray("255.255.255.0", record.camera.mask);
        info.updateDiscoveredAddress(record);
        QVERIFY(info.isDiscovered());
        QCOMPARE(info.ip(), QStringLiteral("10.1.2.3"));

        // A peer that fills the field without a terminating NUL: read no further than the field.
        std::memset(record.camera.ip, '7', sizeof record.camera.ip);
        // The unterminated address field yields an empty ip. The mask field, still terminated from
        // the first copy, is read as before, and without an address the camera is no longer
        // discovered.
        info.updateDiscoveredAddress(record);
        QCOMPARE(info.ip(), QString());
        QCOMPARE(info.subnetMask(), QStringLiteral("255.255.255.0"));
        QVERIFY(!info.isDiscovered());
    }

    void clearSavedAddressSignalsPerPart_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<int>("emitted");
        // savedAddressChanged fires once for each part that was set when the address is cleared: 2
        // for address and netmask, 1 for the address alone, 0 when both were null.
        QTest::newRow("both set") << "192.168.1.20"
                                  << "255.255.255.0" << 2;
        QTest::newRow("address only") << "192.168.1.20" << QString() << 1;
        QTest::newRow("neither") << QString() << QString() << 0;
    }
    void clearSavedAddressSignalsPerPart() {
        QFETCH(QString, ip);
        QFETCH(QString, netmask);
        QFETCH(int, emitted);
        CameraInfo info(42);
        info.setSavedIp(QHostAddress(ip));
        info.setSavedSubnetMask(QHostAddress(netmask));
        QSignalSpy changes(&info, &CameraInfo::savedAddressChanged);
        info.clearSavedAddress();
        QCOMPARE(changes.count(), emitted);
        QCOMPARE(info.savedIp(), QString());
        QVERIFY(!info.hasSavedIp());
    }

    void targetAddress() {
        CameraInfo info(42);
        info.setDiscoveredAddress(address("192.168.1.10"), address("255.255.255.0"));
        info.setSavedIp(address("192.168.1.20"));
        info.setSavedSubnetMask(address("255.255.255.0"));
        QSignalSpy changes(&info, &CameraInfo::targetAddressChanged);
        // Before any target is chosen, the target already counts as differing from the discovered
        // address.
        QVERIFY(info.targetDiffersFromDiscovered());

        // Copying the discovered pair into the target emits targetAddressChanged once for each
        // part that changes.
        info.setTargetToDiscovered();
        QCOMPARE(changes.count(), 2); // address, then netmask
        QVERIFY(!info.targetDiffersFromDiscovered());

        info.setTargetToSaved(); // the netmask is the same: one signal
        QCOMPARE(changes.count(), 3);
        QCOMPARE(info.targetAddress(), address("192.168.1.20"));
        QVERIFY(info.targetDiffersFromDiscovered());

        // The target is set one part at a time. Matching the discovered address with a /16 mask
        // still differs, so the comparison covers the netmask as well.
        info.setTargetIp(address("192.168.1.10"));
        info.setTargetSubnetMask(address("255.255.0.0"));
        QVERIFY2(info.targetDiffersFromDiscovered(), "the same address with another netmask differs");
        info.setTargetSubnetMask(address("255.255.255.0"));
        QVERIFY(!info.targetDiffersFromDiscovered());
    }

    void hasAddress_data() {
        QTest::addColumn<QString>("entry"); // which entry holds 192.168.1.50
        QTest::addColumn<bool>("has");
        QTest::newRow("target only") << "target" << true;
        QTest::newRow("saved") << "saved" << true;
        QTest::newRow("discovered") << "discovered" << true;
        QTest::newRow("none") << "none" << false;
    }
    void hasAddress() {
        QFETCH(QString, entry);
        QFETCH(bool, has);
        CameraInfo info(42);
        const QHostAddress other = address("192.168.1.99");
        const QHostAddress probe = address("192.168.1.50");
        const QHostAddress mask = address("255.255.255.0");
        info.setDiscoveredAddress(entry == "discovered" ? probe : other, mask);
        info.setSavedIp(entry == "saved" ? probe : other);
        info.setTargetIp(entry == "target" ? probe : other);
        // Netmasks are not compared.
        info.setTargetSubnetMask(address("255.0.0.0"));
        QCOMPARE(info.hasAddress(probe), has);
    }

    void settingsThatNeedAReopen_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("emitted"); // of the setting's own signal, and as many reopenRequired
        // Each CPU setter emits its own signal and reopenRequired only when the value changes. The
        // rows with value 0 emit nothing, which shows that stream and save CPU start at 0.
        // setReorderLines emits once in both of its rows.
        QTest::newRow("stream CPU changed") << "streamCpu" << 3 << 1;
        QTest::newRow("stream CPU the same") << "streamCpu" << 0 << 0;
        QTest::newRow("thumbnail CPU changed") << "thumbnailCpu" << 5 << 1;
        QTest::newRow("save CPU the same") << "saveCpu" << 0 << 0;
        QTest::newRow("save CPU changed") << "saveCpu" << 7 << 1;
        QTest::newRow("reorder lines as they are") << "reorderLines" << 1 << 1;
        QTest::newRow("reorder lines off") << "reorderLines" << 0 << 1;
    }
    void settingsThatNeedAReopen() {
        QFETCH(QString, setting);
        QFETCH(int, value);
        QFETCH(int, emitted);
        CameraInfo info(42);
        QSignalSpy reopen(&info, &CameraInfo::reopenRequired);
        // Holds the spy on whichever setting the row names. QSignalSpy is a QObject and cannot be
        // copied, so a pointer is used.
        std::unique_ptr<QSignalSpy> own;
        if (setting == "streamCpu") {
            own = std::make_unique<QSignalSpy>(&info, &CameraInfo::streamCpuChanged);
            info.setStreamCpu(value);
        } else if (setting == "thumbnailCpu") {
            own = std::make_unique<QSignalSpy>(&info, &CameraInfo::thumbnailCpuChanged);
            info.setThumbnailCpu(value);
        } else if (setting == "saveCpu") {
            own = std::make_unique<QSignalSpy>(&info, &CameraInfo::saveCpuChanged);
            info.setSaveCpu(value);
        } else {
            own = std::make_unique<QSignalSpy>(&info, &CameraInfo::reorderLinesChanged);
            info.setReorderLines(value != 0);
            QCOMPARE(info.reorderLines(), value != 0);
        }
        QCOMPARE(own->count(), emitted);
        QCOMPARE(reopen.count(), emitted);
    }

    void cpuAssignmentSignalsEachChange() {
        CameraInfo info(42);
        // Save CPU is set to 2 before the spy starts. setCpuAssignment(4, 0, 6) then changes
        // stream from 0 to 4 and save from 2 to 6, while thumbnail stays 0, giving two
        // reopenRequired emissions.
        info.setSaveCpu(2);
        QSignalSpy reopen(&info, &CameraInfo::reopenRequired);
        info.setCpuAssignment(4, 0, 6);
        QCOMPARE(reopen.count(), 2); // stream and save changed, thumbnail did not
        QCOMPARE(info.streamCpu(), 4);
        QCOMPARE(info.saveCpu(), 6);
    }

    void lutDepthFromTheLargestIndex_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("emitted");
        // Only 1023 gives Depth10, the starting depth, so setting 1023 twice emits nothing. 4095,
        // and the pair 255 then 65535, end at Depth12 after one emission. 4095 then 1023 goes to
        // Depth12 and back, giving two emissions.
        QTest::newRow("1023 is the default") << 1023 << 1023 << int(vela::Lut::Depth10) << 0;
        QTest::newRow("4095") << 4095 << 4095 << int(vela::Lut::Depth12) << 1;
        QTest::newRow("any other index") << 255 << 65535 << int(vela::Lut::Depth12) << 1;
        QTest::newRow("back to 1023") << 4095 << 1023 << int(vela::Lut::Depth10) << 2;
    }
    void lutDepthFromTheLargestIndex() {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, depth);
        QFETCH(int, emitted);
        CameraInfo info(42);
        QSignalSpy changes(&info, &CameraInfo::lutDepthChanged);
        info.setLutDepth(first);
        info.setLutDepth(second);
        QCOMPARE(int(info.lutDepth()), depth);
        QCOMPARE(changes.count(), emitted);
    }

    void positionsAndStoredOptions() {
        CameraInfo info(42);
        // Regions and graph positions start invalid, and each is a child of the info object that
        // owns it.
        QVERIFY(!info.imageRoi()->isValid());
        QVERIFY(!info.autoAlgorithmRoi()->isValid());
        QVERIFY(!info.sysGraphLocation()->isValid());
        QCOMPARE(info.imageRoi()->parent(), &info);
        QCOMPARE(info.dataGraphLocation()->parent(), &info);

        QSignalSpy regionChanges(info.imageRoi(), &vela::RegionOfInterest::regionChanged);
        // The rectangle is given as two corner points. One call produces four regionChanged
        // emissions, and the width is 2048 - 0.
        info.setImageRoi({{0, 0}, {2048, 1536}});
        QCOMPARE(regionChanges.count(), 4);
        QCOMPARE(info.imageRoi()->width(), 2048);
        info.setAutoAlgorithmRoi({{100, 50}, {300, 250}});
        // The height is 250 - 50 = 200, so the second point is a corner, not a size.
        QCOMPARE(info.autoAlgorithmRoi()->height(), 200);

        QSignalSpy load(&info, &CameraInfo::loadSettingsFromFileOnStartChanged);
        // Setting false emits nothing and true emits once, so the option starts false.
        info.setLoadSettingsOnStart(false);
        info.setLoadSettingsOnStart(true);
        QCOMPARE(load.count(), 1);
    }

    void qmlReadsTheIdentity() {
        CameraInfo info(42);
        info.setDiscoveredAddress(address("192.168.1.10"), address("255.255.255.0"));
        info.setLutDepth(4095);
        info.setImageRoi({{0, 0}, {640, 480}});
        info.sysGraphLocation()->setPosition(12, 34);
        QQmlEngine engine;
        // Exposing info as a context property lets the QML expression read its properties by name.
        engine.rootContext()->setContextProperty(QStringLiteral("info"), &info);
        QQmlComponent component(&engine);
        // The binding joins the screen name, the address, the discovered flag, whether the LUT
        // depth is Depth12 (set by 4095 above), the image region size and the graph position into
        // one string.
        component.setData(
            "import QtQml 2.15\nimport LumoraPro 1.0\nQtObject {\n"
            "  property string text: info.screenName + ' ' + info.ip + ' ' + info.isDiscovered\n"
            "    + ' ' + (info.lutDepth === Lut.Depth12) + ' ' + info.imageRoi.width + 'x'\n"
            "    + info.imageRoi.height + ' ' + info.sysGraphLocation.x + ',' + info.sysGraphLocation.y\n"
            "}",
            QUrl());
        std::unique_ptr<QObject> object(component.create());
        // On failure, the component's error text is shown instead of a bare null check.
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("text").toString(),
                 QStringLiteral("00000042 192.168.1.10 true true 640x480 12,34"));
    }
};

LUMORA_QTEST_MAIN(CameraInfoTest)
#include "CameraInfoTest.moc"

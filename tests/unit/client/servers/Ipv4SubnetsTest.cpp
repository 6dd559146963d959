// The IPv4 helpers with the addresses and netmasks operators type and servers report, and the free-subnet
// search the adapters' auto-configuration runs.

#include "devices/Ipv4Subnets.h"

#include "TestEnvironment.h"

#include <QtTest>

#include <stdexcept>

using vela::addressEntry;

namespace {

// Formats an entry as "ip/netmask", the same form the data rows use, so results can be compared as
// plain strings.
QString text(const QNetworkAddressEntry& entry) {
    return entry.ip().toString() + QLatin1Char('/') + entry.netmask().toString();
}

// Parses "ip/netmask" texts into entries. Each text must contain a '/', because parts[1] is read
// without a check.
QList<QNetworkAddressEntry> entries(const QStringList& texts) {
    QList<QNetworkAddressEntry> list;
    for (const auto& t : texts) {
        const auto parts = t.split(QLatin1Char('/'));
        list << addressEntry(parts[0], parts[1]);
    }
    return list;
}

} // namespace

class Ipv4SubnetsTest : public QObject {
    Q_OBJECT

private slots:
    void netmaskTexts_data() {
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<bool>("valid");
        QTest::newRow("/24") << "255.255.255.0" << true;
        QTest::newRow("/23") << "255.255.254.0" << true;
        QTest::newRow("/8") << "255.0.0.0" << true;
        QTest::newRow("/0") << "0.0.0.0" << true;
        QTest::newRow("/32") << "255.255.255.255" << true;
        QTest::newRow("/25") << "255.255.255.128" << true;
        QTest::newRow("zeros written twice") << "255.255.255.00" << true;
        QTest::newRow("gap") << "255.0.255.0" << false;
        QTest::newRow("last bit") << "255.255.255.1" << false;
        QTest::newRow("253 is no mask octet") << "255.255.253.0" << false;
        QTest::newRow("00 where a single 0 must be") << "255.255.254.00" << false;
        QTest::newRow("three octets") << "255.255.255" << false;
        QTest::newRow("trailing newline") << "255.255.255.0\n" << false;
        QTest::newRow("empty") << "" << false;
    }
    void netmaskTexts() {
        QFETCH(QString, netmask);
        QFETCH(bool, valid);
        QCOMPARE(vela::isValidNetmask(netmask), valid);
    }

    void addressTexts_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "192.168.1.20" << true;
        QTest::newRow("any address") << "0.0.0.0" << false;
        QTest::newRow("IPv6 loop-back") << "::1" << false;
        QTest::newRow("IPv6") << "fe80::1" << false;
        QTest::newRow("IPv4-mapped IPv6") << "::ffff:192.168.1.20" << false;
        QTest::newRow("octet too large") << "192.168.1.300" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("words") << "camera" << false;
    }
    void addressTexts() {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(vela::isValidIpv4Address(address), valid);
    }

    // hasValidNetmask() judges a whole entry: both the address and the mask must parse, and
    // neither may be all zeros.
    void interfaceEntries_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<bool>("valid");
        QTest::newRow("camera subnet") << "192.168.1.100"
                                       << "255.255.255.0" << true;
        // The expression takes "0.0.0.0"; an interface with it has no subnet.
        QTest::newRow("netmask 0.0.0.0") << "192.168.1.100"
                                         << "0.0.0.0" << false;
        // Rejected even though the mask is fine, because the address is 0.0.0.0.
        QTest::newRow("address 0.0.0.0") << "0.0.0.0"
                                         << "255.255.255.0" << false;
        QTest::newRow("unparsable address") << "camera.local"
                                            << "255.255.255.0" << false;
        QTest::newRow("gap in netmask") << "192.168.1.100"
                                        << "255.0.255.0" << false;
        QTest::newRow("no netmask") << "192.168.1.100"
                                    << "" << false;
    }
    void interfaceEntries() {
        QFETCH(QString, address);
        QFETCH(QString, netmask);
        QFETCH(bool, valid);
        QCOMPARE(vela::hasValidNetmask(addressEntry(address, netmask)), valid);
    }

    void networkAndBroadcast() {
        const auto entry = addressEntry("10.0.3.5", "255.255.0.0");
        QCOMPARE(vela::networkAddress(entry).toString(), QStringLiteral("10.0.0.0"));
        QCOMPARE(vela::broadcastAddress(entry).toString(), QStringLiteral("10.0.255.255"));
        const auto prefixed = vela::addressEntryWithPrefix(QHostAddress("192.168.7.9"), 23);
        QCOMPARE(text(prefixed), QStringLiteral("192.168.7.9/255.255.254.0"));
        QCOMPARE(vela::networkAddress(prefixed).toString(), QStringLiteral("192.168.6.0"));
    }

    void orderAndOverlap() {
        // Numeric order of the networks, not text order; equal networks keep their order.
        const auto sorted =
            vela::sortedByNetwork(entries({"192.168.10.1/255.255.255.0", "192.168.9.1/255.255.255.0",
                                           "10.0.0.1/255.0.0.0", "192.168.9.200/255.255.255.0"}));
        QStringList order;
        for (const auto& entry : sorted) {
            order << entry.ip().toString();
        }
        QCOMPARE(order, QStringList({"10.0.0.1", "192.168.9.1", "192.168.9.200", "192.168.10.1"}));

        const auto wide = addressEntry("192.168.0.0", "255.255.0.0");
        QVERIFY(vela::subnetsOverlap(wide, addressEntry("192.168.5.1", "255.255.255.0")));
        QVERIFY(vela::subnetsOverlap(addressEntry("192.168.5.1", "255.255.255.0"), wide));
        QVERIFY(!vela::subnetsOverlap(wide, addressEntry("192.169.0.0", "255.255.255.0")));
        // Adjacent blocks share no address.
        QVERIFY(!vela::subnetsOverlap(addressEntry("10.0.0.0", "255.255.255.0"),
                                      addressEntry("10.0.1.0", "255.255.255.0")));
    }

    void nextSubnetAbove_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("next");
        QTest::newRow("same size") << "192.168.1.100/255.255.255.0" << 24 << "192.168.2.0/255.255.255.0";
        QTest::newRow("above a /16") << "10.0.0.5/255.255.0.0" << 24 << "10.1.0.0/255.255.255.0";
        // The entry's broadcast lies inside a larger block: the next block of that size follows it.
        QTest::newRow("larger block") << "10.0.0.5/255.255.255.0" << 16 << "10.1.0.0/255.255.0.0";
        QTest::newRow("last usable") << "255.255.253.1/255.255.255.0" << 24 << "255.255.254.0/255.255.255.0";
    }
    void nextSubnetAbove() {
        QFETCH(QString, entry);
        QFETCH(int, prefix);
        QFETCH(QString, next);
        QCOMPARE(text(vela::nextSubnet(entries({entry}).first(), prefix)), next);
    }

    void noSubnetAboveTheTop_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("message");
        QTest::newRow("last /24")
            << "255.255.255.0/255.255.255.0" << 24
            << "No valid subnet above 255.255.255.0/255.255.255.0 with a prefix length 24";
        QTest::newRow("its block ends at the top")
            << "255.255.255.0/255.255.255.128" << 24
            << "No valid subnet above 255.255.255.0/255.255.255.128 with a prefix length 24";
        QTest::newRow("prefix 0") << "10.0.0.1/255.0.0.0" << 0 << "Invalid prefix length 0";
        QTest::newRow("prefix 33") << "10.0.0.1/255.0.0.0" << 33 << "Invalid prefix length 33";
    }
    void noSubnetAboveTheTop() {
        QFETCH(QString, entry);
        QFETCH(int, prefix);
        QFETCH(QString, message);
        // The call is expected to throw. If it returns normally, QFAIL ends the row, and the
        // message is compared word for word, including the entry in ip/netmask form.
        try {
            vela::nextSubnet(entries({entry}).first(), prefix);
            QFAIL("no error thrown");
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString::fromStdString(error.what()), message);
        }
    }

    // Rows give a start entry and the used entries, and the search is for a /24. The first /24 at
    // or above the start's network that overlaps no used entry is returned, as its network address
    // with the /24 mask.
    void freeSubnet_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("used");
        QTest::addColumn<QString>("free");
        QTest::newRow("nothing used")
            << "192.168.1.77/255.255.255.0" << QStringList() << "192.168.1.0/255.255.255.0";
        QTest::newRow("two taken, one far below")
            << "192.168.1.0/255.255.255.0"
            << QStringList({"192.168.1.10/255.255.255.0", "192.168.2.1/255.255.255.0", "10.0.0.1/255.0.0.0"})
            << "192.168.3.0/255.255.255.0";
        QTest::newRow("inside a /16")
            << "192.168.1.0/255.255.255.0" << QStringList({"192.168.0.0/255.255.0.0"})
            << "192.169.0.0/255.255.255.0";
        QTest::newRow("a gap between two used")
            << "192.168.1.0/255.255.255.0"
            << QStringList({"192.168.3.1/255.255.255.0", "192.168.1.1/255.255.255.0"})
            << "192.168.2.0/255.255.255.0";
        // Both orders of two entries with the same network end above the larger one.
        QTest::newRow("small then large")
            << "10.0.0.0/255.255.255.0" << QStringList({"10.0.0.1/255.255.255.0", "10.0.0.2/255.0.0.0"})
            << "11.0.0.0/255.255.255.0";
        QTest::newRow("large then small")
            << "10.0.0.0/255.255.255.0" << QStringList({"10.0.0.2/255.0.0.0", "10.0.0.1/255.255.255.0"})
            << "11.0.0.0/255.255.255.0";
    }
    void freeSubnet() {
        QFETCH(QString, start);
        QFETCH(QStringList, used);
        QFETCH(QString, free);
        QCOMPARE(text(vela::findFreeSubnet(entries({start}).first(), 24, entries(used))), free);
    }

    void freeSubnetSearchRunsOutAtTheTop() {
        try {
            // The used /23 covers the start and ends at 255.255.255.255. The error names that used
            // entry, not the start, because the search moves on above the entry that blocks it.
            vela::findFreeSubnet(addressEntry("255.255.254.0", "255.255.255.0"), 24,
                                 entries({"255.255.254.0/255.255.254.0"}));
            QFAIL("no error thrown");
        } catch (const std::runtime_error& error) {
            QCOMPARE(
                QString::fromStdString(error.what()),
                QStringLiteral("No valid subnet above 255.255.254.0/255.255.254.0 with a prefix length 24"));
        }
    }

    // The adapters' auto-configuration: each adopted adapter gets the next free /24 at .100, and the search
    // goes on above it.
    void threeAdaptersGetThreeCameraSubnets() {
        auto start = addressEntry("192.168.1.0", "255.255.255.0");
        QStringList given;
        for (int adapter = 0; adapter < 3; ++adapter) {
            // The used list is empty, so the free /24 is the start's own, given with host .100.
            // Moving start past the returned entry is what gives the next adapter 192.168.2.100.
            // Without that step, all three adapters would get 192.168.1.100.
            const auto entry = vela::nextFreeSubnetEntry(start, {});
            given << text(entry);
            start = vela::nextSubnet(entry, 24);
        }
        QCOMPARE(given, QStringList({"192.168.1.100/255.255.255.0", "192.168.2.100/255.255.255.0",
                                     "192.168.3.100/255.255.255.0"}));
        // An office network on 192.168.1.0/24 pushes the first camera subnet above it.
        QCOMPARE(text(vela::nextFreeSubnetEntry(addressEntry("192.168.1.0", "255.255.255.0"),
                                                entries({"192.168.1.40/255.255.255.0"}))),
                 QStringLiteral("192.168.2.100/255.255.255.0"));
    }
};

LUMORA_QTEST_MAIN(Ipv4SubnetsTest)
#include "Ipv4SubnetsTest.moc"

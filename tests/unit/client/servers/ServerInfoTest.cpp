// Server information: the defaults of a new server, the setters' rules, the host facts and what QML sees of
// them.

#include "servers/ServerInfo.h"

#include "TestEnvironment.h"

#include <QNetworkInterface>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

// Registers std::vector<uint32_t> with the meta-type system, which QTest::addColumn needs before
// numaCoreText_data can use it as a column type.
Q_DECLARE_METATYPE(std::vector<uint32_t>)

namespace {

// Builds host facts with one NUMA node per inner list, in the given order, so a test can choose
// which node index it reads; each id is stored at the node's current count and the count is then
// advanced, leaving count equal to the number of ids written to that node.
tessel::ServerHostInfo hostWithNodes(const std::vector<std::vector<uint32_t>>& nodes) {
    tessel::ServerHostInfo host{};
    for (const auto& ids : nodes) {
        NumaNodeInfo& node = host.numaNodes.emplace_back();
        for (const uint32_t id : ids) {
            node.coreIds[node.count++] = id;
        }
    }
    return host;
}

} // namespace

// Each slot builds its own vela::ServerInfo, so no state carries over from one row or test to the
// next.
class ServerInfoTest : public QObject {
    Q_OBJECT

private slots:
    // Read through the property names QML uses.
    void newServerDefaults_data() {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        // Each row pairs a property name as QML reads it with the value a new ServerInfo must
        // report for it.
        QTest::newRow("port") << "port" << QVariant(6666);
        QTest::newRow("Direct I/O") << "isDirectIO" << QVariant(true);
        QTest::newRow("automatic CPUs") << "autoConfigureCpus" << QVariant(true);
        QTest::newRow("no stream") << "initialStreamSetting" << QVariant(2);
        QTest::newRow("ring-buffer factor") << "mellanoxRingbuffFactor" << QVariant(18);
        QTest::newRow("frame offset") << "frameOffset" << QVariant(0);
        QTest::newRow("PTP threshold") << "ptpSyncThreshUs" << QVariant(50);
        QTest::newRow("CPU scaling") << "cpuPerformanceScaling" << QVariant(true);
        QTest::newRow("auto mount") << "autoMount" << QVariant(true);
        QTest::newRow("no address") << "ip" << QVariant(QString());
        QTest::newRow("not local") << "isLocal" << QVariant(false);
        // With no host facts received, isUnix reads false and rootDir gives the Windows root,
        // which is the state qmlSeesTheRootFolderFollowTheHost starts from.
        QTest::newRow("no host facts: Windows") << "isUnix" << QVariant(false);
        QTest::newRow("no host facts: root") << "rootDir" << QVariant(QStringLiteral("C:\\"));
        QTest::newRow("no cores") << "cpuCoreCount" << QVariant(0);
        QTest::newRow("no NUMA nodes") << "numNumaNodes" << QVariant(0);
        QTest::newRow("no CUDA") << "cudaDetected" << QVariant(false);
    }
    void newServerDefaults() {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        vela::ServerInfo info;
        // QObject::property returns an invalid QVariant for a name the meta-object lacks, so the
        // next check reports a renamed or missing property by its name rather than as a bare value
        // mismatch.
        const QVariant read = info.property(qPrintable(property));
        QVERIFY2(read.isValid(), qPrintable(property));
        QCOMPARE(read, value);
    }

    // held is set before the spy exists, written goes through setProperty, stored is what the
    // getter then returns, and emits is the number of frameOffsetChanged signals.
    void frameOffset_data() {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("emits");
        // Both rows expect a signal although 150 is stored as 0, so a change is reported for the
        // written value even where the stored value ends up equal to the held one.
        QTest::newRow("above 100") << 0 << 150 << 0 << 1;
        QTest::newRow("above 100 from 40") << 40 << 150 << 0 << 1;
        QTest::newRow("100") << 0 << 100 << 100 << 1;
        QTest::newRow("same value") << 100 << 100 << 100 << 0;
        // These rows expect the written int to be cut to 16 bits first: -1 becomes 65535, which is
        // above 100 and stored as 0; 65536 becomes 0, equal to the held 0, so there is no signal;
        // 65636 minus 65536 is 100, which is kept.
        QTest::newRow("-1 is 65535") << 0 << -1 << 0 << 1;
        QTest::newRow("65536 is 0") << 0 << 65536 << 0 << 0;
        QTest::newRow("65636 is 100") << 0 << 65636 << 100 << 1;
    }
    void frameOffset() {
        QFETCH(int, held);
        QFETCH(int, written);
        QFETCH(int, stored);
        QFETCH(int, emits);
        vela::ServerInfo info;
        // Set before the spy is made, so reaching the held value is not counted.
        info.setFrameOffset(held);
        QSignalSpy changed(&info, &vela::ServerInfo::frameOffsetChanged);
        // setProperty returns false for a property that is undeclared or not writable, so this
        // also guards the property's declaration.
        QVERIFY(info.setProperty("frameOffset", written));
        QCOMPARE(info.frameOffset(), stored);
        QCOMPARE(changed.count(), emits);
    }

    // A factor of zero or below leaves the default of 18 with no signal, while writing 18 again
    // still emits once, unlike the setters in settersEmitOnlyOnChange.
    void ringBufferFactor_data() {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("emits");
        QTest::newRow("0 ignored") << 0 << 18 << 0;
        QTest::newRow("-3 ignored") << -3 << 18 << 0;
        QTest::newRow("same value again") << 18 << 18 << 1;
        QTest::newRow("new value") << 24 << 24 << 1;
    }
    void ringBufferFactor() {
        QFETCH(int, written);
        QFETCH(int, stored);
        QFETCH(int, emits);
        vela::ServerInfo info;
        QSignalSpy changed(&info, &vela::ServerInfo::mellanoxRingbuffFactorChanged);
        info.setMellanoxRingbuffFactor(written);
        QCOMPARE(info.mellanoxRingbuffFactor(), stored);
        QCOMPARE(changed.count(), emits);
    }

    // 6666 is the default port, so only the move to 7000 emits; the second, equal alias is silent;
    // stream setting 0 differs from the default 2 and emits, while 7 is refused and leaves 0 in
    // place.
    void settersEmitOnlyOnChange() {
        vela::ServerInfo info;
        QSignalSpy port(&info, &vela::ServerInfo::portChanged);
        QSignalSpy alias(&info, &vela::ServerInfo::serverAliasChanged);
        QSignalSpy stream(&info, &vela::ServerInfo::cameraInitialStreamSettingChanged);
        info.setPort(6666);
        info.setPort(7000);
        info.setServerAlias("rig A");
        info.setServerAlias("rig A");
        info.setInitialStreamSetting(0);
        info.setInitialStreamSetting(7); // no stream setting: ignored
        QCOMPARE(port.count(), 1);
        QCOMPARE(alias.count(), 1);
        QCOMPARE(stream.count(), 1);
        QCOMPARE(info.initialStreamSetting(), 0);
    }

    void onlyTheLoopBackAddressIsLocal() {
        vela::ServerInfo info;
        QSignalSpy changed(&info, &vela::ServerInfo::ipChanged);
        info.setIp(QStringLiteral("127.0.0.1"));
        QVERIFY(info.isLocal());
        QCOMPARE(changed.count(), 1);
        // The same address given as a QHostAddress must not emit ipChanged again, so the setter
        // compares addresses and not the form of the input.
        info.setIp(QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(changed.count(), 1);

        QStringList others{"127.0.1.1", "::1", "::ffff:127.0.0.1"};
        for (const auto& address : QNetworkInterface::allAddresses()) {
            if (address != QHostAddress(QHostAddress::LocalHost)) {
                others << address.toString();
            }
        }
        // Text that does not parse as an address leaves ip() empty, as the final check shows.
        others << "not an address";
        for (const auto& address : others) {
            info.setIp(address);
            QVERIFY2(!info.isLocal(), qPrintable(address));
        }
        QCOMPARE(info.ip(), QString()); // the last text did not parse
    }

    // Views bind to the root folder; it must follow the host kind once the host facts arrive.
    void qmlSeesTheRootFolderFollowTheHost() {
        vela::ServerInfo info;
        QQmlEngine engine;
        // The context property makes the object visible to QML under the name info.
        engine.rootContext()->setContextProperty("info", &info);
        QQmlComponent component(&engine);
        // The binding re-reads info.rootDir only when that property's notify signal fires, so the
        // later checks fail if a change of host does not emit it.
        component.setData("import QtQml 2.15\nQtObject { property string root: info.rootDir }", QUrl());
        // The view is owned here and, because it is declared after the engine, it is destroyed
        // before the engine.
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        QCOMPARE(view->property("root").toString(), QStringLiteral("C:\\"));

        QSignalSpy hostInfo(&info, &vela::ServerInfo::hostInfoChanged);
        info.setIsUnix(true); // learnt over SSH before connecting
        QCOMPARE(view->property("root").toString(), QStringLiteral("/"));
        // A second equal value emits nothing, so the count below still holds a single emission
        // from this pair of calls.
        info.setIsUnix(true);
        QCOMPARE(hostInfo.count(), 1);

        tessel::ServerHostInfo windows{};
        // Host facts with every field at its zero value read as a Windows host, and they replace
        // the flag set by setIsUnix.
        info.setHostInfo(windows); // the server's own facts win
        QCOMPARE(view->property("root").toString(), QStringLiteral("C:\\"));
        info.setHostInfo(windows);
        // The count is one emission from setIsUnix plus one from each setHostInfo call:
        // setHostInfo emits even when the facts equal those it already holds.
        QCOMPARE(hostInfo.count(), 3);
    }

    // Three or more ascending consecutive ids fold into a range, a pair stays as two numbers,
    // descending ids never fold, and no ids give empty text.
    void numaCoreText_data() {
        QTest::addColumn<std::vector<uint32_t>>("ids");
        QTest::addColumn<QString>("text");
        QTest::newRow("one run") << std::vector<uint32_t>{0, 1, 2, 3} << "0-3";
        // Traced: 0 and 1 form a run of two and stay listed, 4, 5 and 6 become 4-6, and 9 stands
        // alone.
        QTest::newRow("runs of every length") << std::vector<uint32_t>{0, 1, 4, 5, 6, 9} << "0, 1, 4-6, 9";
        QTest::newRow("descending") << std::vector<uint32_t>{3, 2, 1} << "3, 2, 1";
        QTest::newRow("two") << std::vector<uint32_t>{8, 9} << "8, 9";
        QTest::newRow("one") << std::vector<uint32_t>{7} << "7";
        QTest::newRow("no ids") << std::vector<uint32_t>{} << "";
    }
    void numaCoreText() {
        QFETCH(std::vector<uint32_t>, ids);
        QFETCH(QString, text);
        vela::ServerInfo info;
        // Node 0 is filled with other ids, so the text can only match if index 1 is the node that
        // is read.
        info.setHostInfo(hostWithNodes({{100, 101, 102}, ids}));
        QCOMPARE(info.numaCoreMappingStr(1), text);
    }

    void numaIndexOutsideTheNodes() {
        vela::ServerInfo info;
        // With no host facts there are no nodes, and any index gives an empty string.
        QCOMPARE(info.numaCoreMappingStr(0), QString());
        info.setHostInfo(hostWithNodes({{0, 1, 2}, {3, 4, 5}}));
        QCOMPARE(info.numNumaNodes(), 2);
        QCOMPARE(info.numaCoreMappingStr(2), QString());
        QCOMPARE(info.numaCoreMappingStr(-1), QString());
        // Invokable from QML.
        QString text;
        // invokeMethod by name succeeds only for an invokable method or a slot, which is how QML
        // reaches this method.
        QVERIFY(QMetaObject::invokeMethod(&info, "numaCoreMappingStr", Q_RETURN_ARG(QString, text),
                                          Q_ARG(int, 1)));
        QCOMPARE(text, QStringLiteral("3-5"));
    }

    // A node whose count claims more ids than the record holds is read up to its last slot.
    void numaCountBeyondTheRecord() {
        tessel::ServerHostInfo host{};
        NumaNodeInfo& node = host.numaNodes.emplace_back();
        for (uint32_t i = 0; i < std::size(node.coreIds); ++i) {
            node.coreIds[i] = i;
        }
        // 1 << 20 is 1048576, far past the array; the expected 0-1023 holds only if coreIds has
        // 1024 slots and reading stops at the last of them.
        node.count = 1u << 20;
        vela::ServerInfo info;
        info.setHostInfo(host);
        QCOMPARE(info.numaCoreMappingStr(0), QStringLiteral("0-1023"));
    }
};

LUMORA_QTEST_MAIN(ServerInfoTest)
#include "ServerInfoTest.moc"

// The host facts of a real capture server, asked for over the protocol as the client's request thread does,
// in a server's information.

#include "servers/ServerInfo.h"

#include "ServerProcess.h"
#include "TestEnvironment.h"
#include "tessel/Protocol.h"
#include "tessel/ProtocolClient.h"

#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

// A kernel CPU or node list ("0-7", "0-3,8-11", "0,2") as its ranges.
QList<QPair<int, int>> kernelRanges(const QString& path) {
    QFile file(path);
    QList<QPair<int, int>> ranges;
    if (!file.open(QIODevice::ReadOnly)) {
        return ranges;
    }
    for (const auto& part : QString::fromLatin1(file.readAll()).trimmed().split(QLatin1Char(','))) {
        const auto bounds = part.split(QLatin1Char('-'));
        ranges << qMakePair(bounds.first().toInt(), bounds.last().toInt());
    }
    return ranges;
}

// The kernel's list of a node's CPUs in the client's run notation: three or more as "first-last".
QString kernelNodeCpus(int node) {
    QStringList runs;
    for (const auto& [first, last] :
         kernelRanges(QStringLiteral("/sys/devices/system/node/node%1/cpulist").arg(node))) {
        if (last - first >= 2) {
            runs << QStringLiteral("%1-%2").arg(first).arg(last);
        } else {
            for (int id = first; id <= last; ++id) {
                runs << QString::number(id);
            }
        }
    }
    return runs.join(QStringLiteral(", "));
}

int kernelNodeCount() {
    int count = 0;
    for (const auto& [first, last] : kernelRanges(QStringLiteral("/sys/devices/system/node/possible"))) {
        count += last - first + 1;
    }
    return count;
}

} // namespace

class HostFactsTest : public QObject {
    Q_OBJECT

private slots:
    void hostFactsOfARealServer() {
        testing_support::ServerProcess server;
        QVERIFY(server.waitListening());
        tessel::ProtocolClient client;
        QVERIFY(client.connect(server.port()));
        client.setReceiveTimeout(std::chrono::seconds(20));
        QVERIFY(client.sendEmptyRequest(GET_SYS_INFO));
        const auto reply = client.receiveReply();
        QVERIFY(reply);
        QCOMPARE(reply->header.error, int32_t{tessel::SUCCESS});
        QCOMPARE(reply->body.size(), sizeof(tessel::ServerHostInfo));

        vela::ServerInfo info;
        info.setIp(QStringLiteral("127.0.0.1"));
        info.setPort(server.port());
        QSignalSpy changed(&info, &vela::ServerInfo::hostInfoChanged);
        info.setHostInfo(reply->as<tessel::ServerHostInfo>());
        QCOMPARE(changed.count(), 1);

        QCOMPARE(info.property("cpuCoreCount").toInt(), QThread::idealThreadCount());
        QVERIFY(info.property("isUnix").toBool());
        QCOMPARE(info.property("rootDir").toString(), QStringLiteral("/"));
        QCOMPARE(info.homeDirectory(), qEnvironmentVariable("HOME"));
        // The server lists NUMA nodes only on a machine that has more than one.
        const int nodes = kernelNodeCount();
        if (nodes <= 1) {
            QCOMPARE(info.numNumaNodes(), 0);
            QCOMPARE(info.numaCoreMappingStr(0), QString());
        } else {
            QCOMPARE(info.numNumaNodes(), nodes);
            QCOMPARE(info.numaCoreMappingStr(0), kernelNodeCpus(0));
            QCOMPARE(info.numaCoreMappingStr(nodes), QString());
        }
    }
};

LUMORA_QTEST_MAIN(HostFactsTest)
#include "HostFactsTest.moc"

// The top level of systemInfo.json through the server list: the checked-in two-server file read and written
// back key by key, and how display groups are rebuilt from camera serial numbers (the file's groups, the
// group "default", repeated names, serial numbers that name no camera) as one table.

#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/DisplayGroup.h"
#include "cameras/DisplayGroupList.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"

#include "ServerTestSupport.h"
#include "SystemFileSupport.h"
#include "TestEnvironment.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::ServerList;

namespace {

// Two servers at 127.0.0.2 (nothing listens on their ports; the tests run no event loop, so they never even
// try): cameras 123 and 21000001 on the first,
// 21000002 on the second.
QJsonObject withGroups(const char* displayGroups) {
    QJsonObject file = vela::test::parseObject(R"({"servers": [
        {"ip": "127.0.0.2", "port": 1, "cameras": [{"serialNumber": 123}, {"serialNumber": 21000001}]},
        {"ip": "127.0.0.2", "port": 2, "cameras": [{"serialNumber": 21000002}]}]})");
    if (displayGroups != nullptr) {
        file.insert(QStringLiteral("displayGroups"), QJsonDocument::fromJson(displayGroups).array());
    }
    return file;
}

} // namespace

class ServerListJsonTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::ModelContext> model_;
    std::unique_ptr<ServerList> list_;

    // Each group as "name/factor: serial serial ...", in list order.
    QStringList groups() const {
        QStringList out;
        for (const vela::DisplayGroup* group : list_->displayGroups()->groupList()) {
            out << QStringLiteral("%1/%2: %3")
                       .arg(group->groupName())
                       .arg(group->thumbnailDecimationFactor())
                       .arg(group->serialNumbers().join(QLatin1Char(' ')));
        }
        return out;
    }

private slots:
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        QVERIFY(!vela::test::systemFileFixture().value(QStringLiteral("servers")).toArray().isEmpty());
    }

    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        list_ = std::make_unique<ServerList>(model_->context());
    }

    void cleanup() {
        list_.reset();
        model_.reset();
    }

    // Every key of the file comes back; the groups find the cameras of both servers.
    void fixtureWrittenBackKeyByKey() {
        const QJsonObject file = vela::test::systemFileFixture();
        QSignalSpy serversChanged(list_.get(), &ServerList::serversChanged);
        list_->fromJson(file);
        QCOMPARE(serversChanged.count(), 2);
        QCOMPARE(list_->serverCount(), 2);
        QCOMPARE(list_->findServer(QStringLiteral("127.0.0.1"), 7000)->info()->serverAlias(),
                 QStringLiteral("Local rig"));
        QCOMPARE(groups(), QStringList({"default/2: 21000101 21000102", "Remote/4: 21000301"}));

        const QStringList diff = vela::test::jsonDifferences(file, list_->toJson());
        QVERIFY2(diff.isEmpty(), qPrintable(diff.join(QLatin1Char('\n'))));
        QCOMPARE(model_->takeLines().filter(QStringLiteral("warning")), QStringList());
    }

    void displayGroups_data() {
        QTest::addColumn<QJsonObject>("file");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("servers only: every camera in default")
            << withGroups(nullptr) << QStringList{"default/2: 00000123 21000001 21000002"};
        QTest::newRow("no group in the array: every camera in default")
            << withGroups("[]") << QStringList{"default/2: 00000123 21000001 21000002"};
        QTest::newRow("empty file") << QJsonObject() << QStringList{"default/2: "};
        QTest::newRow("serial number of no camera is dropped")
            << withGroups(R"([{"name": "A", "serialNumbers": ["99999999", "21000002"]}])")
            << QStringList{"A/2: 21000002"};
        QTest::newRow("123 does not name 00000123") << withGroups(R"([{"name": "A", "serialNumbers": ["123"]},
                              {"name": "B", "serialNumbers": ["00000123"]}])")
                                                    << QStringList{"A/2: ", "B/2: 00000123"};
        QTest::newRow("serial as a number names nothing")
            << withGroups(R"([{"name": "A", "serialNumbers": [21000001]}])") << QStringList{"A/2: "};
        QTest::newRow("repeated name gets _cpy")
            << withGroups(R"([{"name": "A", "serialNumbers": ["21000001"]},
                              {"name": "A", "serialNumbers": ["21000002"]}])")
            << QStringList{"A/2: 21000001", "A_cpy/2: 21000002"};
        QTest::newRow("cameras in the system's order")
            << withGroups(R"([{"name": "A", "serialNumbers": ["21000002", "21000001", "00000123"]}])")
            << QStringList{"A/2: 00000123 21000001 21000002"};
        QTest::newRow("factors: missing, kept, outside 0..4")
            << withGroups(R"([{"name": "A"}, {"name": "B", "thumbnailDecimationFactor": 0},
                              {"name": "C", "thumbnailDecimationFactor": 9}])")
            << QStringList{"A/2: ", "B/0: ", "C/2: "};
    }

    void displayGroups() {
        QFETCH(QJsonObject, file);
        QFETCH(QStringList, expected);
        list_->fromJson(file);
        QCOMPARE(groups(), expected);
        // What was read is what is written.
        QCOMPARE(list_->toJson().value(QStringLiteral("displayGroups")),
                 QJsonValue(list_->displayGroups()->toJson()));
    }

    // A second read replaces the servers and groups of the first.
    void readingReplacesTheSystem() {
        list_->fromJson(vela::test::systemFileFixture());
        QPointer<vela::Server> first = list_->serverObjects().at(0);
        QSignalSpy removed(list_.get(), &ServerList::camerasRemovedFromSystem);
        list_->fromJson(withGroups(nullptr));
        QCOMPARE(removed.count(), 2);
        QCOMPARE(list_->serverCount(), 2);
        QVERIFY(list_->findServer(QStringLiteral("127.0.0.1"), 7000) == nullptr);
        QCOMPARE(groups(), QStringList{"default/2: 00000123 21000001 21000002"});
        // Without an event loop the servers never start connecting (the file's addresses may be in use).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
    }
};

LUMORA_QTEST_MAIN(ServerListJsonTest)

#include "ServerListJsonTest.moc"

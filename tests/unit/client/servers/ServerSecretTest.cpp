// The SSH password of a server kept out of systemInfo.json. The same program runs twice: with no secret store
// reachable (the password lives for the run only and the next run has none), and under a Secret Service of
// its own (with-secret-service: gnome-keyring on a private session bus), where the next run finds it there.

#include "servers/ServerSecret.h"
#include "app/Registration.h"
#include "servers/ServerInfo.h"

#include "ServerTestSupport.h"
#include "TestEnvironment.h"

#include <QJsonDocument>
#include <QtTest>

#include <memory>

using vela::Server;

namespace {

bool withSecretService() {
    return qgetenv("LUMORA_TEST_SECRET_SERVICE") == "1";
}

QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class ServerSecretTest : public QObject {
    Q_OBJECT

    vela::test::ModelContext model_;

    std::unique_ptr<Server> read(const QJsonObject& entry) {
        return std::unique_ptr<Server>(Server::fromJson(model_.context(), entry));
    }

    // A server read from the entry once the secret store has answered about its password.
    std::unique_ptr<Server> readAndLoad(const QJsonObject& entry) {
        auto server = read(entry);
        const bool answered = QTest::qWaitFor([&] { return !server->secret()->isLoading(); }, 10000);
        return answered ? std::move(server) : nullptr;
    }

private slots:
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerMetaTypes());
        qInfo("secret store: %s", withSecretService() ? "own Secret Service" : "none");
    }

    // A password from an old file ("auth" as typed) or typed by the operator: usable at once, never written
    // to the file, and handed to the secret store at the next save. The next run finds it only there.
    void passwordLeavesTheFile_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("old entry") << "file";
        QTest::newRow("typed") << "typed";
    }
    void passwordLeavesTheFile() {
        QFETCH(QString, source);
        const QString secret = QStringLiteral("s3cret-") + source;
        // Loopback addresses other than 127.0.0.1 count as remote hosts; nothing listens on port 1.
        const QString address =
            source == QLatin1String("file") ? QStringLiteral("127.0.0.3") : QStringLiteral("127.0.0.4");
        QJsonObject entry = parse(R"({"username": "op", "port": 1})");
        entry.insert(QStringLiteral("ip"), address);
        std::unique_ptr<Server> server;
        if (source == QLatin1String("file")) {
            entry.insert(QStringLiteral("auth"), secret);
            server = read(entry);
        } else {
            server = std::make_unique<Server>(model_.context(), QHostAddress(address), 1,
                                              QStringLiteral("op"), secret);
        }
        QCOMPARE(server->info()->password(), secret);
        // No view gets the secret back: only whether there is one.
        QVERIFY(!server->info()->property("password").isValid());
        QCOMPARE(server->info()->property("hasPassword"), QVariant(true));
        QVERIFY(server->secret()->isPendingStore());
        model_.takeLines();

        const QJsonObject saved = server->toJson();
        QCOMPARE(saved.value(QStringLiteral("auth")), QJsonValue(QString()));
        QVERIFY(!QJsonDocument(saved).toJson().contains(secret.toUtf8()));

        if (withSecretService()) {
            QTRY_VERIFY_WITH_TIMEOUT(!server->secret()->isPendingStore(), 10000);
            QVERIFY(model_.takeLines().join('\n').contains(
                QStringLiteral("SSH password kept in the secret store")));
        } else {
            QStringList lines;
            QTRY_VERIFY_WITH_TIMEOUT(
                (lines += model_.takeLines(), !lines.filter(QStringLiteral("warning "))
                                                   .filter(QStringLiteral("No secret store available"))
                                                   .isEmpty()),
                10000);
            // Said once, however often the system is saved; the password still serves this run.
            server->toJson();
            QTest::qWait(300);
            QCOMPARE(model_.takeLines().filter(QStringLiteral("No secret store")), QStringList());
            QVERIFY(server->secret()->isPendingStore());
            QCOMPARE(server->info()->password(), secret);
        }

        // The next run reads the saved entry.
        auto next = readAndLoad(saved);
        QVERIFY(next != nullptr);
        QCOMPARE(next->info()->password(), withSecretService() ? secret : QString());
        QVERIFY(!next->secret()->isPendingStore());
    }

    // The store is asked only for remote servers that have no password: a local server starts by script.
    void localServerAsksNothing() {
        auto local = read(parse(R"({"ip": "127.0.0.1", "port": 1, "username": "op"})"));
        QVERIFY(!local->secret()->isLoading());
        auto remote = read(parse(R"({"ip": "127.0.0.6", "port": 1, "username": "op"})"));
        QVERIFY(remote->secret()->isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!remote->secret()->isLoading(), 10000);
        QVERIFY(!remote->info()->hasPassword());
    }
};

LUMORA_QTEST_MAIN(ServerSecretTest)

#include "ServerSecretTest.moc"

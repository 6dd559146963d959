// The SSH password of a server kept out of systemInfo.json. The same program runs twice: with no secret store
// reachable (the password lives for the run only and the next run has none), and under a Secret Service of
// its own (with-secret-service: gnome-keyring on a private session bus), where the next run finds it there.

#include "servers/ServerSecret.h"
#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "files/ClientFiles.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"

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

        // A password of an older file stays in it until the store has it; a typed one never goes there.
        const bool fromFile = source == QLatin1String("file");
        QCOMPARE(server->toJson().value(QStringLiteral("auth")), QJsonValue(fromFile ? secret : QString()));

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
            // A second warning would be logged by now.
            QTest::qWait(300);
            QCOMPARE(model_.takeLines().filter(QStringLiteral("No secret store")), QStringList());
            QVERIFY(server->secret()->isPendingStore());
            QCOMPARE(server->info()->password(), secret);
        }
        const QJsonObject saved = server->toJson();
        QCOMPARE(saved.value(QStringLiteral("auth")),
                 QJsonValue(fromFile && !withSecretService() ? secret : QString()));

        // The next run reads the saved entry: the password is in the store, or still in the file it came
        // from, or (typed, without a store) gone.
        auto next = readAndLoad(saved);
        QVERIFY(next != nullptr);
        QCOMPARE(next->info()->password(), withSecretService() || fromFile ? secret : QString());
    }

    // The close question's "Yes" saves and the program ends: the exit waits for the store, and the file
    // gives up an older entry's password only once the store has it. The next start finds it either way.
    void passwordOfAnOlderFileSurvivesTheExit() {
        const QString path = QString::fromStdString(vela::systemInfoFilePath().string());
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"servers": [{"ip": "127.0.0.7", "port": 1, "username": "op", "auth": "exit-4711"}]})");
        file.close();
        qputenv("LUMORAPRO_MANUAL_START", "1");

        auto backEnd = std::make_unique<vela::CLumoraBackEnd>();
        QVERIFY(backEnd->saveSystemInfo());
        backEnd->finishSecretStores();
        backEnd.reset();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QCOMPARE(written["servers"][0]["auth"].toString(),
                 withSecretService() ? QString() : QStringLiteral("exit-4711"));

        backEnd = std::make_unique<vela::CLumoraBackEnd>();
        Server* server = backEnd->serverlist()->serverObjects().at(0);
        QTRY_VERIFY_WITH_TIMEOUT(!server->secret()->isLoading(), 10000);
        QCOMPARE(server->info()->password(), QStringLiteral("exit-4711"));
        backEnd.reset();
        qunsetenv("LUMORAPRO_MANUAL_START");
    }

    // A server deleted while the store looks its password up: the store's answer comes after the server is
    // gone and must meet a job that still exists (it went with the server, and the answer wrote into freed
    // memory). A later look-up of the same entry is answered after the first one, so its answer shows that
    // the first answer has been delivered.
    void serverDeletedDuringTheLookUp() {
        const QJsonObject entry = parse(R"({"ip": "127.0.0.8", "port": 1, "username": "op"})");
        for (int i = 0; i < 5; ++i) {
            auto gone = read(entry);
            QVERIFY(gone->secret()->isLoading());
            gone.reset();
        }
        auto later = readAndLoad(entry);
        QVERIFY(later != nullptr);
        QVERIFY(!later->info()->hasPassword());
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

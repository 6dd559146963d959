// The back end through real files in a temporary HOME: loading, saving, exporting and importing
// systemInfo.json, the models it owns and the order they go in.

#include "TestEnvironment.h"
#include "app/CLumoraBackEnd.h"
#include "cameras/Camera.h"
#include "files/ClientFiles.h"
#include "shell_files_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>

using vela::test::readAll;
using vela::test::writeAll;

namespace {

// The same path the back end reads and writes, so the tests place the file exactly where a start
// looks for it.
QString systemInfoPath() {
    return QString::fromStdString(vela::systemInfoFilePath().string());
}

// The settings file, whose presence after teardown shows that it was written at exit.
QString settingsPath() {
    return QString::fromStdString(vela::appSettingsFilePath().string());
}

// Only the message texts, without their levels, in the order they were logged. They are read from
// the log list of the back end's config.
QStringList logMessages(const vela::CLumoraBackEnd& backEnd) {
    QStringList messages;
    const vela::LogMessageList& list = *backEnd.config()->logList();
    for (int i = 0; i < list.count(); ++i) {
        messages << list.at(i).message();
    }
    return messages;
}

// Bytes that do not parse, or do not hold an object, give an empty object.
QJsonObject parse(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// A system with two servers and a display group, in the shape the server list writes. Nothing listens on
// the servers' ports, and each test waits for servers started by hand, so no server process is started.
const QByteArray kSystem = R"({
    "servers": [
        {"ip": "127.0.0.2", "port": 5000, "username": "capture", "serverAlias": "left",
         "cameras": [{"serialNumber": 21000001, "displayName": "Left"}], "directIO": false},
        {"ip": "127.0.0.2", "port": 5001, "username": "capture", "serverAlias": "right", "cameras": []}
    ],
    "displayGroups": [{"name": "All cameras", "serialNumbers": ["21000001"], "thumbnailDecimationFactor": 3}]
})";

} // namespace

// Each test runs in a fresh temporary environment with a back end it creates itself. The cleanup
// slot tears both down again.
class ShellBackEndTest : public QObject {
    Q_OBJECT

private slots:
    // The environment is rebuilt for every test so that files never leak between tests. The data
    // folder is created up front so that tests can write systemInfo.json before any back end
    // exists.
    void init() {
        environment_.emplace();
        environment_->set("LUMORAPRO_MANUAL_START", QByteArray("1"));
        QDir().mkpath(vela::appDataDir().path());
    }
    // The back end goes first, so anything it writes on exit lands in the environment before that
    // environment is removed.
    void cleanup() {
        backEnd_.reset();
        environment_.reset();
    }

    // With no file the system still counts as initialised, with no servers. No file appears until
    // saveSystemInfo writes one.
    void startWithoutFile() {
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        QVERIFY(backEnd_->isSystemInitialised());
        QVERIFY(logMessages(*backEnd_).contains("No existing system configuration file found"));
        QCOMPARE(backEnd_->serverlist()->serverCount(), 0);
        QVERIFY(!QFile::exists(systemInfoPath()));

        QVERIFY(backEnd_->saveSystemInfo());
        QVERIFY(QFile::exists(systemInfoPath()));
        QVERIFY(logMessages(*backEnd_).contains("System configuration saved to file"));
    }

    // A file the client cannot read as a system is never written over: saving and exporting refuse, the log
    // names the file and the reason, and the bytes stay.
    void fileThatIsNoSystemIsKept_data() {
        QTest::addColumn<QByteArray>("broken");
        QTest::addColumn<QString>("reason");
        // The input is 36 bytes long and ends inside the object, so the parser stops at offset 36,
        // the end of the input.
        QTest::newRow("not JSON") << QByteArray(R"({"servers": [ {"ip": "192.168.10.2",)")
                                  << "unterminated object at offset 36";
        // Each remaining row is valid JSON in the wrong shape, and each shape problem is named
        // with its own reason.
        QTest::newRow("root array") << QByteArray(R"([{"servers": [{"ip": "192.168.10.2"}]}])")
                                    << "the root is no object";
        QTest::newRow("servers object")
            << QByteArray(R"({"servers": {"ip": "192.168.10.2"}})") << "\"servers\" is no list";
        QTest::newRow("server that is no object") << QByteArray(R"({"servers": ["192.168.10.2"]})")
                                                  << "\"servers\" holds an entry that is no object";
        QTest::newRow("display groups text")
            << QByteArray(R"({"servers": [{"ip": "192.168.10.2"}], "displayGroups": "all"})")
            << "\"displayGroups\" is no list";
    }
    void fileThatIsNoSystemIsKept() {
        QFETCH(QByteArray, broken);
        QFETCH(QString, reason);
        writeAll(systemInfoPath(), broken);
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        // A file that cannot be read leaves the system uninitialised and empty. This is the state
        // in which both save and export refuse.
        QVERIFY(!backEnd_->isSystemInitialised());
        QCOMPARE(backEnd_->serverlist()->serverCount(), 0);
        const QStringList messages = logMessages(*backEnd_);
        QVERIFY(messages.contains("Problem parsing system configuration file at " + systemInfoPath()));
        QVERIFY2(
            messages.contains("The system configuration file is kept as it is and not saved over: " + reason),
            qPrintable(messages.join('\n')));

        const QString exportFolder = environment_->root() + "/export";
        // Save and export are both refused with the same line, so it appears twice, and no
        // exported file is created.
        QVERIFY(!backEnd_->saveSystemInfo());
        QVERIFY(!backEnd_->exportSystemInfo(QUrl::fromLocalFile(exportFolder)));
        QCOMPARE(
            logMessages(*backEnd_).count("System not initialized properly. Not saving to prevent data loss."),
            2);
        QVERIFY(!QFile::exists(exportFolder + "/systemInfo.json"));
        // The back end is destroyed before the bytes are compared, so writes made at exit are
        // covered by the check too.
        backEnd_.reset();
        QCOMPARE(readAll(systemInfoPath()), broken);
    }

    // A start, a save and an exit keep the operator's servers, cameras and groups; a second round writes the
    // same file again.
    void systemSurvivesStartSaveAndExit() {
        // Starts from kSystem, saves and exits. The written file is then checked field by field,
        // because its layout need not match kSystem byte for byte.
        writeAll(systemInfoPath(), kSystem);
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        QVERIFY(backEnd_->isSystemInitialised());
        QCOMPARE(backEnd_->serverlist()->serverCount(), 2);
        QVERIFY(backEnd_->saveSystemInfo());
        backEnd_.reset();

        const QByteArray written = readAll(systemInfoPath());
        const QJsonObject file = parse(written);
        const QJsonArray servers = file["servers"].toArray();
        QCOMPARE(servers.size(), 2);
        const QJsonObject left = servers[0].toObject();
        QCOMPARE(left["port"].toInt(), 5000);
        QCOMPARE(left["serverAlias"].toString(), QString("left"));
        QCOMPARE(left["username"].toString(), QString("capture"));
        QCOMPARE(left["directIO"].toBool(), false);
        QCOMPARE(left["cameras"][0]["serialNumber"].toInt(), 21000001);
        QCOMPARE(left["cameras"][0]["displayName"].toString(), QString("Left"));
        QCOMPARE(servers[1]["port"].toInt(), 5001);
        QCOMPARE(file["displayGroups"], parse(kSystem)["displayGroups"]);

        // A second start and save must reproduce the first written file byte for byte, which shows
        // that loading and saving are stable.
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        QVERIFY(backEnd_->saveSystemInfo());
        backEnd_.reset();
        QCOMPARE(readAll(systemInfoPath()), written);
    }

    // A serial number no camera can have is refused with a line naming it; the other cameras are read.
    void cameraSerialOutOfRangeIsRefused() {
        // -1, 4294967296 (2^32) and 1e300 all fall outside an unsigned 32-bit serial. 4294967295
        // is the largest one that fits, so two cameras load.
        writeAll(systemInfoPath(), R"({"servers": [{"ip": "127.0.0.2", "port": 5000, "cameras": [
            {"serialNumber": -1}, {"serialNumber": 4294967296}, {"serialNumber": 1e300},
            {"serialNumber": 4294967295}, {"serialNumber": 21000001}]}]})");
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        QVERIFY(backEnd_->isSystemInitialised());
        const std::vector<vela::Camera*> cameras = backEnd_->serverlist()->allCameras();
        QCOMPARE(cameras.size(), std::size_t{2});
        QCOMPARE(cameras[0]->serialId(), 4294967295u);
        QCOMPARE(cameras[1]->serialId(), 21000001u);
        const QStringList refused = logMessages(*backEnd_).filter("out of range not loaded");
        QCOMPARE(refused.size(), 3);
        // The number 1e300 from the file is named in the log as "1e+300", so the search uses that
        // spelling.
        for (const QString& serial :
             {QStringLiteral("-1"), QStringLiteral("4294967296"), QStringLiteral("1e+300")}) {
            QVERIFY2(refused.filter("Camera with serial number " + serial + " out").size() == 1,
                     qPrintable(refused.join('\n')));
        }
    }

    // A password an older version left in the file stays there until a secret store has it (none is
    // reachable here: the test's session bus names none), but an exported copy never holds it.
    void exportedCopyHoldsNoPassword() {
        writeAll(systemInfoPath(), R"({"servers": [{"ip": "127.0.0.3", "port": 5002, "username": "capture",
                                                   "auth": "legacy-secret-4711"}]})");
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        const QString folder = environment_->root() + "/export";
        QVERIFY(QDir().mkpath(folder));
        // The export is written to a folder that already exists, and the password is checked in
        // both copies afterwards.
        QVERIFY(backEnd_->exportSystemInfo(QUrl::fromLocalFile(folder)));
        const QByteArray exported = readAll(folder + "/systemInfo.json");
        QVERIFY(!exported.contains("legacy-secret-4711"));
        const QJsonObject copy = parse(exported);
        // The exported copy keeps an empty auth field and the username, while the current file
        // still holds the password.
        QCOMPARE(copy["servers"][0]["auth"].toString(), QString(""));
        QCOMPARE(copy["servers"][0]["username"].toString(), QString("capture"));
        const QJsonObject file = parse(readAll(systemInfoPath()));
        QCOMPARE(file["servers"][0]["auth"].toString(), QString("legacy-secret-4711"));
    }

    void saveFailureIsReported() {
        // A small scratch file system is mounted over the data folder. The test is skipped where
        // it cannot be mounted.
        vela::test::ScratchFileSystem scratch(vela::appDataDir().path(), 1 << 20);
        if (!scratch.isMounted()) {
            QSKIP(qPrintable("no scratch file system: " + scratch.error()));
        }
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        // The back end starts first, while the folder can still be written. The folder is then
        // made read-only, so the save fails and is logged, and the export is refused too.
        QVERIFY(scratch.remountReadOnly());
        QVERIFY(!backEnd_->saveSystemInfo());
        QVERIFY(logMessages(*backEnd_).contains("Problem saving system configuration to file"));
        QVERIFY(!backEnd_->exportSystemInfo(QUrl::fromLocalFile(environment_->root())));
    }

    void exportOverwritesAFileInTheFolder() {
        writeAll(systemInfoPath(), kSystem);
        const QString folder = environment_->root() + "/export";
        QDir().mkpath(folder);
        // An older file already sits in the export folder and must be replaced.
        writeAll(folder + "/systemInfo.json", "{\"servers\": []}");
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();

        QVERIFY(backEnd_->exportSystemInfo(QUrl::fromLocalFile(folder)));
        // The exported bytes equal the current system file, so an export is a copy of that file.
        QCOMPARE(readAll(folder + "/systemInfo.json"), readAll(systemInfoPath()));
        QCOMPARE(parse(readAll(folder + "/systemInfo.json")).value("displayGroups"),
                 parse(kSystem).value("displayGroups"));
        QVERIFY(logMessages(*backEnd_).contains("Exported configuration file to " + folder +
                                                "/systemInfo.json."));

        // A URL that is no local folder is refused rather than written to the working folder.
        QVERIFY(!backEnd_->exportSystemInfo(QUrl("http://example.com/folder")));
    }

    void importRefusesWhatItCannotRead_data() {
        QTest::addColumn<bool>("withCurrentFile");
        QTest::addColumn<QByteArray>("source"); // empty: no file
        QTest::addColumn<QString>("message");
        QTest::newRow("missing, no current file")
            << false << QByteArray() << "No system configuration file to import from found at ";
        QTest::newRow("missing") << true << QByteArray()
                                 << "No system configuration file to import from found at ";
        QTest::newRow("not JSON") << true << QByteArray("servers: none")
                                  << "Failed to parse system configuration file to import from found at ";
        QTest::newRow("servers that are no list")
            << true << QByteArray(R"({"servers": "192.168.10.2"})")
            << "Failed to parse system configuration file to import from found at ";
    }
    // A failed import returns false, logs a line naming the source path and asks for no restart.
    // It leaves the current file as it was, or still absent, and makes no .old backup.
    void importRefusesWhatItCannotRead() {
        QFETCH(bool, withCurrentFile);
        QFETCH(QByteArray, source);
        QFETCH(QString, message);
        if (withCurrentFile) {
            writeAll(systemInfoPath(), kSystem);
        }
        const QString sourcePath = environment_->root() + "/import.json";
        if (!source.isEmpty()) {
            writeAll(sourcePath, source);
        }
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        QSignalSpy closeRequests(backEnd_.get(), &vela::CLumoraBackEnd::applicationCloseRequest);

        QVERIFY(!backEnd_->importSystemInfo(QUrl::fromLocalFile(sourcePath)));
        QVERIFY(logMessages(*backEnd_).contains(message + sourcePath));
        QCOMPARE(closeRequests.count(), 0);
        QCOMPARE(QFile::exists(systemInfoPath()), withCurrentFile);
        if (withCurrentFile) {
            QCOMPARE(readAll(systemInfoPath()), kSystem);
        }
        QVERIFY(!QFile::exists(systemInfoPath() + ".old"));
    }

    // With no current file nothing is backed up; a second import backs up what the first one wrote.
    void importsReplaceTheFileAndKeepOneBackup() {
        // Two sources are used: the full system first, then an empty one.
        const QString first = environment_->root() + "/first.json";
        const QString second = environment_->root() + "/second.json";
        writeAll(first, kSystem);
        writeAll(second, "{\"servers\": [], \"displayGroups\": []}");
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        // The servers' state at start is kept here and compared after both imports.
        const QJsonObject readAtStart = backEnd_->serverlist()->toJson();
        QSignalSpy closeRequests(backEnd_.get(), &vela::CLumoraBackEnd::applicationCloseRequest);

        // The first import has no current file to back up, so no .old appears. The file equals
        // kSystem as JSON, and one close request carries the restart message naming the source.
        QVERIFY(backEnd_->importSystemInfo(QUrl::fromLocalFile(first)));
        QVERIFY(!QFile::exists(systemInfoPath() + ".old"));
        QCOMPARE(parse(readAll(systemInfoPath())), parse(kSystem));
        QCOMPARE(closeRequests.count(), 1);
        QCOMPARE(closeRequests.at(0).at(0).toString(),
                 "Imported system json file successfully from " + first + ". Restart Application.");
        const QByteArray firstWritten = readAll(systemInfoPath());

        // The second import moves the first import's bytes to .old, so only one backup is kept.
        QVERIFY(backEnd_->importSystemInfo(QUrl::fromLocalFile(second)));
        QCOMPARE(readAll(systemInfoPath() + ".old"), firstWritten);
        QCOMPARE(parse(readAll(systemInfoPath())), parse(readAll(second)));
        QVERIFY(logMessages(*backEnd_).contains("Backed up current system configuration file to " +
                                                systemInfoPath() + ".old"));

        // The servers in memory are untouched: a save now would write the state read at start.
        QCOMPARE(backEnd_->serverlist()->toJson(), readAtStart);
    }

    // Children go in the reverse order of their creation, so the settings, which every model borrows,
    // go last and write appSettings.json once more even when nothing changed.
    void teardownOrderAndSettingsWrittenAtExit() {
        // Records each direct child's class name as it is destroyed. The settings file is removed
        // before the reset, so finding it afterwards proves a write at exit.
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        QStringList destroyed;
        for (QObject* child : backEnd_->children()) {
            const QString name = child->metaObject()->className();
            connect(child, &QObject::destroyed, this, [&destroyed, name] { destroyed << name; });
        }
        QFile::remove(settingsPath());
        backEnd_.reset();
        QCOMPARE(destroyed,
                 QStringList({"vela::PipelineManager", "vela::ExportManager", "vela::RecordingManager",
                              "vela::PlaybackManager", "vela::ProjectChoice", "vela::RecordDatabase",
                              "vela::SelectedCamera", "vela::Lut", "vela::FocusTool", "vela::Histogram",
                              "vela::ServerList", "vela::AppConfigManager"}));
        QVERIFY(QFile::exists(settingsPath()));
    }

    // The connection to the selected camera is made by signature at run time; a mismatch would only warn.
    void constructsWithoutWarnings() {
        // The handler is a lambda without captures, so that it converts to a plain function
        // pointer; the list is static so the lambda can still reach it.
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
                if (type != QtDebugMsg && type != QtInfoMsg) {
                    warnings << message;
                }
            });
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        // The previous handler is restored right after construction, so only warnings raised while
        // building are counted.
        qInstallMessageHandler(previous);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));

        QCOMPARE(backEnd_->property("applicationVersion").toString(), QString("0.1.32"));
        QCOMPARE(backEnd_->property("velaIsLinux").toBool(), true);
        QCOMPARE(int(backEnd_->getQcmItemDataRoleEnum()), 257);
        QVERIFY(!backEnd_->isPipelineAvailable());
        QVERIFY(!backEnd_->isReconAvailable());

        // Setting false, true, true emits once. Setting false therefore changed nothing, so the
        // value starts false, and the repeated true is ignored.
        QSignalSpy regions(backEnd_.get(), &vela::CLumoraBackEnd::showAllAutoAlgorithmRegionsChanged);
        backEnd_->setShowAllAutoAlgorithmRegions(false);
        backEnd_->setShowAllAutoAlgorithmRegions(true);
        backEnd_->setShowAllAutoAlgorithmRegions(true);
        QCOMPARE(regions.count(), 1);
    }

    void localUserName_data() {
        QTest::addColumn<QByteArray>("userName"); // "-": unset
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("expected");
        QTest::newRow("USERNAME first") << QByteArray("operator") << QByteArray("root") << "operator";
        QTest::newRow("USER without USERNAME") << QByteArray("-") << QByteArray("capture") << "capture";
        QTest::newRow("neither") << QByteArray("-") << QByteArray("-") << "";
    }
    void localUserName() {
        QFETCH(QByteArray, userName);
        QFETCH(QByteArray, user);
        QFETCH(QString, expected);
        // A "-" becomes nullopt, which the environment treats as leaving the variable unset.
        auto value = [](const QByteArray& text) { return text == "-" ? std::nullopt : std::optional(text); };
        environment_->set("USERNAME", value(userName));
        environment_->set("USER", value(user));
        // USERNAME wins over USER, USER is used when USERNAME is unset, and with neither set the
        // name is empty.
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        QCOMPARE(backEnd_->localUserName(), expected);
    }

private:
    // Optional so that init can build a fresh environment and cleanup can end it after the back
    // end.
    std::optional<vela::test::TemporaryEnvironment> environment_;
    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
};

// The test main runs without a GUI, since the back end needs no window.
LUMORA_QTEST_GUILESS_MAIN(ShellBackEndTest)

#include "shell_backend_test.moc"

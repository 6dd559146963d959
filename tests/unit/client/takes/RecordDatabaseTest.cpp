// The record database through real files under a temporary HOME, which holds both the client's data folder
// and the pictures folder: the settings file at the first and later starts, project creation, loading,
// unloading and deletion, the last clearing of all takes, names that would leave the database folder, a
// project file that names another project, and the project and settings files round trip byte for byte
// against checked-in fixtures.

#include "app/Registration.h"
#include "files/ClientFiles.h"

#include "devices/StorageDevice.h"
#include "devices/StorageDeviceList.h"
#include "servers/Server.h"
#include "servers/ServerStatus.h"
#include "takes/Notes.h"
#include "takes/RecordCapture.h"
#include "takes/RecordDatabase.h"
#include "takes/RecordProject.h"
#include "takes/RecordTake.h"

#include "../servers/ServerTestSupport.h"

#include "TestEnvironment.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using vela::RecordCapture;
using vela::RecordDatabase;
using vela::RecordProject;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject readObject(const QString& path) {
    return QJsonDocument::fromJson(readAll(path)).object();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeObject(const QString& path, const QJsonObject& object) {
    return writeFile(path, QJsonDocument(object).toJson());
}

void disposeDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A project object with one take recorded at `timestamp`.
QJsonObject projectWithTake(const QString& name, const QString& timestamp) {
    const QJsonObject capture{{"aliasName", "walk_take1"}, {"timestampRecord", timestamp}};
    return QJsonObject{{"projectName", name},
                       {"recordTakes", QJsonArray{QJsonObject{{"recordCapture", capture}}}}};
}

// Every file below `folder`, relative to it.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

} // namespace

class RecordDatabaseTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::ModelContext> model_;

    const vela::ApplicationContext& context() const { return model_->context(); }
    static QString dataDir() { return vela::appDataDir().path(); }
    static QString databaseDir() { return vela::appDataFilePath("recordDatabase"); }
    static QString configPath() { return vela::appDataFilePath("databaseConfig.json"); }
    static QString projectPath(const QString& name) { return databaseDir() + "/" + name + ".json"; }
    std::unique_ptr<RecordDatabase> open() { return std::make_unique<RecordDatabase>(context()); }
    QStringList lines() { return model_->takeLines(); }

private slots:
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerMetaTypes());
        // Both folders are below the temporary HOME, never the developer's own.
        QVERIFY(dataDir().startsWith(QDir::homePath() + "/."));
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                    .startsWith(QDir::homePath() + "/"));
    }

    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        QVERIFY(QDir(dataDir()).removeRecursively());
    }

    void cleanup() {
        disposeDeferred();
        model_.reset();
    }

    // With no settings file the export location is the pictures folder, at once and after a restart.
    void firstStartUsesThePicturesFolder() {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        auto db = open();
        QCOMPARE(db->exportPath(), pictures);
        QVERIFY(lines().contains("debug [database] No existing database configuration file found"));
        QVERIFY(QDir(databaseDir()).exists());
        QVERIFY(db->userAddNewProject("P"));
        QCOMPARE(db->loadedProjects().at(0)->exportPath().absolutePath(), pictures + "/P");
        db.reset();
        QCOMPARE(readObject(configPath()), (QJsonObject{{"exportLocation", pictures},
                                                        {"loadedProjects", QJsonArray{"P"}},
                                                        {"lastDiskClear", ""}}));

        // A new location reaches every project's path at once and the settings file at exit.
        db = open();
        QCOMPARE(db->exportPath(), pictures);
        QSignalSpy changed(db.get(), &RecordDatabase::exportPathChanged);
        QVERIFY(db->setProperty("exportPath", "/mnt/exports"));
        db->setExportPath("/mnt/exports");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(db->loadedProjects().at(0)->exportPath().absolutePath(), QStringLiteral("/mnt/exports/P"));
        db.reset();
        QCOMPARE(readObject(configPath()).value("exportLocation").toString(), QStringLiteral("/mnt/exports"));

        // An unreadable settings file is reported and leaves the pictures folder too; it is kept aside, not
        // overwritten at exit.
        QVERIFY(writeFile(configPath(), "{ not json"));
        db = open();
        QCOMPARE(db->exportPath(), pictures);
        QVERIFY(db->loadedProjects().isEmpty());
        db.reset();
        const QStringList kept =
            QDir(dataDir()).entryList({"databaseConfig.json.unreadable-*"}, QDir::Files, QDir::Name);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readAll(dataDir() + "/" + kept.at(0)), QByteArray("{ not json"));
        QVERIFY(lines().contains("error [database] Cannot load database configuration from " + configPath() +
                                 "; the file is kept as " + dataDir() + "/" + kept.at(0)));
        QCOMPARE(readObject(configPath()).value("exportLocation").toString(), pictures);
    }

    void wrongTypedSettingsAreKeptAside_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("location a number, projects a text")
            << QByteArray(R"({"exportLocation": 5, "loadedProjects": "P"})")
            << R"("exportLocation" is no text)";
        QTest::newRow("projects a text")
            << QByteArray(R"({"exportLocation": "/mnt/exports", "loadedProjects": "P"})")
            << R"("loadedProjects" is no list)";
        QTest::newRow("projects an object")
            << QByteArray(R"({"exportLocation": "/mnt/exports", "loadedProjects": {"P": true}})")
            << R"("loadedProjects" is no list)";
        QTest::newRow("location null") << QByteArray(R"({"exportLocation": null, "loadedProjects": ["P"]})")
                                       << R"("exportLocation" is no text)";
        QTest::newRow("clearing time a number")
            << QByteArray(
                   R"({"exportLocation": "/mnt/exports", "loadedProjects": ["P"], "lastDiskClear": 7})")
            << R"("lastDiskClear" is no text)";
    }

    // A settings member of another type would read as its default and be saved over the operator's settings
    // at exit: the file is kept aside whole, named in the log, and nothing of it is applied.
    void wrongTypedSettingsAreKeptAside() {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        QVERIFY(writeObject(projectPath("P"), QJsonObject{{"projectName", "P"}}));
        QVERIFY(writeFile(configPath(), file));
        auto db = open();
        QCOMPARE(db->exportPath(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        QVERIFY(db->loadedProjects().isEmpty());
        QCOMPARE(db->allProjectNames(), QStringList{"P"});
        db.reset();

        const QStringList kept =
            QDir(dataDir()).entryList({"databaseConfig.json.unreadable-*"}, QDir::Files, QDir::Name);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readAll(dataDir() + "/" + kept.at(0)), file);
        QVERIFY(lines().contains("error [database] Cannot load database configuration from " + configPath() +
                                 ": " + reason + "; the file is kept as " + dataDir() + "/" + kept.at(0)));
        QCOMPARE(readObject(configPath()).value("loadedProjects").toArray(), QJsonArray());
    }

    // An entry of the loaded projects that is no name is skipped with its own line; the names around it load
    // and are saved back, the export location is kept and the file is not put aside.
    void loadedProjectEntriesThatAreNoNameAreSkipped() {
        for (const char* name : {"P", "Q"}) {
            QVERIFY(writeObject(projectPath(name), QJsonObject{{"projectName", name}}));
        }
        QVERIFY(writeFile(configPath(), R"({"exportLocation": "/mnt/exports",
                                           "loadedProjects": [5, "P", null, ["Q"], {"name": "Q"}, true, "Q"]})"));
        auto db = open();
        QStringList loaded;
        for (const RecordProject* project : db->loadedProjects()) {
            loaded << project->name();
        }
        QCOMPARE(loaded, (QStringList{"P", "Q"}));
        QCOMPARE(db->exportPath(), QStringLiteral("/mnt/exports"));
        const QStringList logged = lines();
        for (const char* entry : {"5", "null", R"(["Q"])", R"({"name":"Q"})", "true"}) {
            const QString line =
                QStringLiteral(R"(error [database] Skipping %1 in "loadedProjects": it is no project name)")
                    .arg(QLatin1String(entry));
            QVERIFY2(logged.contains(line), qPrintable(line));
        }
        QVERIFY(logged.filter("refused").isEmpty());
        db.reset();
        QVERIFY(QDir(dataDir()).entryList({"databaseConfig.json.unreadable-*"}, QDir::Files).isEmpty());
        QCOMPARE(readObject(configPath()).value("loadedProjects").toArray(), (QJsonArray{"P", "Q"}));
        QCOMPARE(readObject(configPath()).value("exportLocation").toString(), QStringLiteral("/mnt/exports"));
    }

    // A new name writes its file at once and lists it first; a name equal but for letter case is refused.
    void newProjects() {
        QVERIFY(writeObject(projectPath("older"), QJsonObject{{"projectName", "older"}}));
        QFile older(projectPath("older"));
        QVERIFY(older.open(QIODevice::ReadWrite));
        QVERIFY(
            older.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
        older.close();

        auto db = open();
        QCOMPARE(db->allProjectNames(), QStringList{"older"});
        QSignalSpy unloaded(db.get(), &RecordDatabase::unloadedRecordProjectsChanged);
        QVERIFY(db->userAddNewProject("Walk"));
        QVERIFY(unloaded.count() > 0);
        QCOMPARE(readObject(projectPath("Walk")), (QJsonObject{{"projectName", "Walk"},
                                                               {"recordTakes", QJsonArray()},
                                                               {"backgroundCaptures", QJsonArray()},
                                                               {"calibrationCaptures", QJsonArray()}}));
        QCOMPARE(db->allProjectNames(), (QStringList{"Walk", "older"}));
        QCOMPARE(db->unloadedProjectNames(), QStringList{"older"});
        lines();
        for (const char* clash : {"walk", "WALK", "OLDER"}) {
            QVERIFY2(!db->userAddNewProject(clash), clash);
        }
        QCOMPARE(lines(), QStringList());
        QCOMPARE(db->loadedProjects().size(), 1);

        QVERIFY(db->userAddNewProject("  Run "));
        QCOMPARE(db->loadedProjects().at(1)->name(), QStringLiteral("Run"));
        QVERIFY(QFile::exists(projectPath("Run")));
    }

    void unsafeNamesAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("up to the data folder") << "../systemInfo";
        QTest::newRow("sub-folder") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("parent") << "..";
        QTest::newRow("current") << ".";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("control character") << "tab\there";
        QTest::newRow("too long") << QString(251, 'x');
    }

    // Nothing is written outside the database folder, and nothing for the name inside it.
    void unsafeNamesAreRefused() {
        QFETCH(QString, name);
        const QByteArray system = R"({"servers": []})";
        QVERIFY(writeFile(dataDir() + "/systemInfo.json", system));
        auto db = open();
        lines();
        QVERIFY(!db->userAddNewProject(name));
        const QStringList logged = lines();
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.at(0).startsWith("error [database] Project name \""), qPrintable(logged.at(0)));
        QVERIFY(db->loadedProjects().isEmpty());
        db.reset();
        QCOMPARE(filesBelow(dataDir()), (QStringList{"databaseConfig.json", "systemInfo.json"}));
        QCOMPARE(readAll(dataDir() + "/systemInfo.json"), system);
    }

    // The names of the settings file are checked alike; a name listed twice is loaded once.
    void loadedNamesOfTheSettingsAreChecked() {
        const QByteArray system = R"({"projectName": "looks like a project"})";
        QVERIFY(writeFile(dataDir() + "/systemInfo.json", system));
        QVERIFY(writeObject(projectPath("Good"), QJsonObject{{"projectName", "Good"}}));
        QVERIFY(writeObject(configPath(), QJsonObject{{"loadedProjects", QJsonArray{"../systemInfo", "Good",
                                                                                    "Good", "Gone"}}}));
        auto db = open();
        QCOMPARE(db->loadedProjects().size(), 1);
        const QStringList logged = lines();
        QVERIFY(logged.contains(
            "error [database] Project name \"../systemInfo\" refused: it holds a path separator"));
        QVERIFY(logged.contains("warning [database] Project Good is listed twice; loaded once"));
        QVERIFY(logged.contains("error [database] Project file " + projectPath("Gone") + " cannot be found"));
        db.reset();
        QCOMPARE(readAll(dataDir() + "/systemInfo.json"), system);
        QCOMPARE(readObject(configPath()).value("loadedProjects").toArray(), QJsonArray{"Good"});
    }

    // A project file whose lists the client cannot read, or that is no JSON object, is not loaded and stays
    // as it is through the exit: read as empty lists, it would be saved back without its takes.
    void unreadableProjectFilesAreKept_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason"); // after the path; empty for a file that is no JSON object
        QTest::newRow("takes object") << QByteArray(R"({"projectName": "P", "recordTakes": {"take": 1}})")
                                      << R"(: "recordTakes" is no list)";
        QTest::newRow("background text")
            << QByteArray(R"({"projectName": "P", "recordTakes": [], "backgroundCaptures": "bg"})")
            << R"(: "backgroundCaptures" is no list)";
        QTest::newRow("calibration number")
            << QByteArray(R"({"projectName": "P", "recordTakes": [], "calibrationCaptures": [3]})")
            << R"(: "calibrationCaptures" holds an entry that is no object)";
        QTest::newRow("root array") << QByteArray(R"([{"projectName": "P"}])") << QString();
    }
    void unreadableProjectFilesAreKept() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QVERIFY(writeFile(projectPath("P"), content));
        QVERIFY(writeObject(configPath(), QJsonObject{{"loadedProjects", QJsonArray{"P"}}}));
        auto db = open();
        QVERIFY(db->loadedProjects().isEmpty());
        QCOMPARE(lines(),
                 QStringList{"error [database] Problem loading project file " + projectPath("P") + reason});
        QCOMPARE(db->userGetProjectLoadIfNeeded("P"), nullptr);
        db.reset();
        QCOMPARE(readAll(projectPath("P")), content);
    }

    void getProjectLoadsOnlyWhenNeeded() {
        QVERIFY(writeObject(projectPath("A"), QJsonObject{{"projectName", "A"}}));
        auto db = open();
        RecordProject* a = db->userGetProjectLoadIfNeeded("A");
        QVERIFY(a != nullptr);
        QCOMPARE(db->userGetProjectLoadIfNeeded("A"), a);
        db->userLoadProject("A");
        QCOMPARE(db->loadedProjects(), QList<RecordProject*>{a});
        QCOMPARE(db->userGetProjectLoadIfNeeded("Missing"), nullptr);
        QCOMPARE(db->userGetProjectLoadIfNeeded("a"), nullptr);
        QCOMPARE(db->loadedProjects().size(), 1);
        QVERIFY(db->unloadedProjectNames().isEmpty());
    }

    // Unloading saves and disposes of the project; deleting saves nothing and removes the file.
    void unloadSavesDeleteRemoves() {
        auto db = open();
        QVERIFY(db->userAddNewProject("Keep"));
        QPointer<RecordProject> project(db->loadedProjects().at(0));
        RecordCapture* capture = project->userAddNewTake("walk");
        QVERIFY(capture != nullptr);
        QCOMPARE(readObject(projectPath("Keep")).value("recordTakes").toArray().size(), 0);
        project->saveRequest(); // what a completed capture does
        QCOMPARE(readObject(projectPath("Keep")).value("recordTakes").toArray().size(), 1);
        project->userAddNewTake("run");
        db->userUnloadProject(project);
        QCOMPARE(readObject(projectPath("Keep")).value("recordTakes").toArray().size(), 2);
        QVERIFY(db->loadedProjects().isEmpty());
        QCOMPARE(db->unloadedProjectNames(), QStringList{"Keep"});
        disposeDeferred();
        QVERIFY(project.isNull());

        project = db->userGetProjectLoadIfNeeded("Keep");
        QCOMPARE(project->takes().size(), 2);
        project->userAddNewTake("jump");
        lines();
        db->userDeleteProject(project);
        QVERIFY(!QFile::exists(projectPath("Keep")));
        QVERIFY(db->allProjectNames().isEmpty());
        QVERIFY(db->loadedProjects().isEmpty());
        QCOMPARE(lines(), QStringList("info [database] [project:Keep] Deleted"));
        disposeDeferred();
        QVERIFY(project.isNull());
        db.reset();
        QVERIFY(!QFile::exists(projectPath("Keep")));
    }

    // Projects reloaded at start keep their captures as saved; one the operator loads later is marked by
    // the last clearing, and a new clearing marks the loaded ones at once and reaches the settings at exit.
    void lastClearingMarksCapturesDeleted() {
        QVERIFY(writeObject(projectPath("AtStart"), projectWithTake("AtStart", "2026_01_05_10_00_00_000")));
        QVERIFY(writeObject(projectPath("Later"), projectWithTake("Later", "2026_01_05_10_00_00_000")));
        QVERIFY(writeObject(projectPath("After"), projectWithTake("After", "2026_01_06_09_00_01_000")));
        QVERIFY(writeObject(configPath(), QJsonObject{{"loadedProjects", QJsonArray{"AtStart"}},
                                                      {"lastDiskClear", "Tue Jan 6 09:00:00 2026"}}));
        auto db = open();
        QCOMPARE(db->lastDiskClear(), QDateTime(QDate(2026, 1, 6), QTime(9, 0)));
        RecordCapture* atStart = db->loadedProjects().at(0)->allCaptures().at(0);
        QVERIFY(!atStart->deleted());
        db->userLoadProject("Later");
        db->userLoadProject("After");
        QVERIFY(db->loadedProjects().at(1)->allCaptures().at(0)->deleted());
        QVERIFY(!db->loadedProjects().at(2)->allCaptures().at(0)->deleted());

        QSignalSpy deleted(atStart, &RecordCapture::deletedChanged);
        const QDateTime before = QDateTime::currentDateTime();
        db->markAllTakesAsDeleted();
        QCOMPARE(deleted.count(), 1);
        QVERIFY(db->lastDiskClear() >= before);
        for (const RecordProject* project : db->loadedProjects()) {
            QVERIFY(project->allCaptures().at(0)->deleted());
        }
        db.reset();
        const QString cleared = readObject(configPath()).value("lastDiskClear").toString();
        QVERIFY(qAbs(QDateTime::fromString(cleared, Qt::TextDate).secsTo(before)) <= 1);
        QCOMPARE(readObject(projectPath("AtStart"))
                     .value("recordTakes")
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("recordCapture")
                     .toObject()
                     .value("deleted")
                     .toBool(),
                 true);
    }

    // A connected server that deletes the takes of its disks clears the database too; one without disks, or
    // one that is down and so deletes nothing, leaves the captures as they are.
    void serverDeletingAllTakesMarksThemDeleted() {
        auto db = open();
        QVERIFY(db->userAddNewProject("P"));
        RecordCapture* capture = db->loadedProjects().at(0)->userAddNewTake("walk");
        auto server = model_->makeServer();
        server->status()->setServerRunState(vela::ServerStatus::SystemUp);
        server->userDeleteAllCamerasTakes(db.get());
        QVERIFY(!capture->deleted());
        QVERIFY(!db->lastDiskClear().isValid());

        server->storageDeviceList()->addStorageDevice(new vela::StorageDevice(
            context(), server->storageDeviceList(), "disk", "/data", "ext4", "LumoraProData"));
        server->status()->setServerRunState(vela::ServerStatus::SystemDown);
        server->userDeleteAllCamerasTakes(db.get());
        QVERIFY(!capture->deleted());
        QVERIFY(!db->lastDiskClear().isValid());

        server->status()->setServerRunState(vela::ServerStatus::SystemUp);
        server->userDeleteAllCamerasTakes(db.get());
        QVERIFY(capture->deleted());
        QVERIFY(db->lastDiskClear().isValid());
    }

    // A file without arrays is an empty project; a file whose "projectName" differs stays tied to its own
    // file: listed, saved and deleted as that file.
    void projectsAreTiedToTheirFiles() {
        QVERIFY(writeObject(projectPath("bare"), QJsonObject{{"projectName", "bare"}}));
        QVERIFY(writeObject(projectPath("mine"), projectWithTake("other", "2026_01_05_10_00_00_000")));
        auto db = open();
        RecordProject* bare = db->userGetProjectLoadIfNeeded("bare");
        QVERIFY(bare->takes().isEmpty() && bare->allCaptures().isEmpty());

        lines();
        db->userLoadProject("mine");
        RecordProject* mine = db->loadedProjects().at(1);
        QCOMPARE(mine->name(), QStringLiteral("mine"));
        QCOMPARE(mine->takes().size(), 1);
        QCOMPARE(lines(), QStringList("warning [database] Project file " + projectPath("mine") +
                                      " names the project \"other\"; it is loaded as mine"));
        QVERIFY(db->unloadedProjectNames().isEmpty());
        mine->saveRequest();
        QCOMPARE(readObject(projectPath("mine")).value("projectName").toString(), QStringLiteral("mine"));
        QVERIFY(!QFile::exists(projectPath("other")));
        db->userDeleteProject(mine);
        QVERIFY(!QFile::exists(projectPath("mine")));
        QCOMPARE(db->allProjectNames(), QStringList{"bare"});
    }

    // The files are read and written back unchanged: keys, sections, time stamps and text dates.
    void filesRoundTripAgainstFixtures() {
        const QByteArray project = readAll(QFINDTESTDATA("data/database/Roundtrip.json"));
        const QByteArray config = readAll(QFINDTESTDATA("data/database/databaseConfig.json"));
        QVERIFY(!project.isEmpty() && !config.isEmpty());
        QVERIFY(writeFile(projectPath("Roundtrip"), project));
        QVERIFY(writeFile(configPath(), config));

        auto db = open();
        QCOMPARE(db->exportPath(), QStringLiteral("/exports/studio"));
        QCOMPARE(db->lastDiskClear(), QDateTime(QDate(2026, 1, 6), QTime(9, 0)));
        QCOMPARE(db->loadedProjects().size(), 1);
        const RecordProject* read = db->loadedProjects().at(0);
        QCOMPARE(read->takes().size(), 2);
        vela::RecordTake* walk = read->takes().at(0);
        QCOMPARE(walk->background(), read->backgrounds().at(0));
        QCOMPARE(walk->calibration(), read->calibrations().at(0));
        QCOMPARE(walk->exportAbsolutePath(), QStringLiteral("/exports/studio/Roundtrip/walk_take1"));
        QCOMPARE(walk->capture()->numCameras(), 2);
        QCOMPARE(walk->notes()->lastEditTime(), QDateTime(QDate(2026, 1, 5), QTime(11, 15, 42)));
        QVERIFY(!read->takes().at(1)->notes()->lastEditTime().isValid());
        QVERIFY(read->calibrations().at(0)->deleted());
        QVERIFY(!walk->capture()->deleted()); // before the clearing, but reloaded at start
        db.reset();

        QCOMPARE(readAll(projectPath("Roundtrip")), project);
        QCOMPARE(readAll(configPath()), config);
    }
};

LUMORA_QTEST_MAIN(RecordDatabaseTest)
#include "RecordDatabaseTest.moc"

// Qt Quick tests of the Project tab's views over a record database read from real project files: one loaded
// project with calibration, background and take captures (exported, deleted, recorded as raw and as h264)
// and one project file not loaded. The views come from the client's resource bundle.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "files/ClientFiles.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

class ProjectViewsSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        vela::registerQmlTypes();
        vela::registerMetaTypes();
        qputenv("LUMORAPRO_MANUAL_START", "1");
        writeDatabase();
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("lumoraBackEnd"), backEnd_.get());
        engine->rootContext()->setContextProperty(QStringLiteral("testOutputDir"),
                                                  vela::test::testOutputDir());
    }
    void cleanupTestCase() { backEnd_.reset(); }

private:
    // The project files and the database settings that load "studio" at start, written before the back end
    // reads them.
    void writeDatabase() {
        const QString databaseDir = vela::appDataFilePath(QStringLiteral("recordDatabase"));
        if (!QDir().mkpath(databaseDir) ||
            !QFile::copy(QStringLiteral(LUMORA_PROJECT_DATA "/studio.json"), databaseDir + "/studio.json")) {
            qFatal("cannot write the project files into %s", qPrintable(databaseDir));
        }
        QFile archive(databaseDir + "/archive.json");
        QFile config(vela::appDataFilePath(QStringLiteral("databaseConfig.json")));
        if (!archive.open(QIODevice::WriteOnly) || !config.open(QIODevice::WriteOnly)) {
            qFatal("cannot write the database settings");
        }
        archive.write(R"({"projectName": "archive"})");
        config.write(QStringLiteral(R"({"exportLocation": "%1", "loadedProjects": ["studio"]})")
                         .arg(environment_.root() + "/exports")
                         .toUtf8());
    }

    vela::test::TemporaryEnvironment environment_; // before the application object reads the environment
    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(client_project_views, ProjectViewsSetup)

#include "ProjectViewsQmlMain.moc"

// Qt Quick tests of the Project tab's views over a record database read from real project files: one loaded
// project with calibration, background and take captures (exported, deleted, recorded as raw and as h264)
// and one project file not loaded. The views come from the client's resource bundle.

#include "files/ClientFiles.h"
#include "takes/RecordProject.h"

#include "QmlTestSetup.h"

#include <QDir>
#include <QFile>
#include <QtQuickTest>

#include <memory>

// Published as `projectRecording`: marks a project as being recorded into, as the recording manager does
// for the project of the capture it records, without cameras.
class ProjectRecording : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE void setRecording(QObject* project, bool recording) {
        if (auto* recordProject = qobject_cast<vela::RecordProject*>(project)) {
            recordProject->setRecording(recording);
        }
    }
};

class ProjectViewsSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        writeDatabase();
        setup_.startBackEnd();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        setup_.publish(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("projectRecording"), &recording_);
    }
    void cleanupTestCase() { setup_.endBackEnd(); }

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
                         .arg(setup_.environment().root() + "/exports")
                         .toUtf8());
    }

    vela::test::QmlTestSetup setup_;
    ProjectRecording recording_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(client_project_views, ProjectViewsSetup)

#include "ProjectViewsQmlMain.moc"

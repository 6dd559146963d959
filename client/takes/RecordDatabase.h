#pragma once
// The client's store of projects: one JSON file per project in the folder "recordDatabase" of the data
// folder, and its own settings in "databaseConfig.json" there (the export location, the projects loaded at
// the last exit, when all captures were last marked deleted). It loads, unloads, creates, deletes and saves
// projects, lists the project files, and marks every capture deleted once the servers' storage is cleared.
//
// Lives on the GUI thread; its parent is the back end. It owns its loaded projects (children) and the root
// export path every project's path hangs below. Settings are read at construction and written, with every
// loaded project, at destruction.

#include "devices/ITakeRecords.h"
#include "log/LogLevel.h"
#include "settings/ApplicationContext.h"
#include "takes/ExportPath.h"
#include "takes/RecordProject.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace vela {

class RecordDatabase : public ITakeRecords {
    Q_OBJECT
    Q_PROPERTY(
        QList<vela::RecordProject*> loadedProjects READ loadedProjects NOTIFY loadedRecordProjectsChanged)
    Q_PROPERTY(
        QStringList unloadedProjectNames READ unloadedProjectNames NOTIFY unloadedRecordProjectsChanged)
    Q_PROPERTY(QStringList allProjectNames READ allProjectNames NOTIFY projectFilesChanged)
    Q_PROPERTY(QString exportPath READ exportPath WRITE setExportPath NOTIFY exportPathChanged)

public:
    // `context` is copied; what it points to outlives the database.
    explicit RecordDatabase(const ApplicationContext& context, QObject* parent = nullptr);
    ~RecordDatabase() override;

    QList<RecordProject*> loadedProjects() const { return loadedProjects_; }
    // Project file names without folder and extension, most recently modified first.
    QStringList allProjectNames() const;
    QStringList unloadedProjectNames() const;
    QString exportPath() const { return rootExportPath_.absolutePath(); }
    void setExportPath(const QString& path);
    const RootExportPath& rootExportPath() const { return rootExportPath_; }
    QDateTime lastDiskClear() const { return lastDiskClear_; }
    QDir databaseDir() const { return databaseDir_; }

    // False when the name is no plain file name (logged) or a project file or loaded project has it already,
    // letter case aside. A new project's file is written at once.
    Q_INVOKABLE bool userAddNewProject(QString projectName);
    // Loads the named project unless it is loaded already.
    Q_INVOKABLE void userLoadProject(QString projectFilename);
    // The loaded project of that name, else the project loaded from its file, else none.
    Q_INVOKABLE vela::RecordProject* userGetProjectLoadIfNeeded(QString projectName);
    Q_INVOKABLE void userUnloadProject(vela::RecordProject* project);
    // Unloads without saving and removes the project file; recordings and exports stay.
    Q_INVOKABLE void userDeleteProject(vela::RecordProject* project);
    // Marks every capture of the loaded projects deleted now, and those of other projects when next loaded.
    Q_INVOKABLE void markAllTakesAsDeleted() override;

    // The project of the file of `name`, added to the loaded projects, or none (logged). The project is
    // named after its file whatever the file's "projectName" says, so it is saved back to the same file.
    RecordProject* loadProjectFile(const QString& name);
    QString projectFilePath(const QString& name) const;
    void addLoadedProject(RecordProject* project);
    bool isProjectLoaded(const QString& name) const;
    // Saves first when `save`; the project is disposed of on a later turn of the event loop.
    void unloadProject(RecordProject* project, bool save);
    // True (with an error line naming `action`) when `project` is being recorded into.
    bool refusedWhileRecording(const RecordProject* project, const char* action) const;
    void scanProjectFiles();
    void loadConfig();
    void saveConfig() const;

    // Why `name` cannot name a project file in the database folder, or nothing when it can.
    static std::optional<QString> projectNameRefusal(const QString& name);

    // "[database] {message}" at `level` in the application log.
    void log(LogLevel level, const std::string& message) const;

public slots:
    void saveProjectToFile(vela::RecordProject* project);

signals:
    void projectFilesChanged();
    void loadedRecordProjectsChanged();
    void unloadedRecordProjectsChanged();
    void exportPathChanged();

private:
    QString configFilePath() const;

    ApplicationContext context_;
    QDir databaseDir_;
    QList<RecordProject*> loadedProjects_; // children
    QStringList projectFiles_;
    RootExportPath rootExportPath_;
    QDateTime lastDiskClear_;
};

} // namespace vela

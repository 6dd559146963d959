/*
 * Keeps the shared project choice in step with the database. Each change of the loaded list is
 * compared with the list last seen to find a newly loaded project.
 */
#include "takes/ProjectChoice.h"

#include "takes/RecordDatabase.h"

namespace vela {

ProjectChoice::ProjectChoice(RecordDatabase* database, QObject* parent)
    : QObject(parent), database_(database) {
    connect(database_, &RecordDatabase::loadedRecordProjectsChanged, this,
            &ProjectChoice::followLoadedProjects);
    // The projects restored at start are loaded already: the last of them is the choice.
    followLoadedProjects();
}

void ProjectChoice::setProject(RecordProject* project) {
    if (project != nullptr && database_->loadedProjects().contains(project)) {
        choose(project);
    }
}

void ProjectChoice::followLoadedProjects() {
    const QList<RecordProject*> loaded = database_->loadedProjects();
    RecordProject* newest = nullptr;
    for (RecordProject* project : loaded) {
        // The last unseen project in list order wins, so of two loaded at once the later one is
        // chosen.
        if (!known_.contains(project)) {
            newest = project;
        }
    }
    known_.clear();
    for (RecordProject* project : loaded) {
        known_.append(project);
    }
    if (newest != nullptr) {
        choose(newest);
    } else if (project_.isNull() || !loaded.contains(project_.data())) {
        choose(loaded.isEmpty() ? nullptr : loaded.last());
    }
}

void ProjectChoice::choose(RecordProject* project) {
    // No signal is sent when the choice is unchanged.
    if (project_.data() == project) {
        return;
    }
    project_ = project;
    emit projectChanged();
}

} // namespace vela

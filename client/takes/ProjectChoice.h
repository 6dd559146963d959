#pragma once
// The project the operator works in: the one the Recording tab records into and the Playback tab lists,
// and the one the Project tab marks. One state for every tab, so that a project loaded at start or on the
// Project tab is the one the next take goes into, without a second choice elsewhere.
//
// The rule: a project that is loaded (at start, on the Project tab, or by choosing it on the Recording tab)
// becomes the choice; so does a loaded project the operator picks; when the chosen project is unloaded or
// deleted, the most recently loaded one left takes its place, or none when none is left.
//
// Lives on the GUI thread; borrows the database, which outlives it (both are children of the back end).

#include "takes/RecordProject.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace vela {

class RecordDatabase;

class ProjectChoice : public QObject {
    Q_OBJECT
    Q_PROPERTY(vela::RecordProject* project READ project WRITE setProject NOTIFY projectChanged)

public:
    explicit ProjectChoice(RecordDatabase* database, QObject* parent = nullptr);

    RecordProject* project() const { return project_; }
    // A project that is not loaded is no choice: it leaves the choice as it is.
    void setProject(RecordProject* project);

signals:
    void projectChanged();

private:
    void followLoadedProjects();
    void choose(RecordProject* project);

    RecordDatabase* database_;
    QPointer<RecordProject> project_;
    // The loaded projects as last seen, to tell a newly loaded one from those already there.
    QList<QPointer<RecordProject>> known_;
};

} // namespace vela

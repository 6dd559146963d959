#pragma once
// Something the operator can export: a capture or a take. The export manager queues items; each server's
// export relay asks the item for the jobs of its own server, and the item is told once every server has
// finished.

#include "tessel/Records.h"

#include <QObject>
#include <QString>

#include <vector>

namespace vela {

class Server;

class Exportable : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)

public:
    using QObject::QObject;

    // Called once when every server has finished this item (never after a cancelled export): records where
    // the item went and starts the post-export script when `postExportScript` is not empty.
    virtual void exportFinished(QString postExportScript) = 0;
    // The jobs `server` has to carry out for this item; empty when the item refuses to be exported (the
    // reason is in the application log). `server` is borrowed for the call.
    virtual std::vector<tessel::ExportJob> exportJobsForServer(vela::Server* server) = 0;
    // The folder the item is exported into.
    virtual QString exportAbsolutePath() = 0;
    virtual QString displayName() const = 0;

signals:
    void displayNameChanged();
};

} // namespace vela

#pragma once
// A capture server's export relay: the object through which the export manager drives that server. It is a
// child of its server and lives on the GUI thread; requests leave as queued signals to the server's request
// client, and the answers come back to the relay's slots. While an export runs, the relay polls the server's
// progress every 500 ms and shows it in its status.

#include "servers/ExportPartOutcome.h"

#include "tessel/Records.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace vela {

class Exportable;
class Server;

// One server's progress through the current export, shown by the export queue view.
class ServerExportStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(int numJobsLeft READ numJobsLeft NOTIFY numJobsLeftChanged)
    Q_PROPERTY(int numJobsTotal READ numJobsTotal NOTIFY numJobsTotalChanged)
    Q_PROPERTY(
        int currentJobFramesCompleted READ currentJobFramesCompleted NOTIFY currentJobFramesCompletedChanged)
    Q_PROPERTY(int currentJobFramesTotal READ currentJobFramesTotal NOTIFY currentJobFramesTotalChanged)
    Q_PROPERTY(bool exportActive READ exportActive NOTIFY numJobsLeftChanged)

public:
    using QObject::QObject;

    int numJobsLeft() const { return numJobsLeft_; }
    int numJobsTotal() const { return numJobsTotal_; }
    int currentJobFramesCompleted() const { return currentJobFramesCompleted_; }
    int currentJobFramesTotal() const { return currentJobFramesTotal_; }
    bool exportActive() const { return numJobsLeft_ > 0; }
    QString exportName() const { return exportName_; }

    // A new export of `total` entries named `name`.
    void start(const QString& name, int total);
    void reset();
    void update(const tessel::ExportProgressInfo& progress);

signals:
    void numJobsLeftChanged();
    void numJobsTotalChanged();
    void currentJobFramesCompletedChanged();
    void currentJobFramesTotalChanged();

private:
    void setNumJobsLeft(int value);
    void setNumJobsTotal(int value);
    void setCurrentJobFramesCompleted(int value);
    void setCurrentJobFramesTotal(int value);

    int32_t numJobsLeft_ = 0;
    int32_t numJobsTotal_ = 0;
    int32_t currentJobFramesCompleted_ = 0;
    int32_t currentJobFramesTotal_ = 0;
    QString exportName_;
};

class ExportServer : public QObject {
    Q_OBJECT
    Q_PROPERTY(vela::ServerExportStatus* exportStatus READ exportStatus CONSTANT)

public:
    // `server` becomes the parent; its request client must exist already.
    explicit ExportServer(Server* server);

    ServerExportStatus* exportStatus() const { return status_; }

    // Sends the item's jobs for this server with `format` set in each, and answers true; a server that is not
    // connected is named in an error line, sent nothing, and answers false. `item` is borrowed for the call.
    bool startExport(Exportable* item, ExportFormat format);
    void cancelExport();
    // True while this server's part of an export is awaited.
    bool exporting() const { return exporting_; }
    // What the last export (current or finished) came to here: frames the recordings did not have, and
    // whether (and why) it failed.
    const ExportPartOutcome& partOutcome() const { return outcome_; }
    // Gives up this server's part of the current export as failed (logged with `why`) and reports it
    // finished; nothing when no part is awaited.
    void abandonExport(const char* why);
    // Asks the server to delete `paths`, the recording folders the capture named `captureName` has on it;
    // true when every folder was asked for, false (with an error line) when the server is not connected or a
    // path was left out.
    bool deleteCaptureDirectories(const QString& captureName, const QStringList& paths);
    // Asks the server to empty the folders, in order, a few per request. A path too long for the request is
    // named in an error line and left out (cut short, it could name another folder); false then. No
    // connection test.
    bool deleteDirectories(const QStringList& paths);

public slots:
    void exportCapturesReplyRecv(std::vector<tessel::ExportError> exportErrors);
    void exportCancelReplyRecv(bool success);
    void exportProgressReplyRecv(tessel::ExportProgressInfo progressInfo,
                                 std::vector<tessel::ExportError> exportErrors);
    void deleteDirectoriesReplyRecv(std::vector<tessel::DeletePathResponseInfo> responses);

signals:
    void exportCapturesRequestSend(std::vector<tessel::ExportJob> jobs);
    void exportCancelRequestSend();
    void exportProgressRequestSend();
    // This server has finished its part of the current export (currentExportFailed() says how); `ip` is
    // the server's address text.
    void currentExportCompleted(QString ip);
    void deleteDirectoriesRequestSend(std::vector<tessel::DeletePathRequestInfo> requests);

private:
    void pollProgressLater();
    void logJobErrors(const std::vector<tessel::ExportError>& exportErrors, const char* label);
    // The run state changed: a server lost during its part can answer no progress, and the part fails.
    void serverRunStateChanged();
    void finishCurrent();

    Server* server_;
    ServerExportStatus* status_; // child
    bool exporting_ = false;
    ExportPartOutcome outcome_;
    // The current part was given up: its late answers are ignored until the next export starts.
    bool abandoned_ = false;
};

} // namespace vela

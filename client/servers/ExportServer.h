#pragma once
// A capture server's export relay: the object through which the export manager drives that server. It is a
// child of its server and lives on the GUI thread; requests leave as queued signals to the server's request
// client, and the answers come back to the relay's slots.

#include "tessel/Records.h"

#include <QObject>
#include <QStringList>

#include <vector>

namespace vela {

class Exportable;
class RecordCapture;
class Server;

class ExportServer : public QObject {
    Q_OBJECT
public:
    // `server` becomes the parent; its request client must exist already.
    explicit ExportServer(Server* server);

    // Sends the item's jobs for this server with `format` set in each, and answers true; a server that is not
    // connected is named in an error line, sent nothing, and answers false. `item` is borrowed for the call.
    bool startExport(Exportable* item, ExportFormat format);
    void cancelExport();
    // Asks the server to delete the recording folders the capture has on it; true when the request left,
    // false (with an error line, nothing sent) when the server is not connected. `capture` is borrowed for
    // the call.
    bool deleteDirectoriesOfCapture(RecordCapture* capture);
    // Asks the server to empty the folders, one request entry per path, in order. No connection test.
    void deleteDirectories(const QStringList& paths);

public slots:
    void deleteDirectoriesReplyRecv(std::vector<tessel::DeletePathResponseInfo> responses);

signals:
    void exportCapturesRequestSend(std::vector<tessel::ExportJob> jobs);
    void exportCancelRequestSend();
    // This server has finished its part of the current export; `ip` is the server's address text.
    void currentExportCompleted(QString ip);
    void deleteDirectoriesRequestSend(std::vector<tessel::DeletePathRequestInfo> requests);

private:
    Server* server_;
};

} // namespace vela

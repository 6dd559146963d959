#pragma once
// Entries that wait for their frames (no success, a folder: the camera's recording ended without its end
// being reported, e.g. its server was lost): the server keeps what it saved, and rebuilds a killed
// recording's description from its journal the first time it is asked. So whenever the server holding such
// an entry is up (connected after the client started, back after a loss, or up already when the entry is
// seen) it is asked for that recording, and the entry is filled in with the saved counts; the capture then
// has its project saved. This follows the stored entries, not the client run that recorded them: every
// capture of every project the record database has loaded is watched, as is every capture the recording
// manager ends incomplete.
//
// GUI thread. Each request goes out on its server's request thread, bounded by that thread's reply
// time-out; an entry still waiting is asked for again when its server is next connected (its request lost
// with the connection) or next up (its recording not found).

#include "log/LogLevel.h"
#include "settings/ApplicationContext.h"

#include "tessel/Records.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <fmt/format.h>

#include <vector>

namespace vela {

class RecordCapture;
class RecordDatabase;
class Server;
class ServerList;

class TakeRecovery : public QObject {
    Q_OBJECT

public:
    // `serverList` is borrowed and outlives this object.
    TakeRecovery(const ApplicationContext& context, ServerList* serverList, QObject* parent = nullptr);
    ~TakeRecovery() override;

    // Keeps `capture` (owned by its project) until none of its entries awaits recovery, asking at once the
    // servers that are up (for a capture watched already, about the entries not asked for yet). A capture
    // with nothing to recover is left alone.
    void watch(RecordCapture* capture);
    // The captures of every project `database` has loaded, now and at each later load. The database is
    // borrowed; the watch ends with it.
    void watch(RecordDatabase* database);

private:
    void watchServers();
    // Asks `server` for each recording of `captures` it holds that was not asked for on this connection
    // yet; askAll for those of every watched capture.
    void ask(Server* server, const std::vector<QPointer<RecordCapture>>& captures);
    void askAll(Server* server);
    // Forgets the captures deleted or no longer waiting for anything.
    void dropFinished();
    void received(Server* server, const QString& directory, bool found,
                  const tessel::RecordingMetadata& metadata);
    void writeLog(LogLevel level, const QString& message);

    template <typename... Args> void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
        writeLog(level, QString::fromStdString(fmt::format(format, std::forward<Args>(args)...)));
    }

    ApplicationContext context_;
    ServerList* serverList_;
    // Owned by their projects; dropped once complete or gone.
    std::vector<QPointer<RecordCapture>> captures_;
    // Owned by the server list; each connected to once.
    std::vector<QPointer<Server>> servers_;
    // Per server, the folders asked for on its present connection: each once a connection, so the refresh
    // of a server's camera list (which passes through the up state again) sends nothing new.
    QHash<const Server*, QSet<QString>> asked_;
    // "address:port folder" of recordings a server said it does not hold, so each is logged once.
    QSet<QString> reportedMissing_;
};

} // namespace vela

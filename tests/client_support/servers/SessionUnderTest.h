#pragma once
// One server session as the server list makes one, with settings and a log list of its own: it records the
// run states the session passes through (with the time each was entered) and reads its log back. A fake
// SSH connection can take the real one's place, so a test sees every command and answers it itself: no
// test runs a command on a machine through it.

#include "servers/Server.h"
#include "servers/ServerStatus.h"

#include "log/LogMessageList.h"
#include "settings/AppSettings.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vela::test {

class SessionUnderTest : public QObject {
    Q_OBJECT
public:
    struct StateChange {
        ServerStatus::ServerState state;
        qint64 atMs; // since construction
    };
    struct SshCall {
        QString kind; // "login", "command"
        QString text; // the host for a login, the command text for a command
        QString input;
        qint64 atMs;
    };

    enum class Ssh { Real, Fake };
    // Fake SSH: the session's SSH requests reach the fake, whose calls are recorded in sshCalls; answer them
    // through the session's SSH reply slots. Made before control returns to the event loop, so even the
    // session's first attempt reaches the fake.
    SessionUnderTest(const QString& address, int port, const QString& user = {}, const QString& password = {},
                     Ssh ssh = Ssh::Real);
    ~SessionUnderTest() override;

    Server& server() { return *server_; }
    ServerStatus::ServerState state() const { return server_->status()->serverRunState(); }
    // Sends no request to the request client any more: replies are then the test's own.
    void detachRequestClient();
    // Ends the session (a connected one disconnects first), as the server list removes a server.
    void destroy() { server_.reset(); }

    bool waitForState(ServerStatus::ServerState state, int timeoutMs);
    // The entered states since construction, in order.
    std::vector<StateChange> states;
    std::vector<SshCall> sshCalls;
    qint64 elapsedMs() const { return clock_.elapsed(); }

    // The messages of the session's log lines, without the "[server a:p] " prefix, as "level message".
    QStringList logLines() const;
    int countInLog(const QString& text) const;
    bool waitForLog(const QString& text, int count, int timeoutMs);
    // When the count-th line (1-based) holding text was written, in ms since construction; -1 when none.
    qint64 logTime(const QString& text, int count) const;

private:
    AppSettings settings_;
    LogMessageList log_;
    QElapsedTimer clock_;
    std::vector<std::pair<QString, qint64>> logTimes_;
    std::unique_ptr<Server> server_;
};

} // namespace vela::test

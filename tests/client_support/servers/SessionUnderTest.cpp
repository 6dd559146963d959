/*
 * Builds one Server session with its own settings and log, and times each log entry and run-state
 * change against one clock started first. With Ssh::Fake, the session's three SSH request signals
 * lose all their receivers and are recorded into sshCalls instead. Log reads strip the "[server
 * ...] " prefix, and the waits poll through QTest::qWaitFor so events keep being processed.
 */
#include "SessionUnderTest.h"

#include "RemoteServerClient.h"

#include <QtTest>

namespace vela::test {

SessionUnderTest::SessionUnderTest(const QString& address, int port, const QString& user,
                                   const QString& password, Ssh ssh) {
    // Started before any connection, so every atMs counts from construction.
    clock_.start();
    connect(&log_, &LogMessageList::postItemAppended, this, [this] {
        // The entry just appended is read as the list's last item.
        const LogMessage& entry = log_.at(log_.count() - 1);
        logTimes_.emplace_back(entry.message(), clock_.elapsed());
    });
    server_ = std::make_unique<Server>(ApplicationContext{&settings_, &log_}, QHostAddress(address), port,
                                       user, password);
    connect(server_->status(), &ServerStatus::runStateChanged, this, [this] {
        states.push_back({server_->status()->serverRunState(), clock_.elapsed()});
    });
    if (ssh == Ssh::Fake) {
        Server* session = server_.get();
        // Dropping every receiver first means only the recorders below see these requests.
        disconnect(session, &Server::connectAndLoginSSHSend, nullptr, nullptr);
        disconnect(session, &Server::executeCommandSSHSend, nullptr, nullptr);
        disconnect(session, &Server::executeCommandWithInputSSHSend, nullptr, nullptr);
        connect(session, &Server::connectAndLoginSSHSend, this, [this](const QString& host) {
            sshCalls.push_back({"login", host, {}, clock_.elapsed()});
        });
        connect(session, &Server::executeCommandSSHSend, this, [this](const QString& command) {
            sshCalls.push_back({"command", command, {}, clock_.elapsed()});
        });
        connect(session, &Server::executeCommandWithInputSSHSend, this,
                [this](const QString& command, const QString& input) {
                    sshCalls.push_back({"command", command, input, clock_.elapsed()});
                });
    }
}

SessionUnderTest::~SessionUnderTest() {
    // Ended in the body, while members and connections are still alive, so whatever the session
    // emits while ending still reaches the recorders.
    server_.reset();
}

void SessionUnderTest::detachRequestClient() {
    // Cuts every connection from the session to its request client object.
    disconnect(server_.get(), nullptr, server_->client(), nullptr);
}

bool SessionUnderTest::waitForState(ServerStatus::ServerState state, int timeoutMs) {
    return QTest::qWaitFor([&] { return this->state() == state; }, timeoutMs);
}

QStringList SessionUnderTest::logLines() const {
    QStringList lines;
    for (const LogMessage& entry : log_.items()) {
        QString message = entry.message();
        if (message.startsWith(QLatin1String("[server "))) {
            message = message.mid(message.indexOf(QLatin1String("] ")) + 2);
        }
        lines << logLevelName(entry.level()) + QLatin1Char(' ') + message;
    }
    return lines;
}

int SessionUnderTest::countInLog(const QString& text) const {
    return static_cast<int>(logLines().filter(text).size());
}

bool SessionUnderTest::waitForLog(const QString& text, int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return countInLog(text) >= count; }, timeoutMs);
}

qint64 SessionUnderTest::logTime(const QString& text, int count) const {
    int seen = 0;
    for (const auto& [message, atMs] : logTimes_) {
        // seen grows only on matching lines, so count is 1-based; a count of 0 or below never
        // matches and yields -1.
        if (message.contains(text) && ++seen == count) {
            return atMs;
        }
    }
    return -1;
}

} // namespace vela::test

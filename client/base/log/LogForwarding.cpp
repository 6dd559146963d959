#include "log/LogForwarding.h"

#include "log/LogMessage.h"
#include "log/LogMessageList.h"

#include <QMetaObject>
#include <QString>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vela {

namespace {

// Guards the receiving list: a line posted under it never reaches a list that is being destroyed.
std::mutex receiverMutex;
LogMessageList* receiver = nullptr;
QtMessageHandler previousQtHandler = nullptr;

void post(LogLevel level, QString text) {
    const std::lock_guard lock(receiverMutex);
    if (receiver == nullptr) {
        return;
    }
    // Queued even on the list's own thread: a line written while the list is announcing a change would
    // otherwise change it again in the middle.
    LogMessageList* list = receiver;
    QMetaObject::invokeMethod(
        list, [list, entry = LogMessage(level, text)] { list->addLog(entry); }, Qt::QueuedConnection);
}

bool isClientCategory(const char* category) {
    return category != nullptr && std::strncmp(category, "lumora.", 7) == 0;
}

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // The list's own mirror of each entry is written in the default category, so it never comes back here.
    const LogLevel level = logLevelOfQtMessage(type);
    if (level != LogLevel::Debug && isClientCategory(context.category)) {
        post(level, text);
    }
    if (previousQtHandler != nullptr) {
        previousQtHandler(type, context, text);
    }
}

// The process logger's own locking serialises the calls; post takes the receiver's lock.
class ListSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        LogLevel level = LogLevel::Debug;
        switch (msg.level) {
        case spdlog::level::info:
            level = LogLevel::Info;
            break;
        case spdlog::level::warn:
            level = LogLevel::Warning;
            break;
        case spdlog::level::err:
            level = LogLevel::Error;
            break;
        case spdlog::level::critical:
            level = LogLevel::Fatal;
            break;
        default:
            return;
        }
        post(level, QString::fromUtf8(msg.payload.data(), static_cast<int>(msg.payload.size())));
    }
    void flush_() override {}
};

void installOnce() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        previousQtHandler = qInstallMessageHandler(handleQtMessage);
        // A new default logger with the old one's sinks and level plus the list's: replacing it is safe while
        // other threads log, changing its sink list would not be.
        const std::shared_ptr<spdlog::logger> current = spdlog::default_logger();
        std::vector<spdlog::sink_ptr> sinks = current->sinks();
        sinks.push_back(std::make_shared<ListSink>());
        auto logger = std::make_shared<spdlog::logger>(current->name(), sinks.begin(), sinks.end());
        logger->set_level(current->level());
        logger->flush_on(current->flush_level());
        spdlog::set_default_logger(std::move(logger));
    });
}

} // namespace

LogLevel logLevelOfQtMessage(QtMsgType type) {
    switch (type) {
    case QtInfoMsg:
        return LogLevel::Info;
    case QtWarningMsg:
        return LogLevel::Warning;
    case QtCriticalMsg:
        return LogLevel::Error;
    case QtFatalMsg:
        return LogLevel::Fatal;
    case QtDebugMsg:
        break;
    }
    return LogLevel::Debug;
}

void forwardLogTo(LogMessageList& list) {
    installOnce();
    const std::lock_guard lock(receiverMutex);
    receiver = &list;
}

void stopForwardingLogTo(const LogMessageList& list) {
    const std::lock_guard lock(receiverMutex);
    if (receiver == &list) {
        receiver = nullptr;
    }
}

} // namespace vela

/*
 * Keeps the entries in a deque capped at kCapacity and emits paired before and after signals
 * around each insertion and removal, so an attached model can follow the rows. Each added entry is
 * also written to the open file and the debug output.
 */
#include "log/LogMessageList.h"

#include <QDebug>

namespace vela {

LogMessageList::LogMessageList(QObject* parent) : QObject(parent) {}

LogMessageList::~LogMessageList() = default;

bool LogMessageList::openLogFile(const std::filesystem::path& path) {
    if (file_.is_open()) {
        file_.close();
    }
    // Resets fail bits left by an earlier failed open or write, so the stream's state reflects
    // only this open.
    file_.clear();
    file_.open(path, std::ios::out | std::ios::app);
    return file_.is_open();
}

QVector<LogMessage> LogMessageList::items() const {
    return QVector<LogMessage>(entries_.begin(), entries_.end());
}

void LogMessageList::addLog(vela::LogLevel level, std::string message) {
    addLog(LogMessage(level, message));
}

void LogMessageList::addLog(vela::LogLevel level, QString message) {
    addLog(LogMessage(level, message));
}

void LogMessageList::addLog(vela::LogMessage logMessage) {
    // At 4096 entries the oldest (row 0) goes before the new one is appended, so the count never
    // exceeds kCapacity.
    while (entries_.size() >= static_cast<std::size_t>(kCapacity)) {
        emit preItemRemoved(0);
        entries_.pop_front();
        emit postItemRemoved();
    }
    emit preItemAppended();
    entries_.push_back(logMessage);
    emit postItemAppended();

    // The counts tally entries added since the last clear: trimming and removeLog leave them as
    // they are, and Fatal entries count in neither.
    if (logMessage.level() == LogLevel::Warning) {
        ++warningCount_;
        emit warningCountChanged();
    } else if (logMessage.level() == LogLevel::Error) {
        ++errorCount_;
        emit errorCountChanged();
    }

    // Entries made before a file is opened reach neither the file nor the debug output.
    if (file_.is_open()) {
        const std::string line = logMessage.toLine();
        // Flushed line by line: the lines just before a crash are the ones most wanted.
        file_ << line << std::endl;
        qDebug().noquote() << QString::fromStdString(line);
    }
}

void LogMessageList::removeLog(int index) {
    if (index < 0 || index >= count()) {
        return;
    }
    emit preItemRemoved(index);
    entries_.erase(entries_.begin() + index);
    emit postItemRemoved();
}

void LogMessageList::clearLog() {
    if (!entries_.empty()) {
        // One removal of rows 0 to count()-1, closed by postItemRemoved just like a single
        // removal.
        emit preAllItemsRemoved(count() - 1);
        entries_.clear();
        emit postItemRemoved();
    }
    errorCount_ = 0;
    warningCount_ = 0;
    emit warningCountChanged();
    emit errorCountChanged();
}

} // namespace vela

#pragma once
// The client's application log: the newest 4096 entries in order of arrival, running counts of errors and
// warnings, and each entry mirrored as one line into this start's log file.
//
// Lives on the GUI thread and is not locked: other threads reach it only through queued connections to the
// addLog slots (vela::LogLevel and vela::LogMessage are registered meta-types for that).

#include "log/LogMessage.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

namespace vela {

class LogMessageList : public QObject {
    Q_OBJECT
    Q_PROPERTY(uint errorCount READ errorCount NOTIFY errorCountChanged)
    Q_PROPERTY(uint warningCount READ warningCount NOTIFY warningCountChanged)

public:
    static constexpr int kCapacity = 4096;

    explicit LogMessageList(QObject* parent = nullptr);
    ~LogMessageList() override;

    uint errorCount() const { return errorCount_; }
    uint warningCount() const { return warningCount_; }

    // Opens the file for appending, creating it when missing. On failure the list goes on without a file.
    bool openLogFile(const std::filesystem::path& path);
    bool isLogFileOpen() const { return file_.is_open(); }

    QVector<LogMessage> items() const;
    int count() const { return static_cast<int>(entries_.size()); }
    // Valid for 0 <= index < count(), until the list next changes.
    const LogMessage& at(int index) const { return entries_[static_cast<std::size_t>(index)]; }

signals:
    void preItemAppended();
    void postItemAppended();
    void preItemRemoved(int index);
    // Ends the removal of one entry and also the removal of all of them.
    void postItemRemoved();
    void preAllItemsRemoved(int lastItem);
    void errorCountChanged();
    void warningCountChanged();

public slots:
    void addLog(vela::LogLevel level, std::string message);
    void addLog(vela::LogLevel level, QString message);
    void addLog(vela::LogMessage logMessage);
    void removeLog(int index);
    void clearLog();

private:
    std::deque<LogMessage> entries_;
    uint errorCount_ = 0;
    uint warningCount_ = 0;
    std::ofstream file_;
};

} // namespace vela

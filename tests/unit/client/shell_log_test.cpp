// The application log list, its models, and the per-start log file in a temporary application data folder.

#include "TestEnvironment.h"
#include "log/LogFileSetup.h"
#include "log/LogForwarding.h"
#include "log/LogMessageLevelFilterProxyModel.h"
#include "log/LogMessageList.h"
#include "log/LogMessageListModel.h"
#include "shell_files_test_support.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <spdlog/spdlog.h>

using vela::LogLevel;
using vela::LogMessageList;

namespace {

// Every signal of a list, in order, with its argument where it has one.
class SignalRecorder : public QObject {
public:
    // Connects each of the list's seven signals to a lambda that appends one name, formatting the
    // index argument where the signal has one, so a test can compare the exact order and arguments
    // of what a single call emits. Only signals emitted after construction are recorded, which is
    // why tests build the recorder after filling the list. The recorder is the context object, so
    // the connections end when it is destroyed.
    explicit SignalRecorder(LogMessageList& list) {
        connect(&list, &LogMessageList::preItemAppended, this, [this] { names << "preItemAppended"; });
        connect(&list, &LogMessageList::postItemAppended, this, [this] { names << "postItemAppended"; });
        connect(&list, &LogMessageList::preItemRemoved, this,
                [this](int index) { names << QString("preItemRemoved(%1)").arg(index); });
        connect(&list, &LogMessageList::postItemRemoved, this, [this] { names << "postItemRemoved"; });
        connect(&list, &LogMessageList::preAllItemsRemoved, this,
                [this](int last) { names << QString("preAllItemsRemoved(%1)").arg(last); });
        connect(&list, &LogMessageList::errorCountChanged, this, [this] { names << "errorCountChanged"; });
        connect(&list, &LogMessageList::warningCountChanged, this,
                [this] { names << "warningCountChanged"; });
    }
    // Names in emission order; tests clear it between phases to check only the signals of the next
    // call.
    QStringList names;
};

// Sends entries from a thread of its own, the way the server worker threads reach the log.
class Sender : public QObject {
    Q_OBJECT
signals:
    // Each signal matches one addLog overload (QString text, std::string text, a whole
    // LogMessage), so that every overload can be driven through its own queued connection.
    void levelAndText(vela::LogLevel level, QString message);
    void levelAndStdText(vela::LogLevel level, std::string message);
    void entry(vela::LogMessage message);
};

// Messages in this category are expected to be forwarded to the log list, while the default
// category's qWarning is expected not to be.
Q_LOGGING_CATEGORY(lcTest, "lumora.test")

const QString kLogFolderTail = "/ZYT/LumoraPro/logs/vela";

// Writes the file, then sets its modification time back by the given number of hours from the file
// clock's current time, so the pruning test can give files a known order of age.
void touch(const std::filesystem::path& path, std::chrono::hours age) {
    vela::test::writeAll(QString::fromStdString(path.string()), "old");
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

} // namespace

// Runs against LogMessageList, its item model, the level filter proxy, the forwarding of other log
// channels and the log file setup.
class ShellLogTest : public QObject {
    Q_OBJECT

private slots:
    // Queued connections copy their arguments through the meta-type system, so these three
    // argument types are registered once before any test sends them across threads.
    void initTestCase() {
        qRegisterMetaType<vela::LogLevel>("vela::LogLevel");
        qRegisterMetaType<vela::LogMessage>("vela::LogMessage");
        qRegisterMetaType<std::string>("std::string");
    }

    // Fills the list to capacity with messages "0" upward, then adds one more: the oldest entry
    // must be removed before the new one is appended, keeping the count at kCapacity.
    void fullListDropsOldestFirst() {
        LogMessageList list;
        vela::LogMessageListModel model;
        model.setMessageList(&list);
        for (int i = 0; i < LogMessageList::kCapacity; ++i) {
            list.addLog(LogLevel::Info, QString::number(i));
        }
        SignalRecorder recorder(list);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

        // The list is full, so this one add both evicts and appends.
        list.addLog(LogLevel::Info, QString("4096"));

        QCOMPARE(recorder.names, (QStringList{"preItemRemoved(0)", "postItemRemoved", "preItemAppended",
                                              "postItemAppended"}));
        QCOMPARE(list.count(), LogMessageList::kCapacity);
        QCOMPARE(list.items().first().message(), QString("1"));
        QCOMPARE(list.items().last().message(), QString("4096"));
        QCOMPARE(model.rowCount(), LogMessageList::kCapacity);
        QCOMPARE(removed.size(), 1);
        // Argument 1 of rowsRemoved is the first removed row; row 0 is the oldest entry.
        QCOMPARE(removed.first().at(1).toInt(), 0);
        QCOMPARE(inserted.size(), 1);
        // The removal happened first, so the new row is inserted at kCapacity - 1, the last row of
        // a list that is again full.
        QCOMPARE(inserted.first().at(1).toInt(), LogMessageList::kCapacity - 1);
    }

    // Level numbers follow the row names (0 fatal to 4 debug). Only error raises errorCount and
    // only warning raises warningCount; fatal counts as neither and emits no counter signal.
    void countersByLevel_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<uint>("errors");
        QTest::addColumn<uint>("warnings");
        QTest::addColumn<QStringList>("signalsAfterAppend");
        QTest::newRow("fatal") << 0 << 0u << 0u << QStringList{};
        QTest::newRow("error") << 1 << 1u << 0u << QStringList{"errorCountChanged"};
        QTest::newRow("warning") << 2 << 0u << 1u << QStringList{"warningCountChanged"};
        QTest::newRow("info") << 3 << 0u << 0u << QStringList{};
        QTest::newRow("debug") << 4 << 0u << 0u << QStringList{};
    }
    void countersByLevel() {
        QFETCH(int, level);
        QFETCH(uint, errors);
        QFETCH(uint, warnings);
        QFETCH(QStringList, signalsAfterAppend);
        LogMessageList list;
        SignalRecorder recorder(list);
        // Uses the std::string overload of addLog.
        list.addLog(static_cast<LogLevel>(level), std::string("entry"));
        QCOMPARE(list.errorCount(), errors);
        QCOMPARE(list.warningCount(), warnings);
        // A counter signal, where there is one, comes after the append pair.
        QCOMPARE(recorder.names, QStringList({"preItemAppended", "postItemAppended"}) + signalsAfterAppend);

        // Removing the entry takes nothing off the counters.
        list.removeLog(0);
        QCOMPARE(list.count(), 0);
        // Unlike clearLog, removing an entry leaves the counters as they were.
        QCOMPARE(list.errorCount(), errors);
        QCOMPARE(list.warningCount(), warnings);
    }

    // Index -1 and index count() lie one before and one past the valid range; both emit nothing
    // and remove nothing.
    void removeLogOutsideTheListDoesNothing() {
        LogMessageList list;
        list.addLog(LogLevel::Info, QString("a"));
        list.addLog(LogLevel::Info, QString("b"));
        SignalRecorder recorder(list);
        list.removeLog(-1);
        list.removeLog(list.count());
        QCOMPARE(recorder.names, QStringList{});
        QCOMPARE(list.count(), 2);
        list.removeLog(1);
        // A valid index removes that entry and reports it in preItemRemoved; here "b" goes and "a"
        // stays first.
        QCOMPARE(recorder.names, (QStringList{"preItemRemoved(1)", "postItemRemoved"}));
        QCOMPARE(list.items().first().message(), QString("a"));
    }

    // Even an empty list emits both counter signals on clearLog, warning first, but no removal
    // signals.
    void clearLog() {
        LogMessageList list;
        SignalRecorder recorder(list);
        list.clearLog();
        QCOMPARE(recorder.names, (QStringList{"warningCountChanged", "errorCountChanged"}));

        list.addLog(LogLevel::Error, QString("e"));
        list.addLog(LogLevel::Warning, QString("w"));
        list.addLog(LogLevel::Info, QString("i"));
        recorder.names.clear();
        list.clearLog();
        // With three entries, preAllItemsRemoved carries the last index (count 3 gives 2); a
        // single postItemRemoved follows, then both counters, which clearLog resets to zero.
        QCOMPARE(recorder.names, (QStringList{"preAllItemsRemoved(2)", "postItemRemoved",
                                              "warningCountChanged", "errorCountChanged"}));
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.errorCount(), 0u);
        QCOMPARE(list.warningCount(), 0u);
    }

    // The model follows every change of the list as a well-behaved item model.
    void modelFollowsTheList() {
        LogMessageList list;
        vela::LogMessageListModel model;
        vela::LogMessageLevelFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        // The testers are attached before setMessageList, so the model's reset on taking a list is
        // checked as well as each later change; failures are reported as QtTest failures.
        QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setMessageList(&list);
        list.addLog(LogLevel::Error, QString("first"));
        list.addLog(LogLevel::Debug, QString("second"));
        QCOMPARE(model.rowCount(), 2);
        const QModelIndex row = model.index(0);
        // Roles start at Qt::UserRole (256): 256 time, 257 level as a number (error is 1), 258
        // level name, 259 message text; DisplayRole gives no value.
        QCOMPARE(model.data(row, 257).toUInt(), 1u);
        QCOMPARE(model.data(row, 258).toString(), QString("error"));
        QCOMPARE(model.data(row, 259).toString(), QString("first"));
        QVERIFY(model.data(row, 256).toDateTime().isValid());
        QVERIFY(!model.data(row, Qt::DisplayRole).isValid());
        QCOMPARE(model.roleNames().value(256), QByteArray("time"));
        QCOMPARE(model.roleNames().value(259), QByteArray("message"));
        // Remove, append and clear each run under both testers.
        list.removeLog(0);
        list.addLog(LogLevel::Warning, QString("third"));
        list.clearLog();
        QCOMPARE(model.rowCount(), 0);

        // A replaced list no longer drives the model; a list that goes away empties it.
        auto other = std::make_unique<LogMessageList>();
        other->addLog(LogLevel::Info, QString("other"));
        model.setMessageList(other.get());
        // The first list is no longer connected, so adding to it leaves the model at the other
        // list's single row.
        list.addLog(LogLevel::Info, QString("ignored"));
        QCOMPARE(model.rowCount(), 1);
        // Destroying the list that drives the model leaves it with zero rows, and the proxy
        // follows.
        other.reset();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(proxy.rowCount(), 0);
    }

    // -1 means the proxy's filter level is left at its default of 2. An entry is shown when its
    // level number is at or below the filter level.
    void filterLevels_data() {
        QTest::addColumn<int>("filterLevel");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("default 2") << -1 << QStringList{"fatal", "error", "warning"};
        QTest::newRow("1 fatal and error") << 1 << QStringList{"fatal", "error"};
        QTest::newRow("0 fatal only") << 0 << QStringList{"fatal"};
        QTest::newRow("4 all") << 4 << QStringList{"fatal", "error", "warning", "info", "debug"};
    }
    void filterLevels() {
        QFETCH(int, filterLevel);
        QFETCH(QStringList, shown);
        LogMessageList list;
        vela::LogMessageListModel model;
        model.setMessageList(&list);
        vela::LogMessageLevelFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        QCOMPARE(proxy.filterLevel(), 2);
        QSignalSpy changed(&proxy, &vela::LogMessageLevelFilterProxyModel::filterLevelChanged);
        // Entries are added debug first, fatal last.
        for (int level : {4, 3, 2, 1, 0}) {
            list.addLog(static_cast<LogLevel>(level), QString("entry"));
        }
        if (filterLevel >= 0) {
            proxy.setFilterLevel(filterLevel);
            // Setting the same level a second time emits nothing, so a change emits
            // filterLevelChanged exactly once, and setting the current level emits nothing.
            proxy.setFilterLevel(filterLevel);
            QCOMPARE(changed.size(), filterLevel == 2 ? 0 : 1);
        }
        QStringList levels;
        for (int row = 0; row < proxy.rowCount(); ++row) {
            // Proxy rows keep source order (debug towards fatal), so prepending each name makes
            // the list read fatal first; at level 2 the rows warning, error, fatal become fatal,
            // error, warning.
            levels.prepend(proxy.data(proxy.index(row, 0), 258).toString());
        }
        QCOMPARE(levels, shown);
    }

    // toLine writes "[timestamp] [level name] message" with millisecond time and no line end.
    void entryLine() {
        const vela::LogMessage entry(LogLevel::Warning, std::string("[server 10.0.0.1:6666] disk at 91 %"));
        const QString line = QString::fromStdString(entry.toLine());
        QVERIFY2(QRegularExpression(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[warning\] )"
                                    R"(\[server 10\.0\.0\.1:6666\] disk at 91 %$)")
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));
        // The bracketed time is 25 characters: 23 for "yyyy-MM-dd hh:mm:ss.zzz" plus the two
        // brackets, and it is the entry's own time.
        QCOMPARE(QString::fromStdString(entry.toLine()).left(25),
                 "[" + entry.time().toString("yyyy-MM-dd hh:mm:ss.zzz") + "]");
        // A level outside the enumeration has no name.
        const vela::LogMessage odd(static_cast<LogLevel>(7), QString("x"));
        // The line keeps its brackets around an empty name.
        QVERIFY(QString::fromStdString(odd.toLine()).endsWith("] [] x"));
        // Severity 0 and 1 give Error and Warning no matter what the second argument is.
        QCOMPARE(vela::severityToLogLevel(0, LogLevel::Info), LogLevel::Error);
        QCOMPARE(vela::severityToLogLevel(1, LogLevel::Info), LogLevel::Warning);
        QCOMPARE(vela::severityToLogLevel(2, LogLevel::Debug), LogLevel::Debug);
        QCOMPARE(vela::severityToLogLevel(3, LogLevel::Info), LogLevel::Info);
    }

    // Entries made on another thread arrive through queued connections and are added on the list's thread.
    void entriesFromAnotherThread() {
        // The sender lives on the worker thread and the list on the test thread, so each queued
        // signal is delivered by the test thread's event loop, which QTRY_COMPARE keeps turning.
        LogMessageList list;
        Sender sender;
        QThread worker;
        sender.moveToThread(&worker);
        connect(&sender, &Sender::levelAndText, &list,
                qOverload<vela::LogLevel, QString>(&LogMessageList::addLog), Qt::QueuedConnection);
        connect(&sender, &Sender::levelAndStdText, &list,
                qOverload<vela::LogLevel, std::string>(&LogMessageList::addLog), Qt::QueuedConnection);
        connect(&sender, &Sender::entry, &list, qOverload<vela::LogMessage>(&LogMessageList::addLog),
                Qt::QueuedConnection);
        QThread* addedOn = nullptr;
        // The connection has the test object as context on the list's thread, so addedOn is the
        // thread on which addLog emitted postItemAppended.
        connect(&list, &LogMessageList::postItemAppended, this, [&] { addedOn = QThread::currentThread(); });
        worker.start();
        // The test thread's event loop is not running during this call, so the queued lambda runs
        // on the worker, and the three signals are emitted there.
        QMetaObject::invokeMethod(&sender, [&sender] {
            emit sender.levelAndText(LogLevel::Error, "[server:a] text");
            emit sender.levelAndStdText(LogLevel::Warning, "[server:a] std text");
            emit sender.entry(vela::LogMessage(LogLevel::Info, QString("[server:a] entry")));
        });
        QTRY_COMPARE(list.count(), 3);
        // The worker is stopped and waited for before the QThread object is destroyed at the end
        // of the test.
        worker.quit();
        worker.wait();
        QCOMPARE(addedOn, QThread::currentThread());
        // Entries keep arrival order, so the std::string entry is second.
        QCOMPARE(list.items().at(1).message(), QString("[server:a] std text"));
        // The Info entry adds to neither counter.
        QCOMPARE(list.errorCount(), 1u);
        QCOMPARE(list.warningCount(), 1u);
    }

    // The process logger's lines and the client categories' Qt messages, written on a thread of their own,
    // reach the list receiving them: information and worse as entries, debug lines and other categories not.
    // A list that stops receiving gets nothing more.
    void otherChannelsReachTheReceivingList() {
        LogMessageList first;
        LogMessageList second;
        // Each listed Qt message must be emitted during the test or the test fails, and is kept
        // out of the test output.
        QTest::ignoreMessage(QtWarningMsg, "category warning");
        QTest::ignoreMessage(QtWarningMsg, "another category's warning");
        QTest::ignoreMessage(QtInfoMsg, "category info");
        QTest::ignoreMessage(QtCriticalMsg, "category error");
        // Makes first the receiving list.
        vela::forwardLogTo(first);
        // The messages come from a plain std::thread, joined before checking; the forwarded
        // entries arrive later on the list's thread, hence QTRY_COMPARE.
        std::thread([] {
            spdlog::warn("process logger warning {}", 1);
            spdlog::debug("process logger debug");
            qCWarning(lcTest) << "category warning";
            qCInfo(lcTest).noquote() << "category info";
            qCDebug(lcTest) << "category debug";
            qWarning() << "another category's warning";
            spdlog::info("process logger info");
            qCCritical(lcTest) << "category error";
        }).join();
        // Five of the eight messages arrive: both debug lines and the default category's warning
        // are dropped, and the rest keep the order they were written in.
        QTRY_COMPARE(first.count(), 5);
        QStringList seen;
        for (const vela::LogMessage& entry : first.items()) {
            seen << QString("%1 %2").arg(vela::logLevelName(entry.level()), entry.message());
        }
        // The spdlog format argument is expanded before forwarding, giving "warning 1"; a Qt
        // critical message becomes an error entry.
        QCOMPARE(seen,
                 QStringList({"warning process logger warning 1", "warning category warning",
                              "info category info", "info process logger info", "error category error"}));
        // Two warnings, one from each channel, and the one error from qCCritical.
        QCOMPARE(first.warningCount(), 2u);
        QCOMPARE(first.errorCount(), 1u);

        vela::stopForwardingLogTo(second); // not the receiving one: changes nothing
        spdlog::error("still to the first");
        vela::stopForwardingLogTo(first);
        // Sent after forwarding stopped, so it reaches no list.
        spdlog::error("after the stop");
        vela::forwardLogTo(second);
        spdlog::error("to the second");
        QTRY_COMPARE(second.count(), 1);
        // Leaves no forwarding to second, which is destroyed when the test returns.
        vela::stopForwardingLogTo(second);
        QCOMPARE(second.items().at(0).message(), QString("to the second"));
        // Delivered in the order posted: anything for the first list came before the second's entry.
        QCOMPARE(first.count(), 6);
        QCOMPARE(first.items().last().message(), QString("still to the first"));
    }

    // The folder comes from APPDATA, else XDG_DATA_HOME, else HOME/.local/share, and the log says which.
    void logFolderAndFile_data() {
        // The APPDATA row keeps both variables set, to show APPDATA wins over XDG_DATA_HOME.
        QTest::addColumn<bool>("appData");
        QTest::addColumn<bool>("xdg");
        QTest::addColumn<QString>("source");
        QTest::newRow("APPDATA") << true << true << "APPDATA";
        QTest::newRow("XDG_DATA_HOME") << false << true << "XDG_DATA_HOME";
        QTest::newRow("HOME") << false << false << "HOME";
    }
    void logFolderAndFile() {
        QFETCH(bool, appData);
        QFETCH(bool, xdg);
        QFETCH(QString, source);
        vela::test::TemporaryEnvironment environment;
        const QString xdgFolder = environment.root() + "/xdg";
        // nullopt is passed in the rows where the variable should be absent.
        environment.set("XDG_DATA_HOME", xdg ? std::optional(xdgFolder.toUtf8()) : std::nullopt);
        if (!appData) {
            environment.set("APPDATA", std::nullopt);
        }
        // The expected base repeats the order of precedence: APPDATA, then XDG_DATA_HOME, then
        // HOME/.local/share.
        const QString base = appData ? environment.appData()
                             : xdg   ? xdgFolder
                                     : environment.home() + "/.local/share";
        const QString folder = base + kLogFolderTail;

        QString fileName;
        {
            // The list is scoped so that it is gone before the file is read back.
            LogMessageList list;
            const auto file = vela::setUpLogFile(list);
            fileName = QString::fromStdString(file.string());
            QCOMPARE(QFileInfo(fileName).absolutePath(), folder);
            // The name is a start time with underscores between its six parts, followed by a fixed
            // suffix.
            QVERIFY2(QRegularExpression(R"(^\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d_LumoraPro\.log$)")
                         .match(QFileInfo(fileName).fileName())
                         .hasMatch(),
                     qPrintable(fileName));
            // Setting up adds exactly one entry, which names the file and the variable the folder
            // came from.
            QCOMPARE(list.count(), 1);
            QVERIFY(list.items().first().message().contains(fileName));
            QVERIFY(list.items().first().message().endsWith("(application data folder from " + source + ")"));
            list.addLog(LogLevel::Error, QString("[camera:1] lost"));
        }
        const QStringList lines = QString::fromUtf8(vela::test::readAll(fileName)).split('\n');
        QCOMPARE(lines.size(), 3); // two lines and the final line end
        QVERIFY(lines.at(1).endsWith("] [error] [camera:1] lost"));
    }

    // With APPDATA and HOME removed there is no folder: an empty path, no open file, and one
    // warning entry with this exact text.
    void noApplicationDataFolder() {
        vela::test::TemporaryEnvironment environment;
        environment.set("APPDATA", std::nullopt);
        environment.set("HOME", std::nullopt);
        LogMessageList list;
        QVERIFY(vela::setUpLogFile(list).empty());
        QVERIFY(!list.isLogFileOpen());
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.items().first().level(), LogLevel::Warning);
        QCOMPARE(
            list.items().first().message(),
            QString("The environment variable APPDATA failed to return ANY Path. Log failed to initialize."));
    }

    // A log folder that cannot be made costs the file, not the start.
    void logFolderCannotBeMade() {
        vela::test::TemporaryEnvironment environment;
        // A regular file at the first folder of the log path stops the folders from being made.
        vela::test::writeAll(environment.appData() + "/ZYT", "a file where a folder belongs");
        LogMessageList list;
        QVERIFY(vela::setUpLogFile(list).empty());
        QVERIFY(!list.isLogFileOpen());
        // The failure is logged as one error and one warning entry; the test checks only the
        // counts.
        QCOMPARE(list.errorCount(), 1u);
        QCOMPARE(list.warningCount(), 1u);
    }

    // With 17 log files present the two oldest are deleted; with 16 none are.
    void oldLogFilesPruned_data() {
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("deleted");
        QTest::newRow("17 files, two oldest go") << 17 << 2;
        QTest::newRow("16 files, none go") << 16 << 0;
    }
    void oldLogFilesPruned() {
        QFETCH(int, existing);
        QFETCH(int, deleted);
        vela::test::TemporaryEnvironment environment;
        const std::filesystem::path folder =
            environment.appData().toStdString() + kLogFolderTail.toStdString();
        std::filesystem::create_directories(folder);
        // File i is i+1 hours old, so the highest numbers are the oldest.
        std::vector<std::filesystem::path> logFiles;
        // Names carry the index with two-digit zero padding, and file i is made i + 1 hours old.
        for (int i = 0; i < existing; ++i) {
            logFiles.push_back(
                folder /
                QString("2020_01_01_00_00_%1_LumoraPro.log").arg(i, 2, 10, QChar('0')).toStdString());
            touch(logFiles.back(), std::chrono::hours(i + 1));
        }
        // These files, a directory and a symlink all carry the log suffix somewhere or sit below
        // the folder, and are made older than every log file, so pruning by age alone would take
        // them first; each must survive.
        const std::vector<std::filesystem::path> others{folder / "notes.txt", folder / "a_LumoraPro.log.bak",
                                                        folder / "nested" / "x_LumoraPro.log"};
        std::filesystem::create_directories(folder / "nested");
        std::filesystem::create_directories(folder / "dir_LumoraPro.log");
        for (const auto& other : others) {
            touch(other, std::chrono::hours(1000));
        }
        // The symlink points at the newest log file.
        std::filesystem::create_symlink(logFiles.front(), folder / "link_LumoraPro.log");

        LogMessageList list;
        const auto file = vela::setUpLogFile(list);
        QVERIFY(!file.empty());
        for (int i = 0; i < existing; ++i) {
            // Indexes below existing - deleted survive; with 17 and 2, files 15 and 16, the two
            // oldest, are gone.
            QCOMPARE(std::filesystem::exists(logFiles[std::size_t(i)]), i < existing - deleted);
        }
        for (const auto& other : others) {
            QVERIFY(std::filesystem::exists(other));
        }
        QVERIFY(std::filesystem::is_directory(folder / "dir_LumoraPro.log"));
        QVERIFY(std::filesystem::is_symlink(folder / "link_LumoraPro.log"));
        // The file opened for this start exists.
        QVERIFY(std::filesystem::exists(file));
    }
};

LUMORA_QTEST_GUILESS_MAIN(ShellLogTest)
#include "shell_log_test.moc"

// The settings manager through real appSettings.json and disabledParameters.json files in a temporary HOME
// and LUMORA_PRO_DIR: one manager is one client start, its destruction the client's exit.

#include "TestEnvironment.h"
#include "files/ClientFiles.h"
#include "settings/AppConfigManager.h"
#include "shell_files_test_support.h"

#include <QtTest>

#include <functional>

using vela::AppConfigManager;
using vela::AppSettings;
using vela::LogLevel;
using vela::test::readAll;
using vela::test::writeAll;

namespace {

using SettingsCheck = std::function<void(const AppSettings&)>;

// The settings file path as a QString for the Qt file helpers.
QString settingsPath() {
    return QString::fromStdString(vela::appSettingsFilePath().string());
}

// The data folder exists on a machine where the client has run before; the manager never makes it.
void makeDataFolder() {
    // mkpath also succeeds when the folder is already there.
    QVERIFY(QDir().mkpath(vela::appDataDir().absolutePath()));
}

// Only error entries, in list order; warning and info entries are left out.
QStringList errorMessages(const vela::LogMessageList& list) {
    QStringList messages;
    for (const vela::LogMessage& entry : list.items()) {
        if (entry.level() == LogLevel::Error) {
            messages << entry.message();
        }
    }
    return messages;
}

// What a start makes of a file: read and rewritten at exit; read with parts of the wrong type taken as
// empty and kept; refused (defaults) and kept.
constexpr int kRead = 0;
constexpr int kKept = 1;
constexpr int kRefused = 2;

// The default list of visible camera settings, compared in several checks.
std::vector<std::string> defaultNames() {
    return {"Exposure", "FrameRate", "PixelFormat", "Height", "Width", "ColorTemp"};
}

} // namespace

// Lets a std::function be a QTest data column.
Q_DECLARE_METATYPE(SettingsCheck)

class ShellSettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a fresh HOME and LUMORA_PRO_DIR with the data folder already made, so the
    // manager can write its file at exit.
    void init() {
        environment_.emplace();
        makeDataFolder();
    }
    void cleanup() { environment_.reset(); }

    // No file: every value is its default, and the file written at exit is exactly the checked-in one.
    void defaultsWithoutFile() {
        {
            // Scoped so the manager's destruction writes the file before it is compared.
            AppConfigManager config;
            QCOMPARE(config.getDiskUsageWarningThreshold(), 0.8);
            QCOMPARE(config.getDiskUsageErrorThreshold(), 0.9);
            QCOMPARE(config.getMemoryUsageWarningThreshold(), 0.8);
            QCOMPARE(config.getMemoryUsageErrorThreshold(), 0.9);
            QCOMPARE(config.getCpuUsageWarningThreshold(), 0.8);
            QCOMPARE(config.getCpuUsageErrorThreshold(), 0.9);
            QCOMPARE(config.getPtpUsOffsetWarningThreshold(), 3.0);
            QCOMPARE(config.getPtpUsOffsetErrorThreshold(), 10.0);
            QCOMPARE(config.getCamTemperatureWarningThreshold(), 70.0);
            QCOMPARE(config.getCamTemperatureErrorThreshold(), 80.0);
            QCOMPARE(config.getNicTemperatureWarningThreshold(), 90.0);
            QCOMPARE(config.getNicTemperatureErrorThreshold(), 95.0);
            QCOMPARE(config.thumbnailDisplayFrameRate(), 15);
            QCOMPARE(config.playbackDisplayFrameRate(), 15);
            QCOMPARE(config.getPlaybackImageFactor(), 1);
            QCOMPARE(config.ptpGateTimeOffset(), 5);
            QVERIFY(config.groupsLocked());
            const AppSettings& settings = *config.applicationContext().settings;
            QCOMPARE(settings.visibleGenICamSettings, defaultNames());
            QCOMPARE(settings.displaySettings.fileReaderCount, 1u);
            QVERIFY(!settings.displaySettings.displayMode);
            // The context shares the manager's own log list.
            QCOMPARE(config.applicationContext().logList, config.logList());
            QCOMPARE(errorMessages(*config.logList()), QStringList{});
            // Nothing is written while the manager runs, only at exit.
            QVERIFY(!QFileInfo::exists(settingsPath()));
        }
        // The written file must match the reference byte for byte.
        QCOMPARE(readAll(settingsPath()), readAll(LUMORA_TEST_DATA_DIR "/appSettings.defaults.json"));
    }

    void noDataFolderNoFile() {
        // Without the data folder, a start and exit neither make the folder nor write the file.
        QVERIFY(QDir(vela::appDataDir().absolutePath()).removeRecursively());
        { AppConfigManager config; }
        QVERIFY(!QFileInfo::exists(vela::appDataDir().absolutePath()));
    }

    void readingRules_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<SettingsCheck>("check");
        // Compares the values read with those of a default-built AppSettings and with the fixed
        // defaults 15, 1 and 5.
        const SettingsCheck allDefaults = [](const AppSettings& s) {
            const AppSettings defaults;
            QCOMPARE(s.diskPercent.warning, defaults.diskPercent.warning);
            QCOMPARE(s.cpuPercent.error, defaults.cpuPercent.error);
            QCOMPARE(s.visibleGenICamSettings, defaultNames());
            QCOMPARE(s.displaySettings.liveDisplayRate, 15);
            QCOMPARE(s.displaySettings.playbackImageFactor, 1);
            QCOMPARE(s.ptpGateTimeOffset, 5);
        };
        // A pair that gives only warning reads its missing error as 0.0, not the default 0.9,
        // while groups absent from the file keep their defaults.
        QTest::newRow("cpuPercent with only warning 0.5")
            << QByteArray(R"({"serverSettings": {"cpuPercent": {"warning": 0.5}}})") << kRead
            << SettingsCheck([](const AppSettings& s) {
                   QCOMPARE(s.cpuPercent.warning, 0.5);
                   QCOMPARE(s.cpuPercent.error, 0.0);
                   QCOMPARE(s.diskPercent.warning, 0.8);
                   QCOMPARE(s.nicTemperature.error, 95.0);
               });
        // An empty name list reads as the default names and counts as a clean read.
        QTest::newRow("empty name list")
            << QByteArray(R"({"cameraSettings": {"visibleGenICamSettings": []}})") << kRead << allDefaults;
        // Numbers are truncated into integers (7.9 to 7, 9.99 to 9), true reads as 1 for the image
        // factor, the absent playback rate stays 15, and the unknown key is ignored.
        QTest::newRow("7.9 gives 7, true gives 1")
            << QByteArray(R"({"displaySettings": {"liveDisplayRate": 7.9, "playbackImageFactor": true,
                                                  "fileReaderCount": 4, "displayMode": true},
                             "ptpGateTimeOffset": 9.99, "unknown": [1]})")
            << kRead << SettingsCheck([](const AppSettings& s) {
                   QCOMPARE(s.displaySettings.liveDisplayRate, 7);
                   QCOMPARE(s.displaySettings.playbackDisplayRate, 15);
                   QCOMPARE(s.displaySettings.playbackImageFactor, 1);
                   QCOMPARE(s.displaySettings.fileReaderCount, 4u);
                   QVERIFY(s.displaySettings.displayMode);
                   QCOMPARE(s.ptpGateTimeOffset, 9);
               });
        QTest::newRow("names kept") << QByteArray(
                                           R"({"cameraSettings": {"visibleGenICamSettings": ["Gain"]}})")
                                    << kRead << SettingsCheck([](const AppSettings& s) {
                                           QCOMPARE(s.visibleGenICamSettings,
                                                    std::vector<std::string>{"Gain"});
                                       });
        // Parts of the wrong type read as empty, with an error entry naming them; the file is left for the
        // operator, since writing it back would lose what those parts held.
        QTest::newRow("pair that is no object")
            << QByteArray(R"({"serverSettings": {"ptpOffset": 4, "camTemperature": {"error": 85}}})") << kKept
            << SettingsCheck([](const AppSettings& s) {
                   // A pair given as a number reads as two zeros; an object missing warning reads
                   // that part as 0.0 and keeps its error.
                   QCOMPARE(s.ptpOffset.warning, 0.0);
                   QCOMPARE(s.ptpOffset.error, 0.0);
                   QCOMPARE(s.camTemperature.warning, 0.0);
                   QCOMPARE(s.camTemperature.error, 85.0);
               });
        // A root that is not an object reads as all defaults and leaves the file as it was.
        QTest::newRow("root array") << QByteArray("[1, 2]") << kKept << allDefaults;
        // Sections that are not objects keep their defaults, as opposed to 0.0 for a missing part
        // of a pair, and the top-level offset of 7 is still read.
        QTest::newRow("sections that are no objects")
            << QByteArray(R"({"serverSettings": [], "cameraSettings": "Gain", "displaySettings": 30,
                             "ptpGateTimeOffset": 7})")
            << kKept << SettingsCheck([](const AppSettings& s) {
                   QCOMPARE(s.diskPercent.warning, 0.8);
                   QCOMPARE(s.visibleGenICamSettings, defaultNames());
                   QCOMPARE(s.displaySettings.liveDisplayRate, 15);
                   QCOMPARE(s.ptpGateTimeOffset, 7);
               });
        // Files this run cannot use: defaults, an error entry, and the file left for the operator.
        QTest::newRow("displayMode 1 is a type error")
            << QByteArray(R"({"displaySettings": {"displayMode": 1}, "ptpGateTimeOffset": 7})") << kRefused
            << allDefaults;
        // A boolean is refused for a threshold even though one is taken for the integer image
        // factor, just as 1 is refused for the boolean displayMode.
        QTest::newRow("boolean threshold")
            << QByteArray(R"({"serverSettings": {"diskPercent": {"warning": true}}})") << kRefused
            << allDefaults;
        QTest::newRow("name that is no string")
            << QByteArray(R"({"cameraSettings": {"visibleGenICamSettings": ["Gain", 3]}})") << kRefused
            << allDefaults;
        QTest::newRow("names not an array")
            << QByteArray(R"({"cameraSettings": {"visibleGenICamSettings": "Gain"}})") << kRefused
            << allDefaults;
        QTest::newRow("string rate") << QByteArray(R"({"displaySettings": {"liveDisplayRate": "15"}})")
                                     << kRefused << allDefaults;
        // A negative count cannot go into the unsigned reader count and refuses the whole file.
        QTest::newRow("negative reader count")
            << QByteArray(R"({"displaySettings": {"fileReaderCount": -1}})") << kRefused << allDefaults;
        // 1e300 cannot fit an int, so it refuses the file instead of being truncated like 9.99.
        QTest::newRow("offset beyond int")
            << QByteArray(R"({"ptpGateTimeOffset": 1e300})") << kRefused << allDefaults;
        QTest::newRow("not JSON") << QByteArray(R"({"serverSettings": {"cpuPercent": )") << kRefused
                                  << allDefaults;
        QTest::newRow("empty file") << QByteArray() << kRefused << allDefaults;
    }
    // Writes the content, runs one start, and checks the settings and the error entries: none for
    // a read, exactly one for a kept or refused file, with a prefix that tells the two apart.
    void readingRules() {
        QFETCH(QByteArray, content);
        QFETCH(int, outcome);
        QFETCH(SettingsCheck, check);
        writeAll(settingsPath(), content);
        {
            AppConfigManager config;
            check(*config.applicationContext().settings);
            const QStringList errors = errorMessages(*config.logList());
            if (outcome == kRead) {
                QCOMPARE(errors, QStringList{});
            } else {
                QCOMPARE(errors.size(), 1);
                const QString start =
                    outcome == kKept
                        ? "Application settings file '" + settingsPath() + "' has parts of the wrong type ("
                        : "Failed to load application settings from '" + settingsPath() + "': ";
                QVERIFY2(errors.first().startsWith(start), qPrintable(errors.first()));
            }
        }
        if (outcome == kRead) {
            // For each read row, the bytes written at exit differ from those read, so a difference
            // shows the file was rewritten; kept and refused files must stay byte for byte.
            QVERIFY(readAll(settingsPath()) != content);
        } else {
            QCOMPARE(readAll(settingsPath()), content);
        }
    }

    void unopenableFileIsKept() {
        // A folder at the settings path gives one "Error reading in file" entry and the defaults,
        // and the folder is left in place.
        QVERIFY(QDir().mkpath(settingsPath())); // a folder where the file belongs cannot be read
        {
            AppConfigManager config;
            const QStringList errors = errorMessages(*config.logList());
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().contains("Error reading in file " + settingsPath()),
                     qPrintable(errors.first()));
            QCOMPARE(config.thumbnailDisplayFrameRate(), 15);
        }
        QVERIFY(QFileInfo(settingsPath()).isDir());
    }

    // What the operator changes is in the file after exit; locked groups are not remembered.
    void changesSurviveARestart() {
        {
            AppConfigManager config;
            // Each setter writes the value the next start reads from the file.
            config.setDiskUsageThreshold(0.5, 0.25); // stored as given, order unchecked
            config.setNicTemperatureThreshold(60.5, 70.5);
            config.setThumbnailDisplayFrameRate(30);
            config.setPlaybackDisplayFrameRate(5);
            config.setPlaybackImageFactor(3);
            config.setPtpGateTimeOffset(12);
            config.setVisibleGenICamSettings({"Gain", "Exposure"});
            // The unlocked state is not saved, so the next start is locked again.
            config.setGroupsLocked(false);
        }
        QVERIFY(!readAll(settingsPath()).contains("groupsLocked"));
        // A second manager is a second start, reading what the first one wrote.
        AppConfigManager config;
        QCOMPARE(config.getDiskUsageWarningThreshold(), 0.5);
        QCOMPARE(config.getDiskUsageErrorThreshold(), 0.25);
        QCOMPARE(config.getNicTemperatureWarningThreshold(), 60.5);
        QCOMPARE(config.getNicTemperatureErrorThreshold(), 70.5);
        QCOMPARE(config.thumbnailDisplayFrameRate(), 30);
        QCOMPARE(config.playbackDisplayFrameRate(), 5);
        QCOMPARE(config.getPlaybackImageFactor(), 3);
        QCOMPARE(config.ptpGateTimeOffset(), 12);
        QCOMPARE(config.applicationContext().settings->visibleGenICamSettings,
                 (std::vector<std::string>{"Gain", "Exposure"}));
        QVERIFY(config.groupsLocked());
    }

    // Setters emit their change signal only when the value changes; the defaults are 15, 15, 1,
    // locked and 5.
    void changeSignals() {
        AppConfigManager config;
        QSignalSpy thumbnail(&config, &AppConfigManager::thumbnailDisplayFrameRateChanged);
        QSignalSpy playback(&config, &AppConfigManager::playbackDisplayFrameRateChanged);
        QSignalSpy factor(&config, &AppConfigManager::playbackImageFactorChanged);
        QSignalSpy locked(&config, &AppConfigManager::groupsLockedChanged);
        QSignalSpy offset(&config, &AppConfigManager::ptpGateTimeOffsetChanged);
        const QList<QSignalSpy*> spies{&thumbnail, &playback, &factor, &locked, &offset};

        // Same values and thresholds: nothing.
        config.setThumbnailDisplayFrameRate(15);
        config.setPlaybackDisplayFrameRate(15);
        config.setPlaybackImageFactor(1);
        config.setGroupsLocked(true);
        config.setPtpGateTimeOffset(5);
        // No spy watches the threshold and name setters; they are called only to show that they
        // emit none of the five watched signals.
        config.setCpuUsageThreshold(0.1, 0.2);
        config.setVisibleGenICamSettings({"Gain"});
        for (QSignalSpy* spy : spies) {
            QCOMPARE(spy->size(), 0);
        }
        config.setThumbnailDisplayFrameRate(20);
        config.setPlaybackDisplayFrameRate(20);
        config.setPlaybackImageFactor(2);
        config.setGroupsLocked(false);
        // Writing through the ptpGateTimeOffset property reaches the same setter and signal.
        QVERIFY(config.setProperty("ptpGateTimeOffset", 8));
        for (QSignalSpy* spy : spies) {
            QCOMPARE(spy->size(), 1);
        }
        QCOMPARE(config.property("ptpGateTimeOffset").toInt(), 8);
    }

    void disabledParameters_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("always");
        QTest::addColumn<QStringList>("streaming");
        QTest::addColumn<QStringList>("streamingPtp");
        QTest::addColumn<QStringList>("recording");
        QTest::addColumn<int>("errors");
        // Each of the four sections holds a parameterList of names; a complete file gives no
        // error.
        QTest::newRow("complete") << QByteArray(R"({"always": {"parameterList": ["Exposure"]},
                                                    "streaming": {"parameterList": ["Width", "Height"]},
                                                    "streamingPtp": {"parameterList": ["FrameRate"]},
                                                    "recording": {"parameterList": ["PixelFormat"]}})")
                                  << QStringList{"Exposure"} << QStringList{"Width", "Height"}
                                  << QStringList{"FrameRate"} << QStringList{"PixelFormat"} << 0;
        // Missing sections read as empty lists with one error, while the sections present are
        // still used.
        QTest::newRow("only always and streaming")
            << QByteArray(R"({"always": {"parameterList": ["Exposure"]},
                              "streaming": {"parameterList": ["Width"]}})")
            << QStringList{"Exposure"} << QStringList{"Width"} << QStringList{} << QStringList{} << 1;
        // A wrong-typed name empties that list and every later one, with one error, while always
        // keeps Exposure.
        QTest::newRow("mistyped second list")
            << QByteArray(R"({"always": {"parameterList": ["Exposure"]},
                              "streaming": {"parameterList": [1]}})")
            << QStringList{"Exposure"} << QStringList{} << QStringList{} << QStringList{} << 1;
        // A file that does not parse gives four empty lists and one error.
        QTest::newRow("malformed") << QByteArray("{") << QStringList{} << QStringList{} << QStringList{}
                                   << QStringList{} << 1;
    }
    void disabledParameters() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, always);
        QFETCH(QStringList, streaming);
        QFETCH(QStringList, streamingPtp);
        QFETCH(QStringList, recording);
        QFETCH(int, errors);
        // The disabled parameters file is read from the config folder under LUMORA_PRO_DIR.
        const QString path = environment_->lumoraProDir() + "/config/disabledParameters.json";
        QVERIFY(QDir().mkpath(environment_->lumoraProDir() + "/config"));
        writeAll(path, content);

        AppConfigManager config;
        // No row lists lowercase "exposure", so matching is expected to be case-sensitive.
        const QStringList names{"Exposure", "Width", "Height", "FrameRate", "PixelFormat", "exposure"};
        for (const QString& name : names) {
            QCOMPARE(config.shouldDisableParamAlways(name), always.contains(name));
            QCOMPARE(config.shouldDisableParamDuringStream(name), streaming.contains(name));
            QCOMPARE(config.shouldDisableParamDuringStreamPtp(name), streamingPtp.contains(name));
            QCOMPARE(config.shouldDisableParamDuringRecord(name), recording.contains(name));
        }
        const QStringList errorEntries = errorMessages(*config.logList());
        QCOMPARE(errorEntries.size(), errors);
        if (errors > 0) {
            QVERIFY(errorEntries.first().startsWith(
                "Failed to load disabled parameters configuration from '" + path + "': "));
        }
        // The error counter matches the error entries, so loading logs no other errors.
        QCOMPARE(config.logList()->errorCount(), uint(errors));
    }

    // A missing disabled parameters file is not an error, and neither is a missing settings file.
    void noDisabledParametersFile() {
        AppConfigManager config;
        QVERIFY(!config.shouldDisableParamAlways("Exposure"));
        // Only the line naming the log file.
        QCOMPARE(config.logList()->count(), 1);
        QCOMPARE(config.logList()->items().first().level(), LogLevel::Info);
    }

    // The log file is opened last: an error entry of the loading is in the view, not in the file.
    void logFileOpenedLast() {
        // A malformed settings file makes one error entry during loading.
        writeAll(settingsPath(), "{");
        QString logFile;
        {
            AppConfigManager config;
            QVERIFY(config.logList()->isLogFileOpen());
            // The last entry is the one naming the log file, showing it comes after the loading
            // error; its third space-separated word is taken as the path.
            logFile = config.logList()->items().last().message().section(' ', 2, 2);
            // The default filter level 2 hides the info line, leaving only the error.
            QCOMPARE(config.logListProxyModel()->rowCount(), 1); // the error entry; info is filtered out
            config.logList()->addLog(LogLevel::Info, QString("after start"));
        }
        // The file holds what was logged after it opened, not the loading error from before.
        const QByteArray text = readAll(logFile);
        QVERIFY2(text.contains("] [info] after start"), text.constData());
        QVERIFY(!text.contains("Failed to load application settings"));
    }

private:
    // Made in init and reset in cleanup, so every test starts with empty folders.
    std::optional<vela::test::TemporaryEnvironment> environment_;
};

LUMORA_QTEST_GUILESS_MAIN(ShellSettingsTest)
#include "shell_settings_test.moc"

#include "TestEnvironment.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace vela::test {

TemporaryHome::TemporaryHome() {
    if (!dir_.isValid()) {
        throw std::runtime_error("cannot make a temporary home folder");
    }
    const QDir root(dir_.path());
    for (const char* sub : {"home", "appdata", "lumora-pro"}) {
        root.mkpath(QLatin1String(sub));
    }
    qputenv("HOME", root.filePath(QStringLiteral("home")).toLocal8Bit());
    qputenv("APPDATA", root.filePath(QStringLiteral("appdata")).toLocal8Bit());
    qputenv("LUMORA_PRO_DIR", root.filePath(QStringLiteral("lumora-pro")).toLocal8Bit());
    // Qt's own per-user folders follow HOME only when these do not point elsewhere.
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CACHE_HOME");
}

QString testOutputDir() {
    QString dir = qEnvironmentVariable("LUMORA_TEST_OUTPUT_DIR");
    if (dir.isEmpty()) {
        dir = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                  .filePath(QStringLiteral("lumora-test-output"));
    }
    QDir().mkpath(dir);
    return dir;
}

} // namespace vela::test

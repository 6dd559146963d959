#include "TestEnvironment.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace vela::test {

TemporaryEnvironment::TemporaryEnvironment() {
    if (!dir_.isValid()) {
        throw std::runtime_error("cannot make a temporary home folder");
    }
    for (const QString& folder : {home(), appData(), lumoraProDir()}) {
        QDir().mkpath(folder);
    }
    set("HOME", home().toUtf8());
    set("APPDATA", appData().toUtf8());
    set("LUMORA_PRO_DIR", lumoraProDir().toUtf8());
    // Qt's own per-user folders follow HOME only when these do not point elsewhere.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        set(name, std::nullopt);
    }
}

TemporaryEnvironment::~TemporaryEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            qputenv(it->first.constData(), *it->second);
        } else {
            qunsetenv(it->first.constData());
        }
    }
}

void TemporaryEnvironment::set(const char* name, const std::optional<QByteArray>& value) {
    saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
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

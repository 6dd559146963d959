#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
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
    // Others may pass through (not list) the root: a test that runs a service as another user (sshd's test
    // account) gives that user files of its own folder under TMPDIR.
    QFile::setPermissions(root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup |
                                      QFile::ExeOther);
    set("HOME", home().toUtf8());
    set("APPDATA", appData().toUtf8());
    set("LUMORA_PRO_DIR", lumoraProDir().toUtf8());
    // The servers a test starts store uploaded files under their own names in the temporary folder, where
    // concurrent tests would overwrite each other's. It is the root, so that HOME lies inside the temporary
    // folder as tests check before recording below it; a nested environment is then made inside this one,
    // and what Qt goes on writing under the inner HOME after that one is gone (its shader cache, seen left
    // behind in /tmp) goes with this folder.
    set("TMPDIR", root().toUtf8());
    // Qt's own per-user folders follow HOME only when these do not point elsewhere.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        set(name, std::nullopt);
    }
    // The runtime folder does not follow HOME: unset, Qt makes one of its own in /tmp; set, it is the user's
    // session folder. Qt accepts only a folder of the user's with no access for others.
    const QString runtime = QDir(root()).filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set("XDG_RUNTIME_DIR", runtime.toUtf8());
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

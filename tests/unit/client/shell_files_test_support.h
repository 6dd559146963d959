#pragma once
// What the client shell tests share: a temporary environment so no test touches the developer's files, and a
// small scratch file system for the conditions a plain folder cannot give a root user (read-only, full).

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vela::test {

// HOME, APPDATA and LUMORA_PRO_DIR point to fresh folders under one temporary folder, and XDG_DATA_HOME is
// unset, for the life of the object; the previous values come back at destruction.
class TemporaryEnvironment {
public:
    TemporaryEnvironment();
    ~TemporaryEnvironment();
    TemporaryEnvironment(const TemporaryEnvironment&) = delete;
    TemporaryEnvironment& operator=(const TemporaryEnvironment&) = delete;

    QString root() const { return dir_.path(); }
    QString home() const { return dir_.path() + "/home"; }
    QString appData() const { return dir_.path() + "/appdata"; }
    QString lumoraProDir() const { return dir_.path() + "/lumora"; }
    // Sets (or with nothing, unsets) a variable until destruction.
    void set(const char* name, const std::optional<QByteArray>& value);

private:
    QTemporaryDir dir_;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

// A tmpfs of the given size mounted on an existing folder, unmounted (lazily) at destruction. Mounting needs
// root or CAP_SYS_ADMIN; error() says why it failed, for the test's skip message.
class ScratchFileSystem {
public:
    ScratchFileSystem(const QString& mountPoint, std::size_t sizeBytes);
    ~ScratchFileSystem();
    ScratchFileSystem(const ScratchFileSystem&) = delete;
    ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

    bool isMounted() const { return mounted_; }
    QString error() const { return error_; }
    bool remountReadOnly();
    // Writes one file until the file system has no block left; true when it ended full.
    bool fill(const QString& fileName);

private:
    QString mountPoint_;
    bool mounted_ = false;
    QString error_;
};

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

} // namespace vela::test

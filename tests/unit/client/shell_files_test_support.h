#pragma once
// What the client shell tests share beside the temporary environment of TestEnvironment.h: a
// small scratch file system for the conditions a plain folder cannot give a root user (read-only, full).

#include "TestEnvironment.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace vela::test {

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

/*
 * Gives the shell tests a small tmpfs they can mount over a folder, remount read-only or fill to
 * the last byte, plus whole-file read and write helpers. The constructor mounts and records either
 * mounted_ or the refusal text; the tests call remountReadOnly and fill only after isMounted, and
 * the destructor detaches the mount only when it succeeded.
 */
#include "shell_files_test_support.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vela::test {

ScratchFileSystem::ScratchFileSystem(const QString& mountPoint, std::size_t sizeBytes)
    : mountPoint_(mountPoint) {
    // For 64 * 1024 this gives "size=65536,mode=0755".
    const QByteArray options = "size=" + QByteArray::number(qulonglong(sizeBytes)) + ",mode=0755";
    if (::mount("tmpfs", mountPoint_.toUtf8().constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) == 0) {
        mounted_ = true;
    } else {
        error_ = QString("mounting a tmpfs on %1 was refused: %2").arg(mountPoint_, std::strerror(errno));
    }
}

ScratchFileSystem::~ScratchFileSystem() {
    // MNT_DETACH unmounts lazily, so teardown does not fail while a file there is still open.
    if (mounted_) {
        ::umount2(mountPoint_.toUtf8().constData(), MNT_DETACH);
    }
}

bool ScratchFileSystem::remountReadOnly() {
    return ::mount("tmpfs", mountPoint_.toUtf8().constData(), "tmpfs",
                   MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

bool ScratchFileSystem::fill(const QString& fileName) {
    const int fd =
        ::open((mountPoint_ + "/" + fileName).toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return false;
    }
    // Large pieces first, then single bytes, so not even a partial block is left.
    static const char zeros[4096] = {};
    bool full = false;
    for (std::size_t piece : {sizeof(zeros), std::size_t{1}}) {
        while (true) {
            const ssize_t written = ::write(fd, zeros, piece);
            if (written < 0) {
                // Only ENOSPC counts as full; any other write error ends the loop with false.
                full = (errno == ENOSPC);
                break;
            }
        }
    }
    ::close(fd);
    return full;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // An open failure and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

} // namespace vela::test

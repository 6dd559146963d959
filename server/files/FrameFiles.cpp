#include "files/FrameFiles.h"

#include "tessel/GeneralUtility.h"

#include <cerrno>
#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

namespace GeneralUtility {
namespace {

constexpr mode_t kFileMode = 0644;

// Writes all of one piece; partial writes (signals, full pipes) continue where they stopped.
bool writeAll(int fd, const void* data, uint64_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<uint64_t>(n);
    }
    return true;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close itself succeeded (delayed write errors surface here).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// A frame file whose write failed (a full disk, an I/O error) would be a short file under a frame's name that
// readers take for the frame: it goes, so that every frame file on disk is whole. Always false, with errno
// still that of the failed write: the caller reports it (once per burst on a full disk, not per frame).
bool removeFailed(FileDescriptor& file, const std::string& fileName) {
    const int error = errno;
    file.close();
    ::unlink(fileName.c_str());
    errno = error;
    return false;
}

} // namespace

bool WriteBuffersToFile(const std::string& fileName, uint64_t /*frameSizeBytes*/, const void* const* pieces,
                        const uint32_t* pieceLengths, uint32_t pieceCount) {
    FileDescriptor file(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode));
    if (file.get() < 0) {
        return false;
    }
    for (uint32_t i = 0; i < pieceCount; ++i) {
        if (!writeAll(file.get(), pieces[i], pieceLengths[i])) {
            return removeFailed(file, fileName);
        }
    }
    return file.close() || removeFailed(file, fileName);
}

bool WriteBuffersToFileUnbuffered(const std::string& fileName, uint64_t /*frameSizeBytes*/,
                                  const void* const* pieces, const uint32_t* pieceLengths,
                                  uint32_t pieceCount) {
    FileDescriptor file(
        ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_DIRECT | O_DSYNC | O_CLOEXEC, kFileMode));
    if (file.get() < 0) {
        return false;
    }
    for (uint32_t i = 0; i < pieceCount; ++i) {
        if (!writeAll(file.get(), pieces[i], pieceLengths[i])) {
            if (errno == EINVAL) {
                // The caller logs the errno; the cause behind this one is not in its text.
                spdlog::debug(
                    "DirectIO write of {} failed: piece {} at {} with {} bytes is not aligned to the "
                    "device's logical block size",
                    fileName, i, pieces[i], pieceLengths[i]);
            }
            return removeFailed(file, fileName);
        }
    }
    return file.close() || removeFailed(file, fileName);
}

bool WriteBuffersToNothing(const std::string& /*fileName*/, uint64_t /*frameSizeBytes*/,
                           const void* const* /*pieces*/, const uint32_t* /*pieceLengths*/,
                           uint32_t /*pieceCount*/) {
    return true;
}

bool WriteBufferToFile(const std::string& fileName, const void* data, uint64_t length) {
    FileDescriptor file(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode));
    if (file.get() < 0) {
        return false;
    }
    if (!writeAll(file.get(), data, length)) {
        spdlog::error("WriteBufferToFile errorno: {}", GetLastErrorText());
        return false;
    }
    return file.close();
}

uint32_t ReadFileToBuffer(const std::filesystem::path& path, void* destination, uint32_t destinationSize) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t total = 0;
    while (total < destinationSize) {
        const ssize_t n = ::read(file.get(), out + total, destinationSize - total);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return total;
        }
        total += static_cast<uint32_t>(n);
    }
    // The destination is full: a longer file must not pass as a complete read.
    uint8_t probe = 0;
    ssize_t more = 0;
    do {
        more = ::read(file.get(), &probe, 1);
    } while (more < 0 && errno == EINTR);
    if (more > 0) {
        spdlog::error("File {} is longer than the expected {} bytes", path.string(), destinationSize);
        return 0;
    }
    return total;
}

uint64_t FrameSizeInBytes(uint32_t width, uint32_t height, uint32_t pixelFormat) {
    const uint64_t bitsPerPixel = (pixelFormat >> 16) & 0xFFu;
    return static_cast<uint64_t>(width) * height * bitsPerPixel / 8;
}

} // namespace GeneralUtility

/*
 * Measures raw disk write speed with one of three write patterns, without the server.
 * measureBaseline checks the frame size, fills one 4096-aligned buffer that every writer thread
 * reads, starts the threads with a shared deadline, joins them, deletes everything written, then
 * either rethrows a thread's error or sums the frame counts. writeUntil picks the pattern for one
 * thread; writeAll and openOrThrow turn short writes and failed opens into exceptions that name
 * the file.
 */
#include "DiskBaseline.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace recbench {

namespace fs = std::filesystem;

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Owns one descriptor and can only be move-constructed; close() hands the descriptor over before
// closing it, so the destructor never closes it a second time, even after a failed close.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&&) = delete;
    int get() const { return fd_; }
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

void writeAll(int fd, const uint8_t* data, uint64_t bytes, const fs::path& file) {
    while (bytes > 0) {
        // Loops because write may take fewer bytes than asked; EINTR retries the same chunk, while
        // 0 or any other error throws with errno's text.
        const ssize_t n = ::write(fd, data, bytes);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw std::runtime_error(
                fmt::format("writing {} failed: {}", file.string(), std::strerror(errno)));
        }
        data += n;
        bytes -= static_cast<uint64_t>(n);
    }
}

Fd openOrThrow(const fs::path& file, int flags) {
    Fd fd(::open(file.c_str(), flags, 0644));
    if (fd.get() < 0) {
        // An EINVAL on an O_DIRECT open gets a hint appended, since a file system without O_DIRECT
        // support reports it that way.
        throw std::runtime_error(fmt::format("cannot open {}: {}{}", file.string(), std::strerror(errno),
                                             errno == EINVAL && (flags & O_DIRECT) != 0
                                                 ? " (the file system does not take O_DIRECT; tmpfs?)"
                                                 : ""));
    }
    return fd;
}

// One writer thread; returns the frames it wrote before the deadline.
uint64_t writeUntil(BaselineMode mode, const fs::path& folder, const uint8_t* frame, uint64_t frameBytes,
                    std::chrono::steady_clock::time_point deadline) {
    uint64_t frames = 0;
    // Sequential mode keeps one file open and appends frame after frame; its close result is not
    // checked.
    if (mode == BaselineMode::SequentialDirect) {
        const fs::path file = folder / "sequential.raw";
        Fd fd = openOrThrow(file, O_WRONLY | O_CREAT | O_TRUNC | O_DIRECT | O_CLOEXEC);
        while (std::chrono::steady_clock::now() < deadline) {
            writeAll(fd.get(), frame, frameBytes, file);
            ++frames;
        }
        fd.close();
        return frames;
    }
    const int flags = mode == BaselineMode::FilePerFrameDirect
                          ? O_WRONLY | O_CREAT | O_TRUNC | O_DIRECT | O_DSYNC | O_CLOEXEC
                          : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    while (std::chrono::steady_clock::now() < deadline) {
        // Files are grouped 1000 per folder: frame 2345 goes to "0002000/frame0000002345.raw". A
        // group's folder is created at its first frame, when frames % 1000 == 0.
        const fs::path group = folder / fmt::format("{:07}", frames / 1000 * 1000);
        if (frames % 1000 == 0) {
            fs::create_directories(group);
        }
        const fs::path file = group / fmt::format("frame{:010}.raw", frames);
        Fd fd = openOrThrow(file, flags);
        writeAll(fd.get(), frame, frameBytes, file);
        // A failed close throws just like a failed write, so a frame only counts once its file has
        // closed.
        if (!fd.close()) {
            throw std::runtime_error(
                fmt::format("closing {} failed: {}", file.string(), std::strerror(errno)));
        }
        ++frames;
    }
    return frames;
}

} // namespace

std::string baselineName(BaselineMode mode) {
    switch (mode) {
    case BaselineMode::SequentialDirect:
        return "sequential O_DIRECT";
    case BaselineMode::FilePerFrameDirect:
        return "file per frame O_DIRECT+O_DSYNC";
    case BaselineMode::FilePerFrameBuffered:
        return "file per frame buffered";
    }
    return "?";
}

BaselineResult measureBaseline(BaselineMode mode, const fs::path& directory, uint64_t frameBytes,
                               unsigned threads, std::chrono::milliseconds duration) {
    // O_DIRECT needs block-sized transfers; the same check applies to all modes, e.g. 1048576 =
    // 256 × 4096 passes, 1000 does not.
    if (frameBytes == 0 || frameBytes % 4096 != 0) {
        throw std::invalid_argument("baseline frames must be a whole number of 4096-byte blocks");
    }
    threads = std::max(1u, threads);
    // The root carries the pid so that parallel runs do not share files; it is removed first to
    // drop leftovers from an earlier run with the same pid.
    const fs::path root = directory / fmt::format("baseline-{}", ::getpid());
    fs::remove_all(root);
    // aligned_alloc needs a size that is a multiple of the alignment, which the check above
    // ensures; the 4096 alignment also suits O_DIRECT buffers.
    std::unique_ptr<uint8_t, FreeDeleter> frame(static_cast<uint8_t*>(std::aligned_alloc(4096, frameBytes)));
    if (!frame) {
        throw std::bad_alloc();
    }
    for (uint64_t i = 0; i < frameBytes; ++i) {
        frame.get()[i] = static_cast<uint8_t>(i * 7);
    }

    std::vector<uint64_t> counts(threads, 0);
    std::vector<std::string> errors(threads);
    std::vector<std::thread> writers;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + duration;
    for (unsigned t = 0; t < threads; ++t) {
        const fs::path folder = root / fmt::format("writer{}", t);
        fs::create_directories(folder);
        // Each thread writes only its own slot of counts and errors, so no lock is needed; the
        // captures by reference all outlive the joins below.
        writers.emplace_back([&, t, folder] {
            try {
                counts[t] = writeUntil(mode, folder, frame.get(), frameBytes, deadline);
            } catch (const std::exception& e) {
                errors[t] = e.what();
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    // Measured after every thread has joined, so it can exceed the duration by the last frame each
    // thread was writing at the deadline.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    // The tree is already deleted; only the first error by thread index is thrown, and the others
    // are dropped.
    for (const auto& error : errors) {
        if (!error.empty()) {
            throw std::runtime_error(error);
        }
    }
    BaselineResult result;
    result.seconds = seconds;
    result.frameBytes = frameBytes;
    for (const auto count : counts) {
        result.frames += count;
    }
    return result;
}

} // namespace recbench

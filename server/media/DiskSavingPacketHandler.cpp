/*
 * Writes encoded packets through a POSIX descriptor opened in the constructor and closed in the
 * destructor. sizeBytes_ counts only whole packets. On a failed write the file is cut back to that
 * count, so it always ends on a packet boundary.
 */
#include "media/DiskSavingPacketHandler.h"

#include "frames/TarnException.h"
#include "tessel/Protocol.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::string systemErrorText(int error) {
    return fmt::format("{} ({})", std::strerror(error), error);
}

} // namespace

DiskSavingPacketHandler::DiskSavingPacketHandler(const std::filesystem::path& file) : file_(file) {
    // O_TRUNC empties an existing recording. O_CLOEXEC keeps the descriptor out of any child
    // process.
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw TarnException(fmt::format("Failed to open the encoded recording file '{}' for writing. {}",
                                        file_.string(), systemErrorText(errno)),
                            tessel::FILE_IO);
    }
}

DiskSavingPacketHandler::~DiskSavingPacketHandler() {
    ::close(fd_);
}

bool DiskSavingPacketHandler::handlePacket(AVPacket* packet) {
    const auto* data = packet->data;
    // A negative size counts as empty, so nothing is written and sizeBytes_ is unchanged.
    const auto total = static_cast<std::size_t>(packet->size > 0 ? packet->size : 0);
    std::size_t done = 0;
    while (done < total) {
        // write may take fewer bytes than asked. For a 10000-byte packet with 4096 taken, the next
        // call writes 5904 from offset 4096.
        const ssize_t written = ::write(fd_, data + done, total - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        // A signal interrupted the call before any byte was written; retrying loses nothing.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // write() returning 0 for a regular file means no room either.
        const int error = written < 0 ? errno : ENOSPC;
        // Part of a packet would leave the decoder out of step for the rest of the stream.
        const bool cutBack = done == 0 || (::ftruncate(fd_, static_cast<off_t>(sizeBytes_)) == 0 &&
                                           ::lseek(fd_, static_cast<off_t>(sizeBytes_), SEEK_SET) >= 0);
        // cutBack is true when none of this packet reached the file, or when both truncate and
        // seek worked. The seek matters because ftruncate leaves the offset past the new end, and
        // the next write would open a hole.
        throw TarnException(fmt::format("Failed to write an encoded packet of {} bytes to '{}'. {}{}", total,
                                        file_.string(), systemErrorText(error),
                                        cutBack ? "" : " The file ends with part of that packet."),
                            tessel::FILE_IO);
    }
    // Counted only once the whole packet is in the file, so it always marks the last packet
    // boundary.
    sizeBytes_ += total;
    return true;
}

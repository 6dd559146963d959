/*
 * Receives an upload of an announced size in chunks of at most 1 MiB, writing it to a hidden
 * temporary file in the target folder while an Adler-32 checksum is computed over the written
 * bytes. The file takes its real name by rename only after every byte has arrived, every write has
 * succeeded and the checksum matches; in every other case the PartialFile destructor deletes it.
 * All announced bytes are read even when the file is refused, and only a lost connection ends the
 * loop early.
 */
#include "control/FileUpload.h"

#include "filesystem/FileSystemHelpers.h"
#include "tessel/GeneralUtility.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunkBytes = 1024 * 1024;

// A file being written under a hidden temporary name; removed unless it is published.
class PartialFile {
public:
    explicit PartialFile(const fs::path& folder, const std::string& name) {
        // mkstemp replaces the six X's; the file sits beside the target so publishing is a rename
        // within one file system.
        std::string pattern = (folder / ("." + name + ".upload-XXXXXX")).string();
        fd_ = ::mkstemp(pattern.data());
        if (fd_ >= 0) {
            // The path is recorded only when the file was created, so the destructor never unlinks
            // a file this object did not make.
            path_ = pattern;
            ::fchmod(fd_, 0644);
        }
    }
    // After a successful publish the descriptor is -1 and the path empty, so nothing is closed or
    // removed.
    ~PartialFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    bool write(const uint8_t* data, std::size_t length) {
        while (length > 0) {
            const ssize_t n = ::write(fd_, data, length);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A zero-byte write counts as failure, so the loop cannot spin forever.
            if (n <= 0) {
                return false;
            }
            data += n;
            length -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // Closes the file and moves it to its final name, replacing an older file of that name.
    bool publish(const fs::path& target) {
        const int fd = fd_;
        // The descriptor is cleared before closing so the destructor never closes it twice; on a
        // failed close or rename the path remains and the destructor removes the temporary file.
        fd_ = -1;
        if (::close(fd) != 0 || ::rename(path_.c_str(), target.c_str()) != 0) {
            return false;
        }
        path_.clear();
        return true;
    }

private:
    int fd_ = -1;
    fs::path path_;
};

} // namespace

UploadResult receiveUploadedFile(tessel::CTcpipComm& connection, const FileTransferInfo& info,
                                 const fs::path& folder) {
    const std::string name = tessel::readText(info.fileName);
    UploadResult result;

    std::optional<PartialFile> file;
    fs::path target;
    if (!fs_helpers::isPlainFileName(name)) {
        spdlog::error("Refusing uploaded file '{}': only a plain file name is accepted", name);
    } else {
        std::error_code ec;
        // An empty folder means the system's temporary directory.
        const fs::path base = folder.empty() ? fs::temp_directory_path(ec) : folder;
        if (ec || base.empty()) {
            spdlog::error("Error: {}", ec.message());
        } else {
            target = base / name;
            file.emplace(base, name);
            if (!file->isOpen()) {
                spdlog::error("Error: cannot create a file in {}: {}", base.string(),
                              GeneralUtility::GetLastErrorText());
                file.reset();
            }
        }
    }

    // Read every announced byte, even when the file cannot be kept, so the next request starts in step.
    std::vector<uint8_t> chunk(static_cast<std::size_t>(std::min<uint64_t>(info.size, kChunkBytes)));
    // Adler-32 starts at 1; with a zero-size upload no chunk is read, so only a checksum of 1
    // stores the empty file.
    uint32_t adler = 1;
    bool writeFailed = false;
    for (uint64_t left = info.size; left > 0;) {
        // At most 1 MiB, so the count always fits int32_t.
        const auto n = static_cast<int32_t>(std::min<uint64_t>(left, kChunkBytes));
        if (connection.receiveBytes(chunk.data(), n) != 0) {
            result.outcome = UploadResult::Outcome::ConnectionLost;
            // The temporary file is deleted when the optional goes out of scope, and the result
            // has no path.
            return result;
        }
        left -= static_cast<uint64_t>(n);
        // After a failed write the checksum and file stop advancing, but the remaining bytes are
        // still read and discarded.
        if (file && !writeFailed) {
            adler = GeneralUtility::Adler32Update(adler, {chunk.data(), static_cast<std::size_t>(n)});
            if (!file->write(chunk.data(), static_cast<std::size_t>(n))) {
                spdlog::error("Error: writing {} failed: {}", target.string(),
                              GeneralUtility::GetLastErrorText());
                writeFailed = true;
            }
        }
    }

    // Checked in this order: refused, write failure, checksum, then publishing; the path is set
    // only when the file is stored.
    if (!file) {
        result.outcome = UploadResult::Outcome::Refused;
    } else if (writeFailed) {
        result.outcome = UploadResult::Outcome::WriteFailed;
    } else if (adler != info.checksum) {
        spdlog::error("Received checksum {}, does not match computed checksum: {}", info.checksum, adler);
        result.outcome = UploadResult::Outcome::ChecksumMismatch;
    } else if (!file->publish(target)) {
        spdlog::error("Error: storing {} failed: {}", target.string(), GeneralUtility::GetLastErrorText());
        result.outcome = UploadResult::Outcome::WriteFailed;
    } else {
        result.outcome = UploadResult::Outcome::Stored;
        result.path = target;
    }
    return result;
}

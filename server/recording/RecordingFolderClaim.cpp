/*
 * Keeps a process-wide set of claimed folders behind one mutex, each brought to one spelling so
 * that two paths to the same folder collide. The constructor spells, sorts and de-duplicates its
 * folders, checks them all under the lock and only then inserts them, so a refusal claims nothing.
 * release erases exactly the spellings the object holds, and a move hands them over and leaves the
 * source empty, so each spelling is released only once.
 */
#include "recording/RecordingFolderClaim.h"

#include "frames/TarnException.h"
#include "recording/RecordingLayout.h"
#include "tessel/Protocol.h"

#include <algorithm>
#include <fmt/format.h>
#include <mutex>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace recording {
namespace {

// Function-local statics are built on first use, whatever order other files' statics are
// initialised in.
std::mutex& claimsMutex() {
    static std::mutex mutex;
    return mutex;
}

// Under claimsMutex(). One spelling per folder: links and "." steps resolved as far as the folder exists.
std::set<fs::path>& claimedFolders() {
    static std::set<fs::path> folders;
    return folders;
}

fs::path oneSpelling(const fs::path& folder) {
    std::error_code error;
    // weakly_canonical resolves links and ".." through the existing part and normalises the rest;
    // on error the purely lexical form is used.
    auto path = fs::weakly_canonical(folder, error);
    if (error) {
        path = folder.lexically_normal();
    }
    if (!path.has_filename()) {
        path = path.parent_path(); // "/rec/take/" is "/rec/take"
    }
    return path;
}

bool isGroupFolderName(const std::string& name) {
    return name.size() == 7 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool holdsTake(const fs::path& folder) {
    std::error_code error;
    for (const char* name : {kMetadataFileName, kTimestampsFileName, kJournalFileName}) {
        if (fs::exists(folder / name, error)) {
            return true;
        }
    }
    // An empty group folder is no take; one whose emptiness cannot be read counts as one, since
    // is_empty returns false on error.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (isGroupFolderName(entry->path().filename().string()) && entry->is_directory(error) &&
            !fs::is_empty(entry->path(), error)) {
            return true;
        }
    }
    return false;
}

bool isClaimed(const fs::path& folder) {
    // Spelled before locking, so the disk is not read under the lock.
    const fs::path spelled = oneSpelling(folder);
    std::lock_guard lock(claimsMutex());
    return claimedFolders().count(spelled) != 0;
}

RecordingFolderClaim::RecordingFolderClaim(const std::vector<fs::path>& folders) {
    std::vector<fs::path> spelled;
    for (const auto& folder : folders) {
        if (!folder.empty()) {
            spelled.push_back(oneSpelling(folder));
        }
    }
    std::sort(spelled.begin(), spelled.end());
    // A folder named twice, or under two spellings, is kept once, so a recording does not collide
    // with itself at the check below.
    spelled.erase(std::unique(spelled.begin(), spelled.end()), spelled.end());
    // One lock over checks and inserts: two cameras claiming the same folder at once cannot both
    // pass.
    std::lock_guard lock(claimsMutex());
    auto& claimed = claimedFolders();
    for (const auto& folder : spelled) {
        if (claimed.count(folder) != 0) {
            throw TarnException(
                fmt::format("Cannot record into {}: another recording writes there. Recording aborted",
                            folder.string()),
                tessel::FILE_IO);
        }
        if (holdsTake(folder)) {
            throw TarnException(
                fmt::format("Cannot record into {}: it holds an earlier take. Recording aborted",
                            folder.string()),
                tessel::FILE_IO);
        }
    }
    // Inserted only after every folder passed, so a throw above leaves the set unchanged.
    for (const auto& folder : spelled) {
        claimed.insert(folder);
    }
    folders_ = std::move(spelled);
}

RecordingFolderClaim::~RecordingFolderClaim() {
    release();
}

RecordingFolderClaim::RecordingFolderClaim(RecordingFolderClaim&& other) noexcept
    : folders_(std::exchange(other.folders_, {})) {}

RecordingFolderClaim& RecordingFolderClaim::operator=(RecordingFolderClaim&& other) noexcept {
    if (this != &other) {
        // The folders held so far are freed first, or they would stay claimed for the life of the
        // process.
        release();
        folders_ = std::exchange(other.folders_, {});
    }
    return *this;
}

void RecordingFolderClaim::release() {
    if (folders_.empty()) {
        return;
    }
    std::lock_guard lock(claimsMutex());
    for (const auto& folder : folders_) {
        claimedFolders().erase(folder);
    }
    folders_.clear();
}

} // namespace recording

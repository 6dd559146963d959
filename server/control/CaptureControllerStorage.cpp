// The capture controller's storage requests: mounting and formatting (neither offered here), RAM disks and
// emptying recording folders.

#include "control/CaptureController.h"
#include "control/ServerMain.h"
#include "control/StorageDevices.h"
#include "filesystem/FileSystemHelpers.h"
#include "filesystem/PathGuards.h"
#include "recording/RecordingContents.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Records.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

// The server mounts nothing itself: volumes come and go through the system or the RAM-disk tool.
tessel::Error CCaptureController::mountStorageDevice(const tessel::StorageDeviceMount& device) {
    errno = ENOTSUP; // the text the log line carries
    spdlog::error("Problem mounting device {} at {} as type \"{}\". {}", tessel::readText(device.device),
                  tessel::readText(device.mountPoint), tessel::readText(device.fsType),
                  GeneralUtility::GetLastErrorText());
    // Every mount request ends here with GENERAL: nothing is mounted, and the request's device,
    // mount point and type only reach the log.
    return tessel::GENERAL;
}

// Like mounting, every unmount request fails with GENERAL and leaves the device as it was.
tessel::Error CCaptureController::unmountStorageDevice(const tessel::StorageDeviceMount& device) {
    spdlog::error("Problem unmounting device {}", tessel::readText(device.device));
    return tessel::GENERAL;
}

tessel::Result CCaptureController::startFormatStorageDevice(const tessel::StorageDeviceMount& device) {
    spdlog::info(
        "Storage device {} formatting requested! File system type: {}. Mount point: {}. Is mounted: {}",
        tessel::readText(device.device), tessel::readText(device.fsType), tessel::readText(device.mountPoint),
        device.isMounted);
    // The same text goes to the log and to the caller, so the reply explains the NOT_SUPPORTED on
    // its own.
    constexpr const char* kRefusal = "Storage device formatting is NOT supported on Windows!";
    spdlog::error(kRefusal);
    return tessel::Result(tessel::NOT_SUPPORTED, kRefusal);
}

// A poll has three outcomes: no job for the device gives GENERAL with inProgress false; a running
// job gives SUCCESS with inProgress true and stays listed; a finished job gives its own status and
// is dropped, so the next poll for that device gets the GENERAL "no formatter" reply.
tessel::StorageDeviceFormatProgress
CCaptureController::getFormatStorageDeviceProgress(const tessel::StorageDeviceMount& device) {
    tessel::StorageDeviceFormatProgress progress;
    progress.result = tessel::Result(tessel::SUCCESS, "");
    progress.device = device;
    progress.inProgress = false;
    const std::string name = tessel::readText(device.device);
    // Jobs are matched by the exact device text of the request; a differently spelt path for the
    // same device finds nothing.
    const auto job = std::find_if(formatJobs_.begin(), formatJobs_.end(), [&name](const auto& formatter) {
        return formatter->getDevicePath() == name;
    });
    if (job == formatJobs_.end()) {
        const std::string text = fmt::format(
            "The storage device {} has NO formatter instantiated and therefore is not in progress!", name);
        spdlog::debug(text);
        progress.result = tessel::Result(tessel::GENERAL, text);
        return progress;
    }
    if ((*job)->getProgress()) {
        progress.inProgress = true;
        return progress;
    }
    spdlog::info("Storage device {} finished formatting", name);
    // The status is read before the erase, since the iterator and the job it points to are gone
    // afterwards.
    progress.result = (*job)->getStatus();
    formatJobs_.erase(job);
    return progress;
}

tessel::CreateRamDiskResponse CCaptureController::createRamDisk(const tessel::CreateRamDiskRequest& request) {
    tessel::CreateRamDiskResponse response;
    const std::string name = tessel::readText(request.name);
    const std::string mountPoint = tessel::readText(request.mountPoint);
    std::optional<tessel::StorageDeviceMount> device;
    // A refused mount point skips creation entirely, leaving the device empty so the request takes
    // the failure path below.
    if (const auto refusal = fs_helpers::ramDiskMountPointRefusal(mountPoint, serverOwnFolders())) {
        spdlog::error("Refusing ram disk mount point \"{}\": {}", mountPoint, *refusal);
    } else {
        device = createRamDiskDevice(request);
    }
    if (device) {
        spdlog::info("Created ram disk \"{}\" of size {} MB mounted at {}", name, request.sizeMB, mountPoint);
        response.device = *device;
        response.error = tessel::SUCCESS;
        return response;
    }
    spdlog::error("Failed to create ram disk \"{}\" of size {} MB mounted at {}", name, request.sizeMB,
                  mountPoint);
    // The failure reply echoes the request's name and mount point with the default file system,
    // not mounted and marked formatted, so the caller can tell which disk failed; only the CREATE
    // error marks the failure.
    GeneralUtility::CopyStringToCharArray(name, response.device.device);
    GeneralUtility::CopyStringToCharArray(defaultRamDiskFileSystem(), response.device.fsType);
    GeneralUtility::CopyStringToCharArray(mountPoint, response.device.mountPoint);
    response.device.isMounted = false;
    response.device.isFormatted = true;
    response.error = tessel::CREATE;
    return response;
}

std::vector<tessel::DeletePathResponseInfo>
CCaptureController::deleteDirectories(std::span<const tessel::DeletePathRequestInfo> paths) {
    std::vector<tessel::DeletePathResponseInfo> results;
    results.reserve(paths.size());
    // The server's own folders are looked up once and used for every entry of the list.
    const auto keep = serverOwnFolders();
    // Each request yields one entry in request order; a refusal and a failed emptying both come
    // back as FILE_IO, and only the log tells them apart.
    for (const auto& request : paths) {
        const std::filesystem::path path = tessel::readText(request.path);
        tessel::DeletePathResponseInfo entry;
        GeneralUtility::CopyStringToCharArray(path.string(), entry.path);
        bool removed = false;
        // Where the folder lies rules out the system's and the server's own trees; what it holds rules out
        // everything else that is not a recording (a home's keys, a user's documents).
        auto refusal =
            fs_helpers::emptyDirectoryRefusal(tessel::readText(request.path), sizeof request.path, keep);
        if (!refusal) {
            refusal = recording::foreignContentsRefusal(path);
        }
        if (refusal) {
            spdlog::error("Refusing to delete the contents of {}: {}", path.string(), *refusal);
        } else {
            // Emptying stops at the first error; entries removed before it stay removed, and the
            // folder itself is kept.
            removed = fs_helpers::emptyDirectory(path);
        }
        entry.error = removed ? tessel::SUCCESS : tessel::FILE_IO;
        if (removed) {
            spdlog::info("Directory {} deleted", path.string());
        } else {
            spdlog::warn("Problem deleting directory {}", path.string());
        }
        results.push_back(entry);
    }
    return results;
}

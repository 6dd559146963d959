// The capture controller's export, plug-in, firmware-update and network-adapter requests.

#include "control/AdminServiceClient.h"
#include "control/CaptureController.h"
#include "control/ServerMain.h"
#include "filesystem/PathGuards.h"
#include "recording/ImageExporter.h"
#include "recording/RecordingContents.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Records.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <spdlog/spdlog.h>

namespace {

// An entry's destination is the client's, joined below the job's export path; it must not climb out of it
// (an absolute path or a ".." would put files anywhere the server may write).
bool staysBelowExportPath(const std::filesystem::path& relative) {
    // Refuses any root name or root directory, so "/tmp/x" is refused while "a/b" passes and then
    // has its parts checked one by one.
    if (relative.has_root_path()) {
        return false;
    }
    // Any ".." part is refused, even one that would not climb above the root, such as "a/../b";
    // "." parts pass.
    return std::none_of(relative.begin(), relative.end(),
                        [](const std::filesystem::path& part) { return part == ".."; });
}

bool sameEntry(const tessel::ExportError& error, const recording::ExportEntry& entry) {
    // Each path is cut to its reply array's size minus one, leaving room for the terminating zero,
    // so a long path is compared with only the part the array can hold.
    return tessel::readText(error.source) == entry.sourcePath.string().substr(0, sizeof(error.source) - 1) &&
           tessel::readText(error.destination) ==
               entry.destinationPath.string().substr(0, sizeof(error.destination) - 1);
}

} // namespace

std::vector<tessel::ExportError> CCaptureController::exportImages(const tessel::ExportJob& job) {
    // An empty job returns no errors and never reaches the exporter.
    if (job.entries.empty()) {
        return {};
    }
    const std::filesystem::path root(tessel::readText(job.exportPath));
    spdlog::debug("Localized export destination path: {}", root.string());

    // Fetched once for the whole job and handed to recordingFolderRefusal for each destination.
    const auto keep = serverOwnFolders();
    std::vector<recording::ExportEntry> entries;
    // Per request entry: the refusal of a destination outside the export path, or nothing when it was queued.
    std::vector<std::optional<tessel::ExportError>> outside;
    for (const ExportJobEntry& requested : job.entries) {
        recording::ExportEntry entry;
        entry.sourcePath = tessel::readText(requested.paths.source);
        const std::filesystem::path relative(tessel::readText(requested.paths.destination));
        entry.destinationPath = root / relative;
        // Checks run in order: a destination outside the root is refused without further checks;
        // otherwise recordingFolderRefusal runs, and exportDestinationRefusal runs only when that
        // finds nothing.
        auto refusal = staysBelowExportPath(relative)
                           ? fs_helpers::recordingFolderRefusal(entry.destinationPath.string(), keep)
                           : std::optional<std::string>("it is outside the export path " + root.string());
        if (!refusal) {
            // Exported files overwrite files of their names: only an earlier export's may be there.
            refusal = recording::exportDestinationRefusal(entry.destinationPath);
        }
        // A refused entry is answered INVALID with its source and full destination, and is not
        // queued; every request entry adds exactly one slot to outside, so outside stays aligned
        // with job.entries.
        if (refusal) {
            spdlog::error("Refusing export destination {}: {}", entry.destinationPath.string(), *refusal);
            tessel::ExportError refused;
            GeneralUtility::CopyStringToCharArray(entry.sourcePath.string(), refused.source);
            GeneralUtility::CopyStringToCharArray(entry.destinationPath.string(), refused.destination);
            refused.error = tessel::INVALID;
            outside.emplace_back(refused);
            continue;
        }
        entry.ranges.assign(requested.ranges.begin(), requested.ranges.end());
        // The job's single format applies to every entry.
        entry.format = job.format;
        entries.push_back(std::move(entry));
        outside.emplace_back(std::nullopt);
    }

    // Only accepted entries are handed over, so the exporter's refusals refer to positions in
    // entries, not in job.entries.
    const std::vector<tessel::ExportError> refusedByExporter = exporter_->queueExport(entries);
    // Both lists follow the request's order; merge them back into it.
    std::vector<tessel::ExportError> errors;
    // next walks refusedByExporter and queued walks entries. Example: A is refused here, while B
    // and C are queued and the exporter refuses C. A adds its own error; for B, refusal 0 does not
    // match B and queued becomes 1; for C, refusal 0 matches entries[1] and is added. The result
    // is [A, C].
    std::size_t next = 0;
    std::size_t queued = 0;
    for (const auto& refused : outside) {
        if (refused) {
            errors.push_back(*refused);
            continue;
        }
        if (next < refusedByExporter.size() && sameEntry(refusedByExporter[next], entries[queued])) {
            errors.push_back(refusedByExporter[next++]);
        }
        ++queued;
    }
    // An exporter refusal that matched no entry in order is appended at the end, so none is
    // dropped.
    for (; next < refusedByExporter.size(); ++next) {
        errors.push_back(refusedByExporter[next]);
    }
    spdlog::info("Export jobs enqueued with {} errors", errors.size());
    return errors;
}

tessel::Error CCaptureController::cancelExport() {
    // Always answers SUCCESS, whatever the exporter was doing.
    exporter_->cancel();
    return tessel::SUCCESS;
}

void CCaptureController::getExportProgress(ExportProgressResponseInfo& progress) {
    exporter_->getProgress(progress);
}
tessel::Result CCaptureController::getPlugins(std::vector<tessel::PluginInfo>& plugins) {
    // Cleared first, so every failure below returns an empty list.
    plugins.clear();
    try {
        // Detection runs before listing; a failure in either step is logged and answered GENERAL
        // with the exception's text.
        pluginManager_.detectPlugins();
    } catch (const std::exception& e) {
        const std::string text = fmt::format("Failed to load plugins: {}", e.what());
        spdlog::error(text);
        return tessel::Result(tessel::GENERAL, text);
    }
    try {
        plugins = pluginManager_.getPluginInfos();
    } catch (const std::exception& e) {
        const std::string text = fmt::format("Failed to get plugin info: {}", e.what());
        spdlog::error(text);
        return tessel::Result(tessel::GENERAL, text);
    }
    // The reply has room for the first ones only.
    if (plugins.size() > tessel::kMaxPlugins) {
        // Entries past kMaxPlugins are dropped from the end.
        plugins.resize(tessel::kMaxPlugins);
    }
    return tessel::Result(tessel::SUCCESS, "");
}

tessel::Result CCaptureController::uploadPlugin(const std::string& path) {
    try {
        pluginManager_.uploadPlugin(std::filesystem::path(path));
    } catch (const std::exception& e) {
        // A failed upload is answered INVALID with the exception's text and is not logged here.
        return tessel::Result(tessel::INVALID, fmt::format("Failed uploading plugin: {}", e.what()));
    }
    return tessel::Result(tessel::SUCCESS, "");
}
tessel::FirmwareUpdateResponseInfo
CCaptureController::startFirmwareUpdate(const FirmwareUpdateRequestInfo& request) {
    // Unused list slots keep their default answer, GENERAL for serial 0.
    tessel::FirmwareUpdateResponseInfo response;
    response.fileInfo.type = request.fileInfo.type;
    // The whole path array is copied byte for byte, not just the text up to its zero.
    std::memcpy(response.fileInfo.path, request.fileInfo.path, sizeof(response.fileInfo.path));
    // Started one after the other: each camera runs its update on a thread of its own.
    for (const tessel::serial_id_t serial : request.cameras) {
        // Answers are appended in the order of request.cameras; an unregistered serial is answered
        // OUT_OF_RANGE with that serial and does not stop the rest.
        if (CZytCamera* camera = getCamera(serial); camera != nullptr) {
            response.results.push_back(camera->startFirmwareUpdate(request.fileInfo));
        } else {
            response.results.push_back(tessel::ResponseInfo{tessel::OUT_OF_RANGE, serial});
        }
    }
    return response;
}
void CCaptureController::setNicConfig(const tessel::SetNicConfigRequestList& request,
                                      tessel::SetNicConfigResponseList& response) {
    // One answer per entry, in request order; a failed entry does not stop the entries after it.
    response.clear();
    for (const auto& entry : request) {
        response.push_back(configureNic(entry));
    }
}

tessel::SetNicConfigResponse CCaptureController::configureNic(const tessel::SetNicConfigRequest& entry) {
    tessel::SetNicConfigResponse response;
    // The answer stays GENERAL unless configuring succeeds below; the request's fields are echoed
    // back.
    response.error = tessel::GENERAL;
    GeneralUtility::CopyStringToCharArray(entry.name, response.request.name);
    // The ip and netmask arrays are copied whole, byte for byte, while the name goes through
    // CopyStringToCharArray.
    std::memcpy(response.request.ip, entry.ip, sizeof entry.ip);
    std::memcpy(response.request.netmask, entry.netmask, sizeof entry.netmask);
    response.request.mtu = entry.mtu;

    const std::string name = tessel::readText(entry.name);
    const std::string ip = tessel::readText(entry.ip);
    const std::string netmask = tessel::readText(entry.netmask);
    const std::string configured =
        fmt::format("Nic {} configured with ip {}/{}, mtu = {}", name, ip, netmask, entry.mtu);
    const std::string problem =
        fmt::format("Problem configuring Nic {} with ip {}/{}, mtu = {}", name, ip, netmask, entry.mtu);

    bool success = false;
    std::string text;
    // The NIC driver is used only when it is initialized and finds the name; in every other case
    // the request goes to the administration service.
    if (nicDriver_->isInitialized() && nicDriver_->findNicByName(name)) {
        success = nicDriver_->configureIp(name, ip, netmask, entry.mtu);
        text = success ? configured : problem;
    } else {
        // Interfaces the maker's driver does not know (other makers' adapters) are the system's own: only the
        // administration service may change them.
        const InterfaceConfigResult result = adminClient_->configureInterface(name, ip, netmask, entry.mtu);
        success = result.success;
        // On this path the logged text is the service's own message, not the fixed texts above.
        text = result.message;
    }
    // The text is only logged, at debug on success and at warn on failure; the client sees only
    // response.error.
    if (success) {
        response.error = tessel::SUCCESS;
        spdlog::debug(text);
    } else {
        spdlog::warn(text);
    }
    return response;
}

// Firmware and GenICam XML updates: the camera gives up its normal connection, reconnects for control only
// and lets a thread of its own run the SDK's update while the client polls the status.

#include "camera/ZytCamera.h"
#include "tessel/GeneralUtility.h"
#include "tessel/TextField.h"

#include <filesystem>
#include <string>

namespace {

tessel::FirmwareUpdateStatus makeStatus(int32_t inProgress, int32_t progress, int32_t error,
                                        const std::string& text) {
    tessel::FirmwareUpdateStatus status{};
    status.inProgress = inProgress;
    status.progress = progress;
    status.error = static_cast<tessel::Error>(error);
    GeneralUtility::CopyStringToCharArray(text, status.message);
    return status;
}

} // namespace

tessel::ResponseInfo CZytCamera::startFirmwareUpdate(const tessel::FirmwareFileInfo& file) {
    tessel::ResponseInfo response;
    response.serial = serial_;
    const CameraState state = getState();
    // Closed and Updating are refused because the device identity is read from the live
    // connection, and a second start would replace updateThread_ while the first update still
    // holds the camera.
    if (state == Closed || state == Updating) {
        response.error = tessel::PERMISSION;
        return response;
    }
    const std::string path = tessel::readText(file.path);
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
        log(spdlog::level::err, "Cannot find file {} to update from", path);
        response.error = tessel::NOT_EXIST;
        return response;
    }
    // The device identity is read before close(), because the maintenance-mode reopen below needs
    // it and the normal connection is gone afterwards.
    const GigEVisionDeviceInfo device = camera_.ConnectedDeviceInfo();
    if (const int32_t closed = close(); closed != 0) {
        log(spdlog::level::err, "Problem closing, cannot update");
        response.error = static_cast<tessel::Error>(closed);
        return response;
    }
    // Holding cameraLock_ until this function returns makes the update thread's own lock_guard
    // wait until the reopen, status reset and state change are all done.
    std::lock_guard lock(cameraLock_);
    // The flag is set before ZYT_CameraOpen so that the reopen gives the control-only connection
    // that the SDK update runs over.
    camera_.MaintenanceMode = true;
    if (const ZYT_ERROR opened = ZYT_CameraOpen(&camera_, &device, nullptr); opened != ZYT_SUCCESS) {
        log(spdlog::level::err, "Problem opening, cannot update. ZYT_CameraOpen returned: {}", opened);
        response.error = tessel::CAM_OPEN;
        return response;
    }
    {
        // The status is reset before the state becomes Updating, so a client polling after the
        // state change never reads the final status of an earlier update.
        std::unique_lock statusLock(updateStatusLock_);
        updateStatus_ = makeStatus(1, 0, 0, "");
    }
    // The state is set before the thread starts, because the thread's first step rejects any state
    // other than Updating.
    setState(Updating);
    // The previous update thread, if any, has finished: its camera went back to Closed.
    updateThread_ = std::jthread([this, file](std::stop_token) { firmwareUpdateThread(file); });
    log(spdlog::level::info, "Started update of type {} from file {}", static_cast<int32_t>(file.type), path);
    response.error = tessel::SUCCESS;
    return response;
}

// Takes the file by value because it runs on updateThread_ after the caller's argument is gone. On
// success the progress and final status come from firmwareUpdateProgress; this function only logs
// the result.
void CZytCamera::firmwareUpdateThread(tessel::FirmwareFileInfo file) {
    if (getState() != Updating) {
        std::unique_lock statusLock(updateStatusLock_);
        updateStatus_ = makeStatus(0, 0, 1, "Not in correct state for update");
        return;
    }
    // Waits until the start has returned; parameter operations wait here until the update ends.
    std::lock_guard lock(cameraLock_);
    const std::string path = tessel::readText(file.path);
    const auto type = static_cast<int32_t>(file.type);
    ZYT_ERROR result = ZYT_SUCCESS;
    // Type 0 runs a firmware upgrade and type 1 programs the GenICam XML; the SDK reports both
    // through the same progress callback.
    if (type == 0) {
        result = camera_.FirmwareUpgrade(path.c_str(), false, &CZytCamera::firmwareUpdateProgress, this);
    } else if (type == 1) {
        result = camera_.ProgramXML(path.c_str(), &CZytCamera::firmwareUpdateProgress, this);
    } else {
        // No SDK call runs for an unknown type, so no FINISHED callback will come and the final
        // status must be written here.
        std::unique_lock statusLock(updateStatusLock_);
        updateStatus_ = makeStatus(0, 0, tessel::INVALID, "Invalid Firmware update type");
        result = ZYT_ERR_UPDATE_FAILED;
    }
    if (result == ZYT_SUCCESS) {
        log(spdlog::level::info, "Update of type {} from file {} completed successfully", type, path);
    } else {
        log(spdlog::level::err, "Problem with update of type {} from file {}", type, path);
    }
    // The camera is closed and marked Closed whatever the result, so the client has to reopen it
    // normally after any update.
    ZYT_CameraClose(&camera_);
    setState(Closed);
}

// A static SDK callback: context is the `this` passed to FirmwareUpgrade or ProgramXML, and a null
// text is treated as an empty message.
void CZytCamera::firmwareUpdateProgress(void* context, int32_t code, int32_t value, const char* text) {
    auto& camera = *static_cast<CZytCamera*>(context);
    const std::string message = text != nullptr ? text : "";
    switch (code) {
    case Quorvane::ZYT_UPDATE_STARTED:
        camera.log(spdlog::level::debug, "Firmware update started, message {}", message);
        break;
    case Quorvane::ZYT_UPDATE_PROGRESS: {
        std::unique_lock statusLock(camera.updateStatusLock_);
        // The log fires only when the percentage changes (or is negative), but the status is
        // rewritten every time so the latest message still reaches the client.
        if (value != camera.updateStatus_.progress || value < 0) {
            camera.log(spdlog::level::debug, "Firmware update, progress: {}%", value);
        }
        camera.updateStatus_ = makeStatus(1, value, 0, message);
        break;
    }
    // An exception is only logged; the status the client sees changes only with the FINISHED
    // callback that follows.
    case Quorvane::ZYT_UPDATE_EXCEPTION:
        camera.log(spdlog::level::err, "Exception occured durring firmware update, error code: {} message {}",
                   value, message);
        break;
    // Any nonzero value marks the update as failed with FIRMWARE_UPDATE. In both cases progress is
    // forced to 100 and inProgress to 0, so the client stops polling.
    case Quorvane::ZYT_UPDATE_FINISHED: {
        int32_t error = 0;
        if (value != 0) {
            camera.log(spdlog::level::err, "Update failed with error code: {}. Message: {}", value, message);
            error = tessel::FIRMWARE_UPDATE;
        } else {
            camera.log(spdlog::level::info, "Update completed successfully. Message: {}", message);
        }
        std::unique_lock statusLock(camera.updateStatusLock_);
        camera.updateStatus_ = makeStatus(0, 100, error, message);
        break;
    }
    default:
        break;
    }
}

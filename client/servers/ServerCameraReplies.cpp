// What the server object does with its cameras when the capture server answers: the periodic camera
// discovery (addresses and adapters kept up to date, ready cameras opened), list-open answers, look-up
// tables, parameter broadcasts, the CPU performance-scaling answer, and the CPU numbers of each camera's
// threads.

#include "servers/Server.h"

#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "cameras/CameraStatus.h"
#include "cameras/Lut.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Nic.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"

#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vela {

namespace {

// Any depth other than Depth10 is named Depth12.
const char* lutDepthName(Lut::LutDepth depth) {
    return depth == Lut::Depth10 ? "Depth10" : "Depth12";
}

} // namespace

// Returns the first adapter in interfaces_ order that holds the camera, or nullptr when none does.
Nic* Server::nicHoldingCamera(const Camera* camera) const {
    for (Nic* nic : interfaces_) {
        if (nic->containsCamera(camera)) {
            return nic;
        }
    }
    return nullptr;
}

void Server::cameraDiscoveryReplyRecv(std::vector<tessel::CameraDiscoveryInfo> cameraInfo) {
    // Ignored unless the run state is SystemUp, so no discovery acts while connecting, updating or
    // down. Records are split by serial: those of this server's cameras go into a map, and all
    // others go to the unknown list. In the map a repeated serial keeps its first record, because
    // emplace does not overwrite.
    if (status_->serverRunState() != ServerStatus::SystemUp) {
        return;
    }
    std::map<tessel::serial_id_t, tessel::CameraDiscoveryInfo> known;
    std::vector<tessel::CameraDiscoveryInfo> unknown;
    for (const tessel::CameraDiscoveryInfo& record : cameraInfo) {
        if (hasCamera(record.camera.serial)) {
            known.emplace(record.camera.serial, record);
        } else {
            unknown.push_back(record);
        }
    }

    // A known camera gets its address and MAC from its record and moves to the adapter named in
    // it. If that name matches no adapter, the camera leaves its old one and joins none. A camera
    // missing from this round loses its discovered address.
    for (Camera* camera : cameras_) {
        Nic* current = nicHoldingCamera(camera);
        // An adapter being reconfigured is about to give its cameras new addresses: leave them be.
        if (current != nullptr && current->state() == Nic::NicStateConfiguring) {
            continue;
        }
        const auto found = known.find(camera->serialId());
        if (found == known.end()) {
            camera->info()->clearDiscoveredAddress();
            // An open camera stays with its adapter: it may only have missed this discovery.
            if (current != nullptr && camera->status()->isClosed()) {
                current->removeCamera(camera);
            }
            continue;
        }
        const tessel::CameraDiscoveryInfo& record = found->second;
        camera->info()->updateDiscoveredAddress(record);
        camera->info()->setMacAddress(QString::fromStdString(tessel::readText(record.macAddress)));
        Nic* named = findNic(QString::fromStdString(tessel::readText(record.nicName)));
        if (named == current) {
            continue;
        }
        if (current != nullptr) {
            current->removeCamera(camera);
        }
        if (named != nullptr) {
            named->addCamera(camera);
        }
    }

    // Every discovery hands over its whole list of unknown records, an empty one included.
    discoveredDevices_->setCameras(unknown);

    std::vector<Camera*> ready;
    for (Nic* nic : interfaces_) {
        const std::vector<Camera*> cameras = nic->camerasToConfigure();
        ready.insert(ready.end(), cameras.begin(), cameras.end());
    }
    // CPU numbers are assigned before the opens below so that each closed camera opens with them;
    // force is false, so open cameras keep theirs.
    autoAssignCpus(false);
    // Every ready camera is opened with the same initial stream setting taken from the server
    // info.
    const auto setting = static_cast<Camera::StreamSetting>(info_->initialStreamSetting());
    for (Camera* camera : ready) {
        camera->open(setting);
    }
}

void Server::cameraListOpenListReplyRecv(std::vector<tessel::OpenCameraResponseInfo> camOpenResponses) {
    for (const tessel::OpenCameraResponseInfo& response : camOpenResponses) {
        if (Camera* camera = findCamera(response.serial)) {
            camera->injectOpenResponse(response);
        }
    }
}

void Server::applyLutToAllCameras(const std::vector<uint>& entries) {
    // Rounded, so that a table of 2^n entries gives n even when log2 comes out a hair below.
    const int depth =
        entries.empty() ? 0 : static_cast<int>(std::log2(static_cast<double>(entries.size())) + 0.5);
    const Lut::LutDepth target = depth == 10 ? Lut::Depth10 : Lut::Depth12;
    std::vector<tessel::serial_id_t> serials;
    std::map<tessel::serial_id_t, Lut::LutDepth> excluded;
    for (Camera* camera : cameras_) {
        if (!camera->status()->isOpen()) {
            continue;
        }
        if (camera->info()->lutDepth() == target) {
            serials.push_back(camera->serialId());
            camera->setLutApplying(true);
        } else {
            excluded.emplace(camera->serialId(), camera->info()->lutDepth());
        }
    }
    emit applyLutToCameraListRequestSend(serials, entries);
    for (const auto& [serial, cameraDepth] : excluded) {
        log(LogLevel::Warning,
            "Camera {} with bit depth {} does not match the target bit depth {}. This camera was excluded "
            "from "
            "Apply To All",
            serial, lutDepthName(cameraDepth), lutDepthName(target));
    }
}

// A single camera gets the table without the depth check of applyLutToAllCameras; a null camera is
// ignored.
void Server::applyLutToCamera(Camera* camera, const std::vector<uint>& entries) {
    if (camera == nullptr) {
        return;
    }
    camera->setLutApplying(true);
    emit applyLutToCameraListRequestSend({camera->serialId()}, entries);
}

void Server::applyLutToCameraListReplyRecv(std::vector<tessel::ResponseInfo> responses) {
    for (const tessel::ResponseInfo& response : responses) {
        if (Camera* camera = findCamera(response.serial)) {
            // The applying flag is cleared before the result is reported to the camera; replies
            // for unknown serials are skipped.
            camera->setLutApplying(false);
            camera->applyLutReplyRecv(response.error == tessel::SUCCESS);
        }
    }
}

void Server::broadcastParameterList(const std::vector<Camera*>& cameras,
                                    const QList<tessel::CAMERA_PARAMETER>& parameters) {
    // Every camera given is included unchecked; the parameters are copied from the QList into a
    // std::vector in the same order.
    std::vector<tessel::serial_id_t> serials;
    for (const Camera* camera : cameras) {
        serials.push_back(camera->serialId());
    }
    emit broadcastParametersRequestSend(
        serials, std::vector<tessel::CAMERA_PARAMETER>(parameters.begin(), parameters.end()));
}

void Server::broadcastParametersReplyRecv(bool allSuccess) {
    if (allSuccess) {
        log(LogLevel::Info, "Broadcasted parameters successfully");
    } else {
        log(LogLevel::Error, "Error during broadcasting parameters");
    }
}

void Server::broadcastParametersToCameraRecv(tessel::serial_id_t serialId, bool success,
                                             QList<tessel::CAMERA_PARAMETER> parameterList,
                                             std::vector<std::string> invalidParameters) {
    if (Camera* camera = findCamera(serialId)) {
        camera->setParameterListReplyRecv(success, parameterList, invalidParameters);
    }
}

void Server::cpuPerformanceScalingReplyRecv(tessel::Result result) {
    // Only a failure is logged; success leaves no trace.
    if (result.error != tessel::SUCCESS) {
        log(LogLevel::Error, "{}. Error code: {}", tessel::readText(result.message),
            tessel::errorName(result.error));
    }
}

// Automatic mode spreads cameras by their position in cameras_: with 8 cores half is 4, so the
// camera at position 5 gets stream and thumbnail CPU 1 and save CPU 5. Manual mode keeps each
// camera's own numbers but caps them at cores minus 1, or at 0 below two cores. Automatic mode on
// fewer than two cores puts everything on CPU 0.
void Server::autoAssignCpus(bool force) {
    const int cores = info_->cpuCoreCount();
    const bool automatic = info_->autoConfigureCpus();
    const int limit = cores < 2 ? 0 : cores - 1;
    const int half = cores / 2;
    int i = 0;
    for (Camera* camera : cameras_) {
        // The position counts every camera, skipped ones included, so an open camera still uses up
        // its slot.
        const int position = i++;
        // An open camera runs on the numbers it was opened with; new ones reach it with its next open.
        if (!camera->status()->isClosed() && !(automatic && force)) {
            continue;
        }
        const CameraInfo* info = camera->info();
        if (!automatic) {
            camera->setCpuAssignment(std::min(info->streamCpu(), limit),
                                     std::min(info->thumbnailCpu(), limit), std::min(info->saveCpu(), limit));
        } else if (cores >= 2) {
            const int lower = position % half;
            camera->setCpuAssignment(lower, lower, half + lower);
        } else {
            camera->setCpuAssignment(0, 0, 0);
        }
    }
}

} // namespace vela

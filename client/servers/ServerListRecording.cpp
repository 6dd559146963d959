// The start of a recording on every server and its synchronised end: PTP-triggered cameras recording to a
// disk all stop at one common frame number per frame rate, set once every server has said how far its
// cameras are; the other cameras are stopped at once.

#include "servers/ServerList.h"

#include "cameras/CameraStatus.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace vela {

namespace {

// A quarter of a second of frames beyond the frames saved so far, in the unsigned 32-bit arithmetic of the
// frame counters.
uint32_t endFrame(uint32_t framesSaved, int32_t frameRate) {
    return framesSaved + (static_cast<uint32_t>(frameRate) * 250u) / 1000u + 1u;
}

// Whether no server's answer is outstanding any more.
template <typename Replies> bool allArrived(const Replies& replies) {
    return std::all_of(replies.cbegin(), replies.cend(), [](const auto& reply) { return reply.has_value(); });
}

bool stopsAtCommonFrame(const Camera* camera) {
    return camera->isPtpTriggered() && camera->recordingStorageDevice() != nullptr &&
           camera->status()->isRecordingActive();
}

} // namespace

void ServerList::startRecordingOnServers(const std::vector<tessel::StartRecordingRequestInfo>& requests) {
    for (Server* server : servers_) {
        server->startRecording(requests);
    }
}

void ServerList::stopRecordingOnServers(const std::vector<Camera*>& cameras) {
    recordLimitReplies_.clear();
    stoppingCameras_.assign(cameras.begin(), cameras.end());
    // Only a connected server can answer: a server that is down has closed its cameras already, and waiting
    // for it would keep every other server's cameras recording.
    std::vector<Server*> asked;
    for (Server* server : servers_) {
        if (server->status()->isConnected()) {
            // In place rather than insert(nullopt): GCC 12 takes the temporary optional for uninitialised.
            recordLimitReplies_[server].reset();
            asked.push_back(server);
        }
    }
    for (Server* server : asked) {
        std::vector<Camera*> limited;
        std::vector<Camera*> direct;
        for (Camera* camera : server->camerasOnServer(cameras)) {
            (stopsAtCommonFrame(camera) ? limited : direct).push_back(camera);
        }
        server->requestRecordLimitInfo(limited);
        if (!direct.empty()) {
            server->stopRecording(direct);
        }
    }
    if (recordLimitReplies_.isEmpty()) {
        stoppingCameras_.clear();
    }
}

void ServerList::recordLimitInfoReceived(
    vela::Server* responseServer, std::vector<tessel::GetRecordLimitInfoResponseInfo> recordLimitInfo) {
    const auto entry = recordLimitReplies_.find(responseServer);
    if (entry == recordLimitReplies_.end()) {
        return; // no synchronised stop waits for this server (any more)
    }
    entry.value() = std::move(recordLimitInfo);
    if (allArrived(recordLimitReplies_)) {
        sendRecordLimits();
    }
}

void ServerList::sendRecordLimits() {
    // The servers are walked in list order, so the first camera seen at a rate is the same on every run.
    std::map<int32_t, uint32_t> endFrames;
    std::vector<std::pair<Server*, std::vector<tessel::SetRecordLimitRequestInfo>>> requests;
    for (Server* server : servers_) {
        const auto entry = recordLimitReplies_.constFind(server);
        if (entry == recordLimitReplies_.constEnd()) {
            continue;
        }
        std::vector<tessel::SetRecordLimitRequestInfo> limits;
        for (const tessel::GetRecordLimitInfoResponseInfo& element : **entry) {
            const auto [rate, inserted] =
                endFrames.try_emplace(element.frameRate, endFrame(element.framesSaved, element.frameRate));
            limits.push_back({element.serial, rate->second});
        }
        requests.emplace_back(server, std::move(limits));
    }
    recordLimitReplies_.clear();
    stoppingCameras_.clear();
    for (auto& [server, limits] : requests) {
        emit server->setRecordLimitCameraListRequestSend(limits);
    }
}

void ServerList::serverCannotAnswer(Server* server) {
    const auto entry = recordLimitReplies_.constFind(server);
    if (entry == recordLimitReplies_.constEnd() || entry->has_value()) {
        return;
    }
    log(LogLevel::Error,
        fmt::format("Server {}:{} left before telling how far its cameras recorded; stopping every camera "
                    "still recording without a common end frame.",
                    server->info()->ip(), server->info()->port()));
    stopRecordingWithoutLimit();
}

void ServerList::forgetRecordLimitReply(Server* server) {
    if (!recordLimitReplies_.remove(server)) {
        return;
    }
    if (!recordLimitReplies_.isEmpty() && allArrived(recordLimitReplies_)) {
        sendRecordLimits();
    }
}

void ServerList::stopRecordingWithoutLimit() {
    if (recordLimitReplies_.isEmpty()) {
        return;
    }
    std::vector<Camera*> cameras;
    for (const QPointer<Camera>& camera : stoppingCameras_) {
        if (camera != nullptr) {
            cameras.push_back(camera);
        }
    }
    recordLimitReplies_.clear();
    stoppingCameras_.clear();
    for (const auto& [server, own] : serverCameraGroups(cameras)) {
        if (server->status()->isConnected()) {
            server->stopRecording(own);
        }
    }
}

} // namespace vela

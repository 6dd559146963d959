#pragma once
// A recording rig for the recording manager's tests: one real capture server with simulated cameras, reached
// through a relay that keeps every request, its cameras adopted and opened (streaming unless told), and the
// server's own system disk adopted as the operator would, so every camera records into the server's temporary
// home.

#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceList.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"
#include "servers/ServerStatus.h"

#include "Adoption.h"
#include "ClientTestServer.h"
#include "RecordingRelay.h"
#include "SimRig.h"

#include <QDir>
#include <QtTest>

#include <cstring>
#include <vector>

namespace vela::test {

class RecordingRig {
public:
    // `cameras` behind "ZYT 1:0" of a rig on subnet `subnet`; the server is added to `list` (which owns the
    // server object and outlives the rig's use of it). `emulatedGpu` gives the server its emulated GPU.
    // Without `throughRelay` the client connects to the server itself, so it can reconnect to a restarted
    // server (the relay serves one connection); the request lists then stay empty.
    RecordingRig(ServerList* list, const std::vector<testing_support::SimCamera>& cameras, int subnet,
                 bool emulatedGpu = false, Camera::StreamSetting setting = Camera::StreamNoThumbail,
                 bool throughRelay = true)
        : capture_(testing_support::ClientTestServer::Options{
              .emulatedGpu = emulatedGpu, .rigJson = testing_support::simRigJson(cameras, subnet)}),
          relay_(capture_.port()) {
        if (!capture_.ready()) {
            failure_ = QStringLiteral("the capture server did not start");
            return;
        }
        list->userAddServer(QStringLiteral("127.0.0.1"), throughRelay ? relay_.port() : capture_.port());
        server_ = list->serverObjects().isEmpty()
                      ? nullptr
                      : list->serverObjects().at(list->serverObjects().size() - 1);
        if (server_ == nullptr ||
            !QTest::qWaitFor([this] { return server_->status()->serverRunState() == ServerStatus::SystemUp; },
                             30000)) {
            failure_ = QStringLiteral("the server did not come up");
            return;
        }
        server_->info()->setInitialStreamSetting(setting);
        const CameraStatus::CameraState reached =
            setting == Camera::NoStream ? CameraStatus::CameraOpened : CameraStatus::CameraStreaming;
        for (const testing_support::SimCamera& camera : cameras) {
            Camera* adopted = adoptCamera(server_, QStringLiteral("ZYT 1:0"), camera.serial);
            if (adopted == nullptr) {
                failure_ = QStringLiteral("camera %1 was not reported").arg(camera.serial);
                return;
            }
            cameras_.push_back(adopted);
        }
        if (!QTest::qWaitFor(
                [&] {
                    return std::all_of(cameras_.begin(), cameras_.end(),
                                       [&](const Camera* c) { return c->status()->state() == reached; });
                },
                30000)) {
            failure_ = QStringLiteral("the cameras did not reach their stream setting's state");
            return;
        }
        adoptHomeDisk();
    }

    bool ready() const { return failure_.isEmpty(); }
    const QString& failure() const { return failure_; }
    Server* server() const { return server_; }
    const std::vector<Camera*>& cameras() const { return cameras_; }
    StorageDevice* disk() const { return disk_; }
    testing_support::ClientTestServer& capture() { return capture_; }
    // Between client and server unless the rig was made without it.
    testing_support::RecordingRelay& relay() { return relay_; }

    // The requests the client sent since request number `from`, of one type.
    std::vector<testing_support::RecordedRequest> requestsOf(int32_t type, std::size_t from = 0) const {
        std::vector<testing_support::RecordedRequest> matching;
        const auto all = testing_support::splitRequests(relay_.clientBytes());
        for (std::size_t i = from; i < all.size(); ++i) {
            if (all[i].type == type) {
                matching.push_back(all[i]);
            }
        }
        return matching;
    }
    std::size_t requestCount() const { return testing_support::splitRequests(relay_.clientBytes()).size(); }
    // The replies to requests of one type, in order.
    std::vector<testing_support::RecordedReply> repliesTo(int32_t type) const {
        const auto requests = testing_support::splitRequests(relay_.clientBytes());
        const auto replies = testing_support::splitReplies(relay_.serverBytes(), requests);
        std::vector<testing_support::RecordedReply> matching;
        for (std::size_t i = 0; i < replies.size() && i < requests.size(); ++i) {
            if (requests[i].type == type) {
                matching.push_back(replies[i]);
            }
        }
        return matching;
    }

    template <typename T> static T bodyAs(const std::vector<uint8_t>& body) {
        T record{};
        std::memcpy(static_cast<void*>(&record), body.data(), std::min(body.size(), sizeof(T)));
        return record;
    }

private:
    // The disk the server reports for its temporary home, adopted and given to every camera. The server
    // records to "LumoraProData" below its home on the system disk.
    void adoptHomeDisk() {
        const QString home = QString::fromStdString(capture_.home().string());
        DiscoveredStorage chosen;
        const bool seen = QTest::qWaitFor(
            [&] {
                int best = -1;
                for (const DiscoveredStorage& storage : server_->discoveredDevices()->storage()) {
                    const QString mount = QDir::cleanPath(storage.mountPoint());
                    const bool holds =
                        mount == QStringLiteral("/") || home.startsWith(mount + QLatin1Char('/'));
                    if (holds && mount.size() > best) {
                        best = static_cast<int>(mount.size());
                        chosen = storage;
                    }
                }
                return best >= 0;
            },
            10000);
        if (!seen) {
            failure_ = QStringLiteral("the server reported no disk holding its home");
            return;
        }
        server_->userAddStorageToSystem(chosen);
        disk_ = server_->storageDeviceList()->findByName(chosen.device());
        if (disk_ == nullptr || !disk_->imageAbsoluteDir().startsWith(home)) {
            failure_ = QStringLiteral("the adopted disk does not record below the server's home");
            return;
        }
        for (Camera* camera : cameras_) {
            camera->userAssignStorageDevice(disk_);
        }
    }

    testing_support::ClientTestServer capture_;
    testing_support::RecordingRelay relay_;
    Server* server_ = nullptr;      // owned by the list
    std::vector<Camera*> cameras_;  // owned by the server
    StorageDevice* disk_ = nullptr; // owned by the server's device list
    QString failure_;
};

} // namespace vela::test

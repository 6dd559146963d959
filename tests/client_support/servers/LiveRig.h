#pragma once
// A live rig for the views' tests: one real capture server with simulated cameras, added to a server list as
// the operator adds one (by address and port), its cameras adopted into the list's first display group and
// streaming with the given setting. The back end must be made with LUMORAPRO_MANUAL_START set, so the list
// does not try to start a local server of its own on the test's port.

#include "Adoption.h"
#include "ClientTestServer.h"
#include "SimRig.h"

#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"
#include "servers/ServerStatus.h"

#include <QHostAddress>
#include <QtTest>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vela::test {

class LiveRig {
public:
    // A camera to adopt: the adapter port it sits behind (as the server names it) and its serial number.
    struct Member {
        QString adapter;
        tessel::serial_id_t serial = 0;
    };
    struct Options {
        std::optional<std::string> rigJson; // nothing: the simulated SDK's default rig of four cameras
        std::vector<Member> members;        // empty: every camera of the default rig
        Camera::StreamSetting setting = Camera::StreamWithThumbnail;
        // Each wait's bound, for a server that has stalled: a loaded machine takes seconds per request.
        int timeoutMs = 60000;
    };

    // The default rig's four cameras: two behind each port of adapter 1.
    static std::vector<Member> defaultMembers() {
        return {{QStringLiteral("ZYT 1:0"), 21000101},
                {QStringLiteral("ZYT 1:0"), 21000102},
                {QStringLiteral("ZYT 1:1"), 21000203},
                {QStringLiteral("ZYT 1:1"), 21000204}};
    }

    // `count` cameras of `width` x `height` behind "ZYT 1:0", serials 41000101, 41000102, ...
    static Options simulated(int count, uint32_t width = 640, uint32_t height = 480, double frameRate = 30) {
        Options options;
        std::vector<testing_support::SimCamera> cameras;
        for (int i = 0; i < count; ++i) {
            const auto serial = static_cast<tessel::serial_id_t>(41000101 + i);
            cameras.push_back({.serial = serial, .width = width, .height = height, .frameRate = frameRate});
            options.members.push_back({QStringLiteral("ZYT 1:0"), serial});
        }
        options.rigJson = testing_support::simRigJson(cameras, 41);
        return options;
    }

    // Starts the server, adds it to `list` (which the caller keeps, and which owns the server object) and
    // waits until every member camera is adopted and in the state its setting leads to (with its thumbnails
    // started when the setting has them).
    LiveRig(ServerList* list, Options options)
        : capture_(testing_support::ClientTestServer::Options{.rigJson = options.rigJson}) {
        if (!capture_.ready()) {
            failure_ = QStringLiteral("the capture server did not start");
            return;
        }
        const int before = list->serverObjects().size();
        list->userAddServer(QStringLiteral("127.0.0.1"), capture_.port());
        if (list->serverObjects().size() != before + 1) {
            failure_ = QStringLiteral("the server list did not take the server");
            return;
        }
        server_ = list->serverObjects().at(before);
        if (!QTest::qWaitFor([this] { return server_->status()->serverRunState() == ServerStatus::SystemUp; },
                             options.timeoutMs)) {
            failure_ = QStringLiteral("the server did not come up");
            return;
        }
        server_->info()->setInitialStreamSetting(options.setting);
        const std::vector<Member> members = options.members.empty() ? defaultMembers() : options.members;
        for (const Member& member : members) {
            Camera* camera = adoptCamera(server_, member.adapter, member.serial);
            if (camera == nullptr) {
                failure_ = QStringLiteral("camera %1 was not reported behind %2")
                               .arg(member.serial)
                               .arg(member.adapter);
                return;
            }
            cameras_ << camera;
        }
        const CameraStatus::CameraState reached =
            options.setting == Camera::NoStream ? CameraStatus::CameraOpened : CameraStatus::CameraStreaming;
        // A camera asks for its thumbnails only once its stream has started, one request after another on the
        // server's connection: streaming alone says nothing about images on their way.
        const bool thumbnails = options.setting == Camera::StreamWithThumbnail;
        const bool settled = QTest::qWaitFor(
            [&] {
                for (Camera* camera : std::as_const(cameras_)) {
                    if (camera->status()->state() != reached ||
                        (thumbnails && !camera->status()->isThumbnailActive())) {
                        return false;
                    }
                }
                return true;
            },
            options.timeoutMs);
        if (!settled) {
            failure_ =
                QStringLiteral("the cameras did not reach their stream setting's state (with thumbnails "
                               "when it has them)");
        }
    }

    bool ready() const { return failure_.isEmpty(); }
    // Why the rig is not ready, for QVERIFY2.
    const QString& failure() const { return failure_; }
    Server* server() const { return server_; }
    const QList<Camera*>& cameras() const { return cameras_; }
    testing_support::ClientTestServer& capture() { return capture_; }

private:
    testing_support::ClientTestServer capture_;
    Server* server_ = nullptr; // owned by the list
    QList<Camera*> cameras_;   // owned by the server
    QString failure_;
};

} // namespace vela::test

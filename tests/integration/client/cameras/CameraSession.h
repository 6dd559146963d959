#pragma once
// A server object connected to the real capture server with its simulated cameras through a recording relay,
// with settings and a log list of its own, and the operator's adoption of the adapters and cameras the
// server discovers (what the device views do).

#include "cameras/Camera.h"
#include "log/LogMessageList.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Nic.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"
#include "settings/AppSettings.h"

#include "ClientTestServer.h"
#include "RecordingRelay.h"

#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <QHostAddress>
#include <QList>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace vela::test {

class CameraSession {
public:
    explicit CameraSession(testing_support::ClientTestServer::Options options = {})
        : capture_(std::make_unique<testing_support::ClientTestServer>(std::move(options))) {
        if (!capture_->ready()) {
            return;
        }
        relay_ = std::make_unique<testing_support::RecordingRelay>(capture_->port());
        server_ = std::make_unique<Server>(context_, QHostAddress(QStringLiteral("127.0.0.1")),
                                           relay_->port(), QString(), QString());
    }

    // Up within 20 s.
    bool connected() {
        return server_ != nullptr &&
               QTest::qWaitFor(
                   [this] { return server_->status()->serverRunState() == ServerStatus::SystemUp; }, 20000);
    }

    Server& server() { return *server_; }
    AppSettings& settings() { return settings_; }
    LogMessageList& log() { return log_; }

    // The adapter of that name the server reported, adopted; null when it was not reported within 10 s.
    Nic* adoptNic(const QString& name) {
        DiscoveredNic found;
        const bool seen = QTest::qWaitFor(
            [&] {
                const auto nics = server_->discoveredDevices()->nics();
                const auto it = std::find_if(nics.begin(), nics.end(),
                                             [&](const DiscoveredNic& nic) { return nic.name() == name; });
                if (it != nics.end()) {
                    found = *it;
                }
                return it != nics.end();
            },
            10000);
        if (!seen) {
            return nullptr;
        }
        auto* nic = new Nic(context_, found.mac(), server_.get());
        nic->updateFromNicInfo(found.record());
        server_->addNic(nic);
        return nic;
    }

    // The camera the server discovered, adopted (behind its adapter when that is adopted); null when it was
    // not discovered within 10 s.
    Camera* adoptCamera(tessel::serial_id_t serial) {
        DiscoveredCamera found;
        const bool seen = QTest::qWaitFor(
            [&] {
                const auto cameras = server_->discoveredDevices()->cameras();
                const auto it =
                    std::find_if(cameras.begin(), cameras.end(),
                                 [&](const DiscoveredCamera& camera) { return camera.serial() == serial; });
                if (it != cameras.end()) {
                    found = *it;
                }
                return it != cameras.end();
            },
            10000);
        if (!seen) {
            return nullptr;
        }
        server_->addDiscoveredCamera(found.record());
        return server_->findCamera(serial);
    }

    // The cameras adopted behind the adapter of that name and opened by the server object's next discovery
    // with `setting`, their parameter lists received; in the order of `serials`, empty when a step failed
    // (within 20 s each).
    std::vector<Camera*> openBehindAdapter(const QString& port,
                                           const std::vector<tessel::serial_id_t>& serials,
                                           Camera::StreamSetting setting) {
        // Each step that fails says so: the caller only sees the empty list.
        if (!connected()) {
            qWarning("the capture server %s",
                     server_ == nullptr ? "did not start" : "was not up within 20 s");
            return {};
        }
        server_->info()->setInitialStreamSetting(setting);
        if (adoptNic(port) == nullptr) {
            qWarning("adapter %s was not reported within 10 s", qPrintable(port));
            return {};
        }
        std::vector<Camera*> cameras;
        std::vector<std::unique_ptr<QSignalSpy>> lists;
        for (const tessel::serial_id_t serial : serials) {
            Camera* camera = adoptCamera(serial);
            if (camera == nullptr) {
                qWarning("camera %u was not discovered within 10 s", serial);
                return {};
            }
            cameras.push_back(camera);
            lists.push_back(std::make_unique<QSignalSpy>(camera, &Camera::parameterListUpdated));
        }
        const CameraStatus::CameraState reached =
            setting == Camera::NoStream ? CameraStatus::CameraOpened : CameraStatus::CameraStreaming;
        const bool opened = QTest::qWaitFor(
            [&] {
                return std::all_of(
                           cameras.begin(), cameras.end(),
                           [reached](Camera* camera) { return camera->status()->state() == reached; }) &&
                       std::all_of(lists.begin(), lists.end(),
                                   [](const auto& spy) { return !spy->isEmpty(); });
            },
            20000);
        if (!opened) {
            for (std::size_t i = 0; i < cameras.size(); ++i) {
                qWarning("camera %u: state %d, parameter list %s after 20 s", cameras[i]->serialId(),
                         static_cast<int>(cameras[i]->status()->state()),
                         lists[i]->isEmpty() ? "not received" : "received");
            }
            return {};
        }
        return cameras;
    }

    std::vector<testing_support::RecordedRequest> requests() const {
        return testing_support::splitRequests(relay_->clientBytes());
    }
    std::size_t requestCount() const { return requests().size(); }
    // The requests since `from` that the cameras sent, without the server object's own poll.
    std::vector<testing_support::RecordedRequest> cameraRequestsSince(std::size_t from) const {
        static const QList<int32_t> poll = {GET_SYSTEM_DEVICES, GET_CAMERA_CONFIG, GET_TARN_STATUS,
                                            GET_SYSTEM_MESSAGES};
        std::vector<testing_support::RecordedRequest> seen;
        const auto all = requests();
        for (std::size_t i = from; i < all.size(); ++i) {
            if (!poll.contains(all[i].type)) {
                seen.push_back(all[i]);
            }
        }
        return seen;
    }
    std::vector<int32_t> cameraRequestTypesSince(std::size_t from) const {
        std::vector<int32_t> types;
        for (const auto& request : cameraRequestsSince(from)) {
            types.push_back(request.type);
        }
        return types;
    }

    // The messages logged since the last call, as "level message".
    QStringList takeLines() {
        QStringList lines;
        for (const auto& entry : log_.items()) {
            lines << logLevelName(entry.level()) + QLatin1Char(' ') + entry.message();
        }
        log_.clearLog();
        return lines;
    }
    bool logged(const QString& text) const {
        const auto items = log_.items();
        return std::any_of(items.begin(), items.end(),
                           [&text](const LogMessage& entry) { return entry.message().contains(text); });
    }

    ~CameraSession() {
        server_.reset();
        relay_.reset();
        capture_.reset();
    }

private:
    AppSettings settings_;
    LogMessageList log_;
    ApplicationContext context_{&settings_, &log_};
    std::unique_ptr<testing_support::ClientTestServer> capture_;
    std::unique_ptr<testing_support::RecordingRelay> relay_;
    std::unique_ptr<Server> server_;
};

// A record's body read as T; a default T when the sizes differ.
template <typename T> T bodyAs(const testing_support::RecordedRequest& request) {
    T record{};
    if (request.body.size() == sizeof(T)) {
        std::memcpy(static_cast<void*>(&record), request.body.data(), sizeof(T));
    }
    return record;
}

} // namespace vela::test

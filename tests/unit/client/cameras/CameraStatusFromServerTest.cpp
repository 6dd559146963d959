// The records of a real capture server's status replies, handed to the cameras' status objects as the
// server model's poll does: the frame rate, temperature and PTP offset that the simulated cameras report
// arrive as the status shows and logs them.

#include "cameras/CameraStatus.h"

#include "log/LogMessageList.h"
#include "settings/AppSettings.h"

#include "ClientTestServer.h"
#include "LogLines.h"
#include "PollUntil.h"
#include "SimRig.h"
#include "TestEnvironment.h"
#include "tessel/Protocol.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <QtTest>

#include <map>
#include <memory>

using vela::CameraStatus;

namespace {

struct RigEntry {
    tessel::serial_id_t serial;
    double frameRate;
    int temperature;
    int ptpOffsetNs; // reported by a PTP slave
};
constexpr RigEntry kRig[] = {{21000301, 40, 52, 12000}, {21000302, 25, 38, 1500}};

std::string rigJson() {
    std::vector<testing_support::SimCamera> cameras;
    for (const auto& entry : kRig) {
        testing_support::SimCamera camera;
        camera.serial = entry.serial;
        camera.frameRate = entry.frameRate;
        camera.extra = {
            {"sensorTemperature", entry.temperature}, {"ptp", "Slave"}, {"ptpOffsetNs", entry.ptpOffsetNs}};
        cameras.push_back(camera);
    }
    return testing_support::simRigJson(cameras, 131);
}

class Camera : public vela::CameraStatusHost {
public:
    Camera(tessel::serial_id_t serial, const vela::ApplicationContext& context)
        : serial_(serial), status(context, *this) {}

    QString logServerAddress() const override { return QStringLiteral("127.0.0.1"); }
    QString logSerialNumber() const override {
        return QStringLiteral("%1").arg(serial_, 8, 10, QLatin1Char('0'));
    }
    void closeCamera() override {
        status.setState(CameraStatus::CameraClosed);
        status.resetCounters();
    }

private:
    tessel::serial_id_t serial_;

public:
    CameraStatus status;
};

} // namespace

class CameraStatusFromServerTest : public QObject {
    Q_OBJECT

    vela::AppSettings settings_;
    vela::LogMessageList log_;

    // One request and its reply; nothing when it could not be sent or no reply came.
    template <typename T>
    static std::optional<tessel::Reply> ask(tessel::ProtocolClient& client, int32_t type, const T& body) {
        if (!client.sendRequest(type, body)) {
            return std::nullopt;
        }
        return client.receiveReply();
    }

    // The server knows a camera once its status thread has discovered it: asked again until then.
    static tessel::Error openWhenDiscovered(tessel::ProtocolClient& client, tessel::serial_id_t serial) {
        tessel::OpenCameraRequestInfo open;
        open.serial = serial;
        tessel::Error error = tessel::GENERAL;
        testing_support::pollUntil(
            [&] {
                const auto reply = ask(client, OPEN_CAMERA, open);
                if (!reply) {
                    error = tessel::GENERAL;
                    return true;
                }
                error = static_cast<tessel::Error>(reply->as<tessel::OpenCameraResponseInfo>().result.error);
                return error != tessel::CAM_NOT_FOUND;
            },
            std::chrono::seconds(10), std::chrono::milliseconds(50));
        return error;
    }

private slots:
    void statusPollsMoveTheCameras() {
        testing_support::ClientTestServer server({.emulatedGpu = false, .rigJson = rigJson()});
        QVERIFY(server.ready());
        tessel::ProtocolClient client;
        QVERIFY(client.connect(server.port()));
        client.setReceiveTimeout(std::chrono::seconds(20));

        const vela::ApplicationContext context{&settings_, &log_};
        std::map<tessel::serial_id_t, std::unique_ptr<Camera>> cameras;
        for (const auto& entry : kRig) {
            auto& camera = cameras[entry.serial] = std::make_unique<Camera>(entry.serial, context);
            QCOMPARE(openWhenDiscovered(client, entry.serial), tessel::SUCCESS);
            camera->status.setState(CameraStatus::CameraOpened);

            tessel::StreamingRequestInfo stream;
            stream.serial = entry.serial;
            const auto streaming = ask(client, START_STREAMING, stream);
            QVERIFY(streaming);
            QCOMPARE(streaming->as<tessel::StreamingResponseInfo>().result.error, tessel::SUCCESS);
            camera->status.setState(CameraStatus::CameraStreaming);
        }
        log_.clearLog();

        // Poll as the server model does, handing each camera its own entry, until every camera shows a frame
        // rate.
        auto allFlowing = [&] {
            for (const auto& [serial, camera] : cameras) {
                if (camera->status.captureFrameRate() == 0.0) {
                    return false;
                }
            }
            return true;
        };
        bool answered = true;
        testing_support::pollUntil(
            [&] {
                if (allFlowing()) {
                    return true;
                }
                const auto reply =
                    client.sendEmptyRequest(GET_TARN_STATUS) ? client.receiveReply() : std::nullopt;
                if (!(answered = reply.has_value())) {
                    return true;
                }
                const auto status = reply->as<tessel::SystemStatus>();
                for (const auto& record : status.cameras) {
                    const auto found = cameras.find(static_cast<tessel::serial_id_t>(record.cameraId));
                    if (found != cameras.end()) {
                        found->second->status.update(record);
                    }
                }
                return allFlowing();
            },
            std::chrono::seconds(20), std::chrono::milliseconds(100));
        QVERIFY2(answered, "no reply to GET_TARN_STATUS");
        QVERIFY(allFlowing());

        const QStringList lines = vela::test::logLines(log_);
        for (const auto& entry : kRig) {
            const CameraStatus& status = cameras[entry.serial]->status;
            // The server reports whole microseconds per frame: 40 and 25 frames a second come out exact.
            QCOMPARE(status.captureFrameRate(), entry.frameRate);
            QCOMPARE(status.temperature(), entry.temperature);
            QCOMPARE(status.ptpNsOffset(), entry.ptpOffsetNs);
            QCOMPARE(status.dropFramesCount(), 0);
            QVERIFY(status.isStreaming());
        }
        // 12 us is past the error threshold, 1.5 us within the warning threshold; nothing else went wrong.
        QCOMPARE(lines, QStringList{"error [server:127.0.0.1] [camera:21000301] PTP Offset = 12 us"});
    }
};

LUMORA_QTEST_MAIN(CameraStatusFromServerTest)
#include "CameraStatusFromServerTest.moc"

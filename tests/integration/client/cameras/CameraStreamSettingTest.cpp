// A camera's stream setting against the real capture server: which streaming and thumbnail requests each
// transition sends (seen at the camera's request signals and, on the wire, at the relay), the answers that
// move its state, force reboot, and the texts its painter shows. The camera is adopted without its adapter,
// so that only the test opens it.

#include "app/Registration.h"
#include "cameras/CThumbnailPainterLive.h"

#include "CameraSession.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using vela::Camera;
using vela::CameraStatus;

namespace {

constexpr tessel::serial_id_t kSerial = 21000101;

// The request signals of one camera, counted.
struct RequestSpies {
    explicit RequestSpies(Camera* camera)
        : open(camera, &Camera::openRequestSend), startStreaming(camera, &Camera::startStreamingRequestSend),
          stopStreaming(camera, &Camera::stopStreamingRequestSend),
          startThumbnail(camera, &Camera::startThumbnailRequestSend),
          stopThumbnail(camera, &Camera::stopThumbnailRequestSend),
          fullList(camera, &Camera::fullParameterListRequestSend), caps(camera, &Camera::getCapsRequestSend),
          close(camera, &Camera::closeRequestSend), reboot(camera, &Camera::forceRebootRequestSend),
          setting(camera, &Camera::streamSettingChanged) {}
    void clear() {
        for (QSignalSpy* spy : {&open, &startStreaming, &stopStreaming, &startThumbnail, &stopThumbnail,
                                &fullList, &caps, &close, &reboot, &setting}) {
            spy->clear();
        }
    }
    QSignalSpy open, startStreaming, stopStreaming, startThumbnail, stopThumbnail, fullList, caps, close,
        reboot, setting;
};

} // namespace

class CameraStreamSettingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::CameraSession> session_;
    Camera* camera_ = nullptr;

    // The wire requests of the camera from `from` on, once `count` of them have gone.
    std::vector<int32_t> waitForRequests(std::size_t from, std::size_t count) {
        (void)QTest::qWaitFor([&] { return session_->cameraRequestTypesSince(from).size() >= count; }, 10000);
        QTest::qWait(100); // nothing more follows
        return session_->cameraRequestTypesSince(from);
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
    }

    void init() {
        session_ = std::make_unique<vela::test::CameraSession>();
        QVERIFY(session_->connected());
        camera_ = session_->adoptCamera(kSerial);
        QVERIFY(camera_ != nullptr);
        camera_->info()->setTargetToDiscovered();
    }

    void cleanup() { session_.reset(); }

    void openingAndStreamSettings() {
        RequestSpies spies(camera_);
        vela::CThumbnailPainterLive painter;
        camera_->attachThumbnailPainter(&painter);
        const QString name = camera_->info()->screenName() + QLatin1Char('\n');

        // Closed: the new setting is stored, and nothing streams before the open succeeds.
        std::size_t before = session_->requestCount();
        camera_->open(Camera::NoStream);
        QCOMPARE(spies.setting.size(), 1);
        QCOMPARE(camera_->status()->state(), CameraStatus::CameraBeingOpened);
        QCOMPARE(spies.startStreaming.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(camera_->status()->state(), CameraStatus::CameraOpened, 10000);
        // Opened without a stream: the full list and the capabilities, no streaming.
        QCOMPARE(waitForRequests(before, 3),
                 (std::vector<int32_t>{OPEN_CAMERA, GET_PARAMETER_LIST, GET_CAMERA_CAPS}));
        QCOMPARE(spies.fullList.size(), 1);
        QCOMPARE(spies.caps.size(), 1);
        QCOMPARE(spies.startStreaming.size(), 0);
        camera_->refreshThumbnail();
        QCOMPARE(painter.text(), name + QStringLiteral("Streaming Disabled"));

        // NoStream -> without thumbnail: streaming only.
        spies.clear();
        before = session_->requestCount();
        camera_->userApplyStreamSetting(Camera::StreamNoThumbail);
        QTRY_COMPARE_WITH_TIMEOUT(camera_->status()->state(), CameraStatus::CameraStreaming, 10000);
        QCOMPARE(waitForRequests(before, 1), std::vector<int32_t>{START_STREAMING});
        QCOMPARE(spies.startThumbnail.size(), 0);
        camera_->refreshThumbnail();
        QCOMPARE(painter.text(), name + QStringLiteral("Display Disabled"));

        // -> with thumbnail: the thumbnail only.
        spies.clear();
        before = session_->requestCount();
        camera_->userApplyStreamSetting(Camera::StreamWithThumbnail);
        QTRY_VERIFY_WITH_TIMEOUT(camera_->status()->isThumbnailActive(), 10000);
        QCOMPARE(waitForRequests(before, 1), std::vector<int32_t>{START_THUMBNAIL});
        QCOMPARE(spies.startStreaming.size(), 0);

        // A second start answer while the thumbnail runs starts nothing more.
        tessel::StreamingResponseInfo again;
        again.result.error = tessel::SUCCESS;
        again.serial = kSerial;
        camera_->startStreamingReplyRecv(again);
        QCOMPARE(spies.startThumbnail.size(), 1);

        // -> without thumbnail: stops the thumbnail only, and back starts it without streaming.
        spies.clear();
        before = session_->requestCount();
        camera_->userApplyStreamSetting(Camera::StreamNoThumbail);
        QTRY_VERIFY_WITH_TIMEOUT(!camera_->status()->isThumbnailActive(), 10000);
        camera_->userApplyStreamSetting(Camera::StreamWithThumbnail);
        QCOMPARE(waitForRequests(before, 2), (std::vector<int32_t>{STOP_THUMBNAIL, START_THUMBNAIL}));
        QCOMPARE(spies.stopStreaming.size(), 0);
        QCOMPARE(spies.startStreaming.size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(camera_->status()->isThumbnailActive(), 10000);

        // NoStream while recording: a warning, streaming goes on, the thumbnail stops.
        spies.clear();
        session_->takeLines();
        camera_->status()->setState(CameraStatus::CameraRecordingActive);
        camera_->userApplyStreamSetting(Camera::NoStream);
        QCOMPARE(spies.stopStreaming.size(), 0);
        QCOMPARE(spies.stopThumbnail.size(), 1);
        QVERIFY(session_->takeLines().contains(
            QStringLiteral(
                "warning [server:127.0.0.1] [camera:%1] Recording in progress, cannot change stream status")
                .arg(kSerial)));
        camera_->status()->setState(CameraStatus::CameraStreaming);

        // NoStream while streaming: both stop; the answer returns the camera to opened.
        camera_->userApplyStreamSetting(Camera::StreamWithThumbnail);
        QTRY_VERIFY_WITH_TIMEOUT(camera_->status()->isThumbnailActive(), 10000);
        spies.clear();
        camera_->userApplyStreamSetting(Camera::NoStream);
        QCOMPARE(spies.stopStreaming.size(), 1);
        QCOMPARE(spies.stopThumbnail.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(camera_->status()->state(), CameraStatus::CameraOpened, 10000);
        QVERIFY(!camera_->status()->isThumbnailActive());
        camera_->detachThumbnailPainter();
    }

    // A successful open with a stream starts streaming and then the thumbnail; the painter says so until
    // images come.
    void openingWithThumbnails() {
        RequestSpies spies(camera_);
        vela::CThumbnailPainterLive painter;
        camera_->attachThumbnailPainter(&painter);
        const std::size_t before = session_->requestCount();
        camera_->open(Camera::StreamWithThumbnail);
        QCOMPARE(spies.setting.size(), 0); // the camera's setting already
        camera_->refreshThumbnail();
        QCOMPARE(painter.text(), camera_->info()->screenName() + QStringLiteral("\nNo Image Available"));
        QTRY_VERIFY_WITH_TIMEOUT(camera_->status()->isThumbnailActive(), 10000);
        QCOMPARE(camera_->status()->state(), CameraStatus::CameraStreaming);
        QCOMPARE(waitForRequests(before, 5),
                 (std::vector<int32_t>{OPEN_CAMERA, GET_PARAMETER_LIST, START_STREAMING, GET_CAMERA_CAPS,
                                       START_THUMBNAIL}));
        QCOMPARE(spies.startThumbnail.size(), 1);
        camera_->detachThumbnailPainter();
    }

    // A target address other than the discovered one is forced first; the open follows a second later.
    void forcedAddressBeforeOpen() {
        camera_->info()->setTargetIp(QHostAddress(QStringLiteral("192.168.101.61")));
        camera_->info()->setTargetSubnetMask(QHostAddress(QStringLiteral("255.255.255.0")));
        const std::size_t before = session_->requestCount();
        QElapsedTimer clock;
        clock.start();
        camera_->open(Camera::NoStream);
        QVERIFY(session_->logged(QStringLiteral("Forcing Ip to 192.168.101.61/255.255.255.0")));
        QTRY_COMPARE_WITH_TIMEOUT(camera_->status()->state(), CameraStatus::CameraOpened, 10000);
        QVERIFY(clock.elapsed() >= 1000);
        const auto sent = session_->cameraRequestsSince(before);
        QVERIFY(sent.size() >= 2);
        QCOMPARE(sent[0].type, int32_t{FORCE_UNOPENED_CAMERA_IP});
        QCOMPARE(sent[1].type, int32_t{OPEN_CAMERA});
        const auto forced = vela::test::bodyAs<tessel::CameraIpInfo>(sent[0]);
        QCOMPARE(forced.serial, kSerial);
        QCOMPARE(QByteArray(forced.ip), QByteArray("192.168.101.61"));
    }

    // Disabled during the pause after a forced address: the open that would have followed is not sent.
    void disabledDuringTheForcedAddressPause() {
        camera_->info()->setTargetIp(QHostAddress(QStringLiteral("192.168.101.62")));
        camera_->info()->setTargetSubnetMask(QHostAddress(QStringLiteral("255.255.255.0")));
        const std::size_t before = session_->requestCount();
        camera_->open(Camera::NoStream);
        camera_->userDisable();
        QCOMPARE(camera_->status()->state(), CameraStatus::CameraClosed);
        // The close goes after the forced address was answered, so the pause has begun.
        QCOMPARE(waitForRequests(before, 2), (std::vector<int32_t>{FORCE_UNOPENED_CAMERA_IP, CLOSE_CAMERA}));
        QTest::qWait(1500); // the pause itself: nothing may follow when it ends
        QCOMPARE(session_->cameraRequestTypesSince(before),
                 (std::vector<int32_t>{FORCE_UNOPENED_CAMERA_IP, CLOSE_CAMERA}));
        QCOMPARE(camera_->status()->state(), CameraStatus::CameraClosed);
    }

    void openFailureAndForceReboot() {
        RequestSpies spies(camera_);
        session_->takeLines();
        // Updating: refused.
        camera_->status()->setState(CameraStatus::CameraUpdating);
        camera_->userForceReboot();
        QCOMPARE(spies.close.size() + spies.reboot.size(), 0);
        QCOMPARE(session_->takeLines().filter(QStringLiteral("force reboot")),
                 QStringList{QStringLiteral(
                                 "error [server:127.0.0.1] [camera:%1] Camera Updating cannont force reboot")
                                 .arg(kSerial)});
        camera_->status()->setState(CameraStatus::CameraClosed);

        // Open: closed first, then rebooted (after what the open asked for).
        const std::size_t before = session_->requestCount();
        camera_->open(Camera::NoStream);
        QTRY_COMPARE_WITH_TIMEOUT(camera_->status()->state(), CameraStatus::CameraOpened, 10000);
        camera_->userForceReboot();
        QCOMPARE(camera_->status()->state(), CameraStatus::CameraClosed);
        QCOMPARE(waitForRequests(before, 5),
                 (std::vector<int32_t>{OPEN_CAMERA, GET_PARAMETER_LIST, GET_CAMERA_CAPS, CLOSE_CAMERA,
                                       FORCE_CAMERA_REBOOT}));
        QTRY_VERIFY_WITH_TIMEOUT(session_->logged(QStringLiteral("Executed force reboot")) ||
                                     session_->logged(QStringLiteral("Problem executing force reboot")),
                                 10000);

        // A camera the server cannot open goes back to closed with the error's name.
        tessel::Result refused(tessel::CAM_NOT_FOUND, "no such camera");
        camera_->status()->setState(CameraStatus::CameraBeingOpened);
        camera_->openReplyRecv(refused);
        QCOMPARE(camera_->status()->state(), CameraStatus::CameraClosed);
        QVERIFY(
            session_->logged(QStringLiteral("Opening failed, error: Error::CAM_NOT_FOUND. no such camera")));
    }
};

int main(int argc, char** argv) {
    vela::test::TemporaryEnvironment environment;
    QApplication app(argc, argv);
    CameraStreamSettingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CameraStreamSettingTest.moc"

// Cameras of a real capture server, adopted with the adapter they sit behind, opened by the server object's
// next discovery and streamed to live painters in a window (saved as a PNG and probed); look-up tables and a
// parameter broadcast sent to the two cameras, as the relay sees them.

#include "app/Registration.h"
#include "cameras/CThumbnailPainterLive.h"
#include "cameras/CameraParameters.h"
#include "servers/ServerInfo.h"

#include "CameraSession.h"
#include "TestEnvironment.h"
#include "WindowGrab.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <set>

using vela::Camera;
using vela::CameraStatus;
using vela::CThumbnailPainterLive;

namespace {

// The default rig's two cameras behind its first adapter port.
constexpr tessel::serial_id_t kFirst = 21000101, kSecond = 21000102;
const QString kPort = QStringLiteral("ZYT 1:0");

} // namespace

class CameraDiscoveryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::CameraSession> session_;
    Camera* first_ = nullptr;
    Camera* second_ = nullptr;

    // Both cameras adopted behind their adapter and opened by discovery with `setting`, their parameter
    // lists received.
    void openBoth(Camera::StreamSetting setting) {
        session_ = std::make_unique<vela::test::CameraSession>();
        const auto cameras = session_->openBehindAdapter(kPort, {kFirst, kSecond}, setting);
        QCOMPARE(cameras.size(), std::size_t{2});
        first_ = cameras[0];
        second_ = cameras[1];
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
    }

    void cleanup() { session_.reset(); }

    // The adopted cameras open with the next discovery, stream, and each live painter shows the camera's
    // image within 3 s of streaming; a hidden painter is left alone.
    void discoveryToLiveThumbnails() {
        openBoth(Camera::StreamWithThumbnail);
        // Each camera sits behind the adapter it was found through, with its CPU numbers assigned.
        QVERIFY(session_->server().findNic(kPort)->containsCamera(first_));
        QCOMPARE(first_->info()->targetAddress(), first_->info()->discoveredAddress());

        QQuickView view;
        view.setSource(QUrl::fromLocalFile(QStringLiteral(LUMORA_CAMERA_SCENES "/TwoCameras.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* firstPainter = view.rootObject()->findChild<CThumbnailPainterLive*>(QStringLiteral("first"));
        auto* secondPainter = view.rootObject()->findChild<CThumbnailPainterLive*>(QStringLiteral("second"));
        QVERIFY(firstPainter != nullptr && secondPainter != nullptr);
        first_->attachThumbnailPainter(firstPainter);
        second_->attachThumbnailPainter(secondPainter);
        QCOMPARE(first_->thumbnailPainter(), firstPainter);

        // As the server list's refresh timer does.
        QTimer refresh;
        connect(&refresh, &QTimer::timeout, this, [this] {
            first_->refreshThumbnail();
            second_->refreshThumbnail();
        });
        refresh.start(30);
        QTRY_VERIFY_WITH_TIMEOUT(
            firstPainter->frame().frameNumber >= 0 && secondPainter->frame().frameNumber >= 0, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(firstPainter->isRealImage() && secondPainter->isRealImage(), 3000);
        refresh.stop();
        QVERIFY(firstPainter->text().isEmpty());
        QCOMPARE(firstPainter->frame().image.size(), QSize(480, 300));

        const QImage image = vela::test::grabToPng(view, QStringLiteral("discovered-cameras-live"));
        // The grabbed window shows each painter's own image at the place it draws it.
        std::vector<vela::test::PixelProbe> probes;
        std::set<QRgb> shades;
        for (auto* painter : {firstPainter, secondPainter}) {
            const QImage& shown = painter->processedImage();
            const QPoint origin =
                painter->position().toPoint() +
                QPoint(painter->imageRect()->topLeft()->x(), painter->imageRect()->topLeft()->y());
            for (const QPoint at :
                 {QPoint(40, 40), QPoint(240, 150), QPoint(400, 260), QPoint(100, 280), QPoint(460, 20)}) {
                probes.push_back(
                    {QStringLiteral("%1 at (%2, %3)").arg(painter->objectName()).arg(at.x()).arg(at.y()),
                     origin + at, shown.pixelColor(at)});
                shades.insert(shown.pixel(at));
            }
        }
        const QStringList failures = vela::test::probeFailures(image, probes);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // A pattern, not one flat colour (a status text draws on a flat grey).
        QVERIFY(shades.size() >= 3);

        // Hidden, the painter gets neither images nor texts.
        secondPainter->setVisible(false);
        const int32_t shownFrame = secondPainter->frame().frameNumber;
        // A few refresh periods, in which the hidden painter must get nothing.
        QTest::qWait(300);
        second_->refreshThumbnail();
        second_->userApplyStreamSetting(Camera::NoStream);
        second_->refreshThumbnail();
        QCOMPARE(secondPainter->frame().frameNumber, shownFrame);
        QVERIFY(secondPainter->text().isEmpty());

        second_->detachThumbnailPainter();
        QCOMPARE(second_->thumbnailPainter(), nullptr);
        first_->detachThumbnailPainter();
    }

    // A table of the cameras' depth (12 bits in the simulated cameras) reaches both in one request, shows
    // "Applying LUT" until its answer, and turns the table on; a table of the other depth leaves them out.
    void lookUpTables() {
        openBoth(Camera::NoStream);
        QCOMPARE(first_->info()->lutDepth(), vela::Lut::Depth12);
        CThumbnailPainterLive painter;
        first_->attachThumbnailPainter(&painter);
        session_->takeLines();

        std::size_t before = session_->requestCount();
        session_->server().applyLutToAllCameras(std::vector<uint>(2048, 5));
        first_->refreshThumbnail();
        QCOMPARE(painter.text(), first_->info()->screenName() + QStringLiteral("\nApplying LUT"));
        QTRY_VERIFY_WITH_TIMEOUT(!first_->status()->isLutApplying() && !second_->status()->isLutApplying(),
                                 10000);
        first_->refreshThumbnail();
        QCOMPARE(painter.text(), first_->info()->screenName() + QStringLiteral("\nStreaming Disabled"));
        QTRY_VERIFY_WITH_TIMEOUT(session_->cameraRequestTypesSince(before).size() >= 3, 10000);
        const auto sent = session_->cameraRequestsSince(before);
        QCOMPARE(sent.front().type, int32_t{SET_LUT});
        const auto lut = vela::test::bodyAs<SetLutRequestInfo>(sent.front());
        QCOMPARE(std::vector<tessel::serial_id_t>(lut.cameras.begin(), lut.cameras.end()),
                 (std::vector<tessel::serial_id_t>{kFirst, kSecond}));
        QCOMPARE(lut.entries.size(), std::size_t{2048});
        // Then each camera switches the table on.
        QCOMPARE(sent[1].type, int32_t{SET_PARAMETERS});
        QCOMPARE(sent[2].type, int32_t{SET_PARAMETERS});
        QCOMPARE(QByteArray(vela::test::bodyAs<SetParametersRequestInfo>(sent[1]).parameters[0].name),
                 QByteArray("LUTEnable"));
        QTRY_VERIFY_WITH_TIMEOUT(session_->logged(QStringLiteral("Lut applied")), 5000);

        before = session_->requestCount();
        session_->takeLines();
        session_->server().applyLutToAllCameras(std::vector<uint>(1024, 5));
        const QString excluded =
            QStringLiteral("warning [server 127.0.0.1:%1] Camera %2 with bit depth Depth12 "
                           "does not match the target bit depth Depth10. This camera was "
                           "excluded from Apply To All");
        const QString port = QString::number(session_->server().info()->port());
        QCOMPARE(session_->takeLines(),
                 (QStringList{excluded.arg(port).arg(kFirst), excluded.arg(port).arg(kSecond)}));
        QVERIFY(!first_->status()->isLutApplying());
        QTRY_COMPARE_WITH_TIMEOUT(session_->cameraRequestTypesSince(before), std::vector<int32_t>{SET_LUT},
                                  10000);
        QCOMPARE(vela::test::bodyAs<SetLutRequestInfo>(session_->cameraRequestsSince(before).front())
                     .cameras.size(),
                 std::size_t{0});
        first_->detachThumbnailPainter();
    }

    // One request sets the values on both cameras; each camera takes its share of the answer.
    void broadcastToTwoCameras() {
        openBoth(Camera::NoStream);
        const auto gain = first_->qmlParamerterList()->findParameter(QStringLiteral("Gain"));
        QVERIFY(gain.has_value());
        tessel::CAMERA_PARAMETER value = *gain;
        vela::setParameterValue(value, gain->min);
        const std::size_t before = session_->requestCount();
        session_->takeLines();
        session_->server().broadcastParameterList({first_, second_}, {value});
        QTRY_VERIFY_WITH_TIMEOUT(session_->logged(QStringLiteral("Broadcasted parameters successfully")),
                                 10000);
        const auto sent = session_->cameraRequestsSince(before);
        QCOMPARE(sent.size(), std::size_t{1});
        QCOMPARE(sent.front().type, int32_t{SET_PARAMETERS_BROADCAST});
        const auto broadcast = vela::test::bodyAs<BroadcastParametersRequestInfo>(sent.front());
        QCOMPARE(std::vector<tessel::serial_id_t>(broadcast.cameras.begin(), broadcast.cameras.end()),
                 (std::vector<tessel::serial_id_t>{kFirst, kSecond}));
        QCOMPARE(broadcast.parameters.size(), std::size_t{1});
        const QString line = QStringLiteral("[setting:Gain] [value:%1] Set").arg(gain->min);
        QTRY_VERIFY_WITH_TIMEOUT(session_->logged(QStringLiteral("[camera:%1] ").arg(kSecond) + line), 5000);
        QVERIFY(session_->logged(QStringLiteral("[camera:%1] ").arg(kFirst) + line));
    }
};

int main(int argc, char** argv) {
    vela::test::TemporaryEnvironment environment;
    QApplication app(argc, argv);
    CameraDiscoveryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CameraDiscoveryTest.moc"

// Live painters in a QML scene on a real window, fed the thumbnails of a real server's simulated camera:
// one selected with a crosshair, one of a recording camera with a grid, two labelled boxes (added to each
// received image, as a GPU task would) and its processing time. The window is saved as a PNG and its
// pixels probed at the crosshair, a box edge, the selection frame and the title; below them the playback
// player shows a status text.

#include "PollUntil.h"
#include "app/Registration.h"
#include "cameras/CThumbnailPainterLive.h"
#include "cameras/CThumbnailPainterPlayBack.h"
#include "devices/RegionOfInterest.h"

#include "RequestReplyClient.h"
#include "ThumbnailReceiver.h"

#include "ClientTestServer.h"
#include "PainterTestSupport.h"
#include "TestEnvironment.h"
#include "WindowGrab.h"

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include <opencv2/core.hpp>

#include <chrono>

using vela::CThumbnailPainterLive;
using vela::test::labelledBox;

namespace {

// The default rig's first camera: Mono8, 1920 x 1200; thumbnails at 1/16 are 480 x 300.
constexpr tessel::serial_id_t kSerial = 21000101;
constexpr uint32_t kWidth = 1920, kHeight = 1200;
constexpr int32_t kExponent = 2;

// Both painters are 482 x 302 at y 10: the 480 x 300 thumbnail is drawn unscaled at (0, 1) inside them.
constexpr QPoint kCrosshairOrigin(10, 11);
constexpr QPoint kGridOrigin(508, 11);

const QColor kPersonColour(0xFF, 0x00, 0xFF);
const QColor kForkliftColour(0x00, 0xFF, 0xFF);

// The camera's receiver with two boxes, in full-resolution pixels, added to every image it hands over.
class BoxAddingReceiver : public vela::ImageReceiver {
public:
    explicit BoxAddingReceiver(vela::ImageReceiver& inner) : inner_(inner) {}
    vela::RecieveStartResult start(const vela::ImageReceiverSettings& settings) override {
        return inner_.start(settings);
    }
    void stop() override { inner_.stop(); }
    bool takeImage(cv::Mat& image, int32_t& frameId, int32_t& exponent, THUMBNAIL_OVERLAY& overlay) override {
        if (!inner_.takeImage(image, frameId, exponent, overlay)) {
            return false;
        }
        overlay.entries[0] = labelledBox("person", kPersonColour, 400, 200, 600, 400);
        overlay.entries[1] = labelledBox("forklift", kForkliftColour, 1000, 640, 500, 300);
        overlay.count = 2;
        return true;
    }

private:
    vela::ImageReceiver& inner_;
};

} // namespace

class LivePainterSceneTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        vela::registerQmlTypes();
        vela::registerMetaTypes();
    }

    void liveThumbnailsOfASimulatedCamera() {
        testing_support::ClientTestServer server;
        QVERIFY(server.ready());
        vela::CRequestReplyClient client;
        QVERIFY(client.connectToServer("127.0.0.1", server.port()));
        tessel::OpenCameraRequestInfo open;
        open.serial = kSerial;
        // A fresh server knows the camera after its first discovery pass.
        vela::Reply<tessel::OpenCameraResponseInfo> opened;
        testing_support::pollUntil(
            [&] { return (opened = client.openCamera(open))->status.error != tessel::CAM_NOT_FOUND; },
            std::chrono::seconds(10), std::chrono::milliseconds(50));
        QCOMPARE(opened->status.error, int32_t{tessel::SUCCESS});
        tessel::StreamingRequestInfo streaming;
        streaming.serial = kSerial;
        QCOMPARE(client.startStreaming(streaming)->status.error, int32_t{tessel::SUCCESS});
        vela::ThumbnailReceiver thumbnails;
        const auto started = thumbnails.start({"127.0.0.1", kHeight, kWidth});
        QCOMPARE(started.error, 0);
        QCOMPARE(client.startThumbnail(kSerial, started.port, kExponent, 15)->status.error,
                 int32_t{tessel::SUCCESS});
        BoxAddingReceiver receiver(thumbnails);

        QQuickView view;
        view.setSource(QUrl::fromLocalFile(QStringLiteral(LUMORA_PAINTER_SCENES "/LivePainterScene.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* crosshair =
            view.rootObject()->findChild<CThumbnailPainterLive*>(QStringLiteral("crosshairPainter"));
        auto* grid = view.rootObject()->findChild<CThumbnailPainterLive*>(QStringLiteral("gridPainter"));
        auto* player =
            view.rootObject()->findChild<vela::CThumbnailPainterPlayBack*>(QStringLiteral("player"));
        QVERIFY(crosshair != nullptr && grid != nullptr && player != nullptr);
        player->showText(QStringLiteral("Camera 21000101\nClosed"));
        vela::RegionOfInterest sensor(0, 0, kWidth - 1, kHeight - 1);
        crosshair->setImageRoi(&sensor);
        grid->setImageRoi(&sensor);

        // As the live view's refresh timer does, until both show a received frame.
        QTRY_VERIFY_WITH_TIMEOUT(
            crosshair->updateFromReceiver(&receiver) >= 0 && grid->updateFromReceiver(&receiver) >= 0, 5000);
        QCOMPARE(crosshair->frame().image.size(), QSize(480, 300));
        cv::Mat thumbnail;
        int32_t frameId = -1;
        int32_t exponent = 0;
        THUMBNAIL_OVERLAY overlay;
        QVERIFY(thumbnails.takeImage(thumbnail, frameId, exponent, overlay));
        QCOMPARE(client.stopThumbnail(kSerial)->status.error, int32_t{tessel::SUCCESS});

        const QImage image = vela::test::grabToPng(view, QStringLiteral("live-painters"));
        const QRect shown =
            QRect(crosshair->imageRect()->topLeft()->x(), crosshair->imageRect()->topLeft()->y(),
                  crosshair->imageRect()->width(), crosshair->imageRect()->height());
        QCOMPARE(shown, QRect(0, 1, 480, 300));

        // Crosshair of 0.05 x 480 = 24 pixels, 3 wide, centred on (240, 150); boxes at 1/4: the person at
        // (100, 50) 150 x 100, the forklift at (250, 160) 125 x 75; grid lines every 120 and 75 pixels.
        const std::vector<vela::test::PixelProbe> probes{
            {QStringLiteral("crosshair, right arm"), kCrosshairOrigin + QPoint(248, 150), QColor("#00ff00")},
            {QStringLiteral("crosshair, upper arm"), kCrosshairOrigin + QPoint(240, 142), QColor("#00ff00")},
            {QStringLiteral("person box, left edge"), kGridOrigin + QPoint(100, 60), kPersonColour},
            {QStringLiteral("person box, top edge"), kGridOrigin + QPoint(200, 50), kPersonColour},
            {QStringLiteral("forklift box, right edge"), kGridOrigin + QPoint(375, 200), kForkliftColour},
            {QStringLiteral("grid line at a quarter"), kGridOrigin + QPoint(120, 100), QColor("#ffa000")},
            {QStringLiteral("background between the painters"), QPoint(500, 150), QColor("#061c2e")},
            // The player's status text fills (2, 2) to (318, 158) of its item in dark grey.
            {QStringLiteral("player's text background"), QPoint(10 + 20, 330 + 20), QColor("#808080")},
            {QStringLiteral("below the player"), QPoint(100, 495), QColor("#061c2e")},
        };
        const QStringList failures = vela::test::probeFailures(image, probes);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // The selection frame is drawn on the item's framebuffer, where OpenGL puts a one-pixel line on an
        // integer coordinate on either side of it: column 1 of the image, or column 0.
        const QColor frame("#ddea42");
        QVERIFY(image.pixelColor(kCrosshairOrigin + QPoint(1, 150)) == frame ||
                image.pixelColor(kCrosshairOrigin + QPoint(0, 150)) == frame);
        QVERIFY(image.pixelColor(kGridOrigin + QPoint(1, 150)) != frame &&
                image.pixelColor(kGridOrigin + QPoint(0, 150)) != frame);

        // The title is white text at the top left; the camera's pattern there has no pure white.
        auto whiteIn = [](const QImage& source, const QRect& area) {
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    count += (source.pixel(x, y) & 0xFFFFFFU) == 0xFFFFFFU ? 1 : 0;
                }
            }
            return count;
        };
        const QRect titleArea(10, 3, 70, 16); // thumbnail pixels
        int patternWhite = 0;
        for (int y = titleArea.top(); y <= titleArea.bottom(); ++y) {
            for (int x = titleArea.left(); x <= titleArea.right(); ++x) {
                const cv::Vec4b p = thumbnail.at<cv::Vec4b>(y, x);
                patternWhite += (p[0] == 255 && p[1] == 255 && p[2] == 255) ? 1 : 0;
            }
        }
        QCOMPARE(patternWhite, 0);
        QVERIFY(whiteIn(image, titleArea.translated(kCrosshairOrigin)) > 20);
        // The player shows the reset frame's time and number over its text, and its selection frame.
        QVERIFY(whiteIn(image, QRect(10 + 10, 330 + 140, 90, 20)) > 10);
        QVERIFY(image.pixelColor(10 + 3, 330 + 80) == frame || image.pixelColor(10 + 2, 330 + 80) == frame);
        // The processing time at the bottom right of the recording camera's thumbnail only.
        const QRect timeArea(330, 275, 150, 20);
        QVERIFY(whiteIn(image, timeArea.translated(kGridOrigin)) > 20);
        QCOMPARE(whiteIn(image, timeArea.translated(kCrosshairOrigin)), 0);
    }
};

LUMORA_QTEST_MAIN(LivePainterSceneTest)

#include "LivePainterSceneTest.moc"

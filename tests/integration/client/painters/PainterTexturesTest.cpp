// Live painters in a real window: the camera image is uploaded into its texture once per new image, what is
// drawn over it is painted again only when it changes (or, while it follows the frames, with each frame,
// and once more when it stops), and the window shows the title where the painter's own paint puts it.

#include "cameras/CThumbnailPainterLive.h"
#include "devices/PointOfInterest.h"

#include "PainterTestSupport.h"
#include "TestEnvironment.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <functional>

using vela::CThumbnailPainterLive;
using vela::test::PreparedReceiver;
using vela::test::solidFrame;

Q_DECLARE_METATYPE(std::function<void(CThumbnailPainterLive&, bool)>)

namespace {

// The painter is 482 x 302 at (10, 10): a 480 x 300 frame is shown unscaled at (0, 1) inside it.
constexpr QPoint kPainterAt(10, 10);
const QRect kImageInWindow(kPainterAt + QPoint(0, 1), QSize(480, 300));
// The title's band at the top of the image, left out where overlays are looked for.
constexpr int kTitleBand = 22;

using Toggle = std::function<void(CThumbnailPainterLive&, bool)>;

struct Scene {
    QQuickWindow window;
    CThumbnailPainterLive painter;
    PreparedReceiver receiver;
    int32_t frameId = 0;

    Scene() {
        window.resize(500, 330);
        window.setColor(Qt::black);
        painter.setParentItem(window.contentItem());
        painter.setPosition(kPainterAt);
        painter.setSize(QSizeF(482, 302));
        painter.setTitle(QStringLiteral("21000101"));
        window.show();
    }

    // The next frame, of one colour, taken as the live view takes it.
    bool push(const QColor& colour) {
        receiver.hold(solidFrame(480, 300, colour), ++frameId);
        return painter.updateFromReceiver(&receiver) == frameId;
    }
};

// Pixels of the image area below the title that are not `colour`: what overlays drew there.
int overlayPixels(const QImage& shot, const QColor& colour) {
    const QRect below = kImageInWindow.adjusted(0, kTitleBand, 0, 0);
    return below.width() * below.height() - vela::test::countColour(shot, below, colour);
}

// The pure white pixels of the title band, in image coordinates.
QVector<QPoint> titlePixels(const QImage& image, QPoint imageOrigin) {
    QVector<QPoint> white;
    for (int y = 0; y < kTitleBand; ++y) {
        for (int x = 0; x < 200; ++x) {
            if ((image.pixel(imageOrigin + QPoint(x, y)) & 0xFFFFFFU) == 0xFFFFFFU) {
                white.push_back({x, y});
            }
        }
    }
    return white;
}

} // namespace

class PainterTexturesTest : public QObject {
    Q_OBJECT

private slots:
    void newImagesAreUploadedOnce() {
        Scene scene;
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        CThumbnailPainterLive& painter = scene.painter;
        painter.showText(QStringLiteral("21000101\nNo Image Available"));
        QImage shot = scene.window.grabWindow();
        QCOMPARE(shot.pixelColor(kPainterAt + QPoint(20, 20)), QColor(Qt::darkGray));
        QCOMPARE(painter.imageUploads(), uint64_t{0});

        QVERIFY(scene.push(Qt::red));
        shot = scene.window.grabWindow();
        QCOMPARE(painter.imageUploads(), uint64_t{1});
        QCOMPARE(painter.paintedFrames(), uint64_t{1});
        // The status text and its background are gone with the first image.
        QCOMPARE(overlayPixels(shot, Qt::red), 0);
        const uint64_t overlayPaints = painter.overlayPaints();

        // The window drawn again with no new image: nothing uploaded, nothing painted.
        scene.window.grabWindow();
        QCOMPARE(painter.imageUploads(), uint64_t{1});
        QCOMPARE(painter.overlayPaints(), overlayPaints);

        // A new image: uploaded, while the title over it is not painted again and stays where it was.
        QVERIFY(scene.push(Qt::blue));
        shot = scene.window.grabWindow();
        QCOMPARE(painter.imageUploads(), uint64_t{2});
        QCOMPARE(painter.paintedFrames(), uint64_t{2});
        QCOMPARE(painter.overlayPaints(), overlayPaints);
        QCOMPARE(overlayPixels(shot, Qt::blue), 0);
        const QVector<QPoint> title = titlePixels(shot, kImageInWindow.topLeft());
        QVERIFY(title.size() > 20);
        QCOMPARE(title, titlePixels(vela::test::paintOf(painter), QPoint(0, 1)));
    }

    // The texture takes each image in place; one of another size makes it anew, both ways.
    void imagesOfAnotherSizeReplaceTheTexture() {
        Scene scene;
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        CThumbnailPainterLive& painter = scene.painter;
        const struct {
            int width;
            int height;
            QColor colour;
        } frames[] = {
            {480, 300, Qt::red}, {240, 150, Qt::green}, {480, 300, Qt::blue}, {480, 300, Qt::yellow}};
        for (const auto& frame : frames) {
            scene.receiver.hold(solidFrame(frame.width, frame.height, frame.colour), ++scene.frameId);
            QCOMPARE(painter.updateFromReceiver(&scene.receiver), scene.frameId);
            // Scaled into the same place: the half-size image by two, unfiltered.
            QCOMPARE(overlayPixels(scene.window.grabWindow(), frame.colour), 0);
        }
        QCOMPARE(painter.imageUploads(), uint64_t{4});
    }

    void overlaysFollowTheFramesWhileShown_data() {
        QTest::addColumn<Toggle>("toggle");
        QTest::newRow("crosshair") << Toggle([](CThumbnailPainterLive& painter, bool on) {
            painter.setOverlayType(on ? CThumbnailPainterLive::CROSSHAIR_REGULAR_OVERLAY
                                      : CThumbnailPainterLive::NO_OVERLAY);
        });
        QTest::newRow("cursor readout") << Toggle([](CThumbnailPainterLive& painter, bool on) {
            if (on) {
                painter.cursorPoint()->setPosition(100, 100);
            } else {
                painter.cursorPoint()->invalidate();
            }
        });
        QTest::newRow("processing time while recording")
            << Toggle([](CThumbnailPainterLive& painter, bool on) {
                   painter.setTaskProcessingTime(2500);
                   painter.setIsRecordingActive(on);
               });
    }

    void overlaysFollowTheFramesWhileShown() {
        QFETCH(Toggle, toggle);
        Scene scene;
        QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
        CThumbnailPainterLive& painter = scene.painter;
        QVERIFY(scene.push(Qt::blue));
        scene.window.grabWindow();

        // Shown with the next frame, as the overlays always were, and painted with each frame after it.
        toggle(painter, true);
        QVERIFY(scene.push(Qt::blue));
        QImage shot = scene.window.grabWindow();
        QVERIFY(overlayPixels(shot, Qt::blue) > 0);
        uint64_t overlayPaints = painter.overlayPaints();
        QVERIFY(scene.push(Qt::blue));
        scene.window.grabWindow();
        QCOMPARE(painter.overlayPaints(), overlayPaints + 1);

        // Gone with the next frame; after that the layer rests.
        toggle(painter, false);
        QVERIFY(scene.push(Qt::blue));
        shot = scene.window.grabWindow();
        QCOMPARE(overlayPixels(shot, Qt::blue), 0);
        overlayPaints = painter.overlayPaints();
        QVERIFY(scene.push(Qt::blue));
        scene.window.grabWindow();
        QCOMPARE(painter.overlayPaints(), overlayPaints);
        QCOMPARE(painter.imageUploads(), uint64_t{5});
    }
};

LUMORA_QTEST_MAIN(PainterTexturesTest)

#include "PainterTexturesTest.moc"

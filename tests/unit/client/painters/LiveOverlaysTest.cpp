// What the live painter draws over the image, probed on the painted pixels: the GPU task's boxes and time,
// the mouse rectangle and its readout, regions, the zoom text and the crosshair.
//
// The scene: a black 200 x 100 frame in a 202 x 150 item is drawn unscaled at (0, 25), so image pixels
// are item pixels shifted down by 25.

#include "cameras/CThumbnailPainterLive.h"
#include "devices/PointOfInterest.h"
#include "devices/RegionOfInterest.h"

#include "PainterTestSupport.h"
#include "TestEnvironment.h"

#include <QtTest>

#include <cstring>

using vela::CThumbnailPainterLive;
using vela::test::countColour;
using vela::test::paintOf;
using vela::test::PreparedReceiver;
using vela::test::solidFrame;

namespace {

constexpr int kTop = 25;
const QColor kBoxColour(0xFF, 0x00, 0xFF);

THUMBNAIL_OVERLAY_ENTRY box(int x, int y, int w, int h) {
    return vela::test::labelledBox("person", kBoxColour, x, y, w, h);
}

struct OverlayScene {
    CThumbnailPainterLive painter;
    vela::RegionOfInterest roi{0, 0, 199, 99};
    PreparedReceiver receiver;

    explicit OverlayScene(int32_t exponent = 0, const THUMBNAIL_OVERLAY& overlay = {}) {
        painter.setSize(QSizeF(202, 150));
        painter.setImageRoi(&roi);
        receiver.hold(solidFrame(200, 100, Qt::black), 9, exponent, overlay);
        painter.updateFromReceiver(&receiver);
        // Places the image in the item, which the mouse rectangle is clamped to.
        paintOf(painter);
    }
};

// Length of the run of `colour` through `from` along the row.
int runAlongRow(const QImage& image, QPoint from, const QColor& colour) {
    auto is = [&](int x) { return image.pixelColor(x, from.y()).rgb() == colour.rgb(); };
    if (!is(from.x())) {
        return 0;
    }
    int left = from.x();
    int right = from.x();
    while (left > 0 && is(left - 1)) {
        --left;
    }
    while (right < image.width() - 1 && is(right + 1)) {
        ++right;
    }
    return right - left + 1;
}

} // namespace

class LiveOverlaysTest : public QObject {
    Q_OBJECT

private slots:
    void boxesArriveInFullResolutionPixels() {
        // Exponent 1: x 101 becomes 50 (integer division), y 81 becomes 40, 60 x 30 becomes 30 x 15.
        THUMBNAIL_OVERLAY overlay;
        overlay.entries[0] = box(101, 81, 60, 30);
        overlay.count = 1;
        OverlayScene scene(1, overlay);
        scene.painter.setIsRecordingActive(true);
        scene.painter.setTaskProcessingTime(0);
        const QImage painted = paintOf(scene.painter);
        QCOMPARE(painted.pixelColor(50, kTop + 48), kBoxColour);
        QCOMPARE(painted.pixelColor(51, kTop + 48), QColor(Qt::black));
        QCOMPARE(painted.pixelColor(80, kTop + 48), kBoxColour);
        QCOMPARE(painted.pixelColor(65, kTop + 40), kBoxColour);
        // The label sits above the box.
        QVERIFY(countColour(painted, QRect(50, kTop + 14, 60, 17), kBoxColour) > 10);
    }

    void atMostTenBoxesAreDrawnWhateverTheCount() {
        THUMBNAIL_OVERLAY overlay;
        for (int i = 0; i < 10; ++i) {
            // Labels that fill their field have no terminating zero.
            overlay.entries[i] = box(5 + 19 * i, 60, 10, 20);
            std::memset(overlay.entries[i].label, 'W', sizeof overlay.entries[i].label);
        }
        for (const uint32_t count : {11U, 0xFFFFFFFFU}) {
            overlay.count = count;
            OverlayScene scene(0, overlay);
            scene.painter.setIsRecordingActive(true);
            scene.painter.setTaskProcessingTime(1000);
            const QImage painted = paintOf(scene.painter);
            for (int i = 0; i < 10; ++i) {
                QCOMPARE(painted.pixelColor(5 + 19 * i, kTop + 70), kBoxColour);
            }
        }
    }

    void processingTimeAndBoxesOnlyWhileRecordingWithATime_data() {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("microseconds");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("recording, 2500 us") << true << 2500 << true;
        QTest::newRow("recording, no time") << true << -1 << false;
        QTest::newRow("not recording") << false << 2500 << false;
    }

    void processingTimeAndBoxesOnlyWhileRecordingWithATime() {
        QFETCH(bool, recording);
        QFETCH(int, microseconds);
        QFETCH(bool, drawn);
        THUMBNAIL_OVERLAY overlay;
        overlay.entries[0] = box(20, 40, 30, 20);
        overlay.count = 1;
        OverlayScene scene(0, overlay);
        scene.painter.setIsRecordingActive(recording);
        scene.painter.setTaskProcessingTime(microseconds);
        const QImage painted = paintOf(scene.painter);
        // The time at the bottom right, its baseline 10 pixels above the image's bottom.
        QCOMPARE(countColour(painted, QRect(100, kTop + 70, 100, 20), Qt::white) > 10, drawn);
        QCOMPARE(painted.pixelColor(20, kTop + 50) == kBoxColour, drawn);
    }

    void processingTimeText() {
        QCOMPARE(CThumbnailPainterLive::processingTimeText(2500), QStringLiteral("Proc time: 2.50 ms"));
        QCOMPARE(CThumbnailPainterLive::processingTimeText(0), QStringLiteral("Proc time: 0.00 ms"));
        QCOMPARE(CThumbnailPainterLive::processingTimeText(123456), QStringLiteral("Proc time: 123.46 ms"));
    }

    void zoomTextIsTheRatioOfDiagonals() {
        CThumbnailPainterLive painter;
        painter.setSize(QSizeF(802, 700));
        PreparedReceiver receiver;
        receiver.hold(solidFrame(1600, 1200, Qt::black), 1);
        painter.updateFromReceiver(&receiver);
        paintOf(painter);
        QCOMPARE(painter.zoomText(), QStringLiteral("100%"));
        // The image lands at (0, 50) to (800, 650); half its width and height.
        painter.setSelectionRegionStart(200, 200);
        painter.setSelectionRegionEnd(600, 500);
        painter.setZoomRegionToSelected();
        QCOMPARE(painter.zoomText(), QStringLiteral("200.00%"));
    }

    void mouseRectangleColourFollowsWhatItIsFor_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("none") << int(CThumbnailPainterLive::NO_REGION) << QColor("red");
        QTest::newRow("zoom") << int(CThumbnailPainterLive::ZOOM_REGION) << QColor("white");
        QTest::newRow("auto algorithm")
            << int(CThumbnailPainterLive::AUTO_ALGORITHM_REGION) << QColor("#03A9F4");
        QTest::newRow("focus tool") << int(CThumbnailPainterLive::TOOL_REGION) << QColor("orchid");
    }

    void mouseRectangleColourFollowsWhatItIsFor() {
        QFETCH(int, type);
        QFETCH(QColor, colour);
        OverlayScene scene;
        scene.painter.setSelectionType(static_cast<CThumbnailPainterLive::SELECTION_REGION_TYPE>(type));
        scene.painter.setSelectionRegionStart(20, kTop + 15);
        scene.painter.setSelectionRegionEnd(120, kTop + 65);
        const QImage painted = paintOf(scene.painter);
        QCOMPARE(painted.pixelColor(70, kTop + 15), colour);
        QCOMPARE(painted.pixelColor(120, kTop + 40), colour);
        QCOMPARE(painted.pixelColor(70, kTop + 40), QColor(Qt::black));
    }

    void rectangleReadoutReplacesTheCursorReadout() {
        OverlayScene scene;
        CThumbnailPainterLive& painter = scene.painter;
        const QRect readoutArea(0, kTop + 75, 202, 25);
        painter.cursorPoint()->setPosition(100, kTop + 50);
        const QImage cursorOnly = paintOf(painter);
        QVERIFY(countColour(cursorOnly, readoutArea, Qt::white) > 10);

        painter.setSelectionType(CThumbnailPainterLive::ZOOM_REGION);
        painter.setSelectionRegionStart(20, kTop + 15);
        painter.setSelectionRegionEnd(120, kTop + 65);
        const QImage both = paintOf(painter);
        painter.cursorPoint()->invalidate();
        painter.cursorPoint()->setPosition(500, 500);
        const QImage rectangleOnly = paintOf(painter);
        QCOMPARE(both, rectangleOnly);
        QVERIFY(both.copy(readoutArea) != cursorOnly.copy(readoutArea));

        // A rectangle of 10 pixels or less is not drawn, and the cursor readout stays.
        painter.setSelectionRegionEnd(30, kTop + 15);
        painter.cursorPoint()->setPosition(100, kTop + 50);
        QCOMPARE(paintOf(painter), cursorOnly);
    }

    void regionsInSensorPixels() {
        OverlayScene scene;
        CThumbnailPainterLive& painter = scene.painter;
        // The camera's auto-algorithm region, shown when asked: sensor (50, 20) to (150, 80) of 0..199.
        vela::RegionOfInterest autoRegion(50, 20, 150, 80);
        painter.setAutoAlgorithmRegion(&autoRegion);
        QCOMPARE(paintOf(painter).pixelColor(100, kTop + 20), QColor(Qt::black));
        painter.setShowAutoAlgorithmRegion(true);
        QCOMPARE(paintOf(painter).pixelColor(100, kTop + 20), QColor("#03A9F4"));

        // A focus-tool region through the mouse rectangle, in orchid; with a zoom window that leaves it
        // outside, it is drawn outside the image.
        painter.setShowAutoAlgorithmRegion(false);
        painter.setSelectionRegionStart(10, kTop + 10);
        painter.setSelectionRegionEnd(40, kTop + 30);
        painter.addToolRegionSelectionToList();
        QImage painted = paintOf(painter);
        QVERIFY(countColour(painted, QRect(5, kTop + 5, 40, 30), QColor("orchid")) > 40);
        painter.setSelectionRegionStart(100, kTop + 50);
        painter.setSelectionRegionEnd(200, kTop + 100);
        painter.setZoomRegionToSelected();
        painted = paintOf(painter);
        QCOMPARE(countColour(painted, painted.rect(), QColor("orchid")), 0);

        // Without the camera's image region nothing can be placed.
        painter.clearZoomRegion();
        painter.setImageRoi(nullptr);
        painted = paintOf(painter);
        QCOMPARE(countColour(painted, painted.rect(), QColor("orchid")), 0);
    }

    void crosshairDoublesAtHalfWidthAndStaysOnTheImageCentre() {
        const QColor green(0, 255, 0);
        OverlayScene scene;
        CThumbnailPainterLive& painter = scene.painter;
        painter.setOverlayType(CThumbnailPainterLive::CROSSHAIR_REGULAR_OVERLAY);
        painter.setOverlayColor(green);
        painter.setOverlayWidth(1);
        const int plain = runAlongRow(paintOf(painter), {100, kTop + 50}, green);
        // s = 200 x 0.05 = 10: from 95 to 105.
        QCOMPARE(plain, 11);
        painter.setSelectionRegionStart(50, kTop + 25);
        painter.setSelectionRegionEnd(150, kTop + 75);
        painter.setZoomRegionToSelected();
        const int zoomed = runAlongRow(paintOf(painter), {100, kTop + 50}, green);
        QCOMPARE(zoomed - 1, 2 * (plain - 1));
    }

    void gridLinesFollowTheZoom() {
        const QColor green(0, 255, 0);
        OverlayScene scene;
        CThumbnailPainterLive& painter = scene.painter;
        painter.setOverlayType(CThumbnailPainterLive::GRID_2x2_OVERLAY);
        painter.setOverlayColor(green);
        painter.setOverlayWidth(1);
        QImage painted = paintOf(painter);
        QCOMPARE(painted.pixelColor(100, kTop + 10), green);
        QCOMPARE(painted.pixelColor(10, kTop + 50), green);
        // The window (0.25, 0.25)-(0.75, 0.75) keeps the centre lines in the middle; 4x4 adds the quarters,
        // which lie on the window's edges.
        painter.setSelectionRegionStart(50, kTop + 25);
        painter.setSelectionRegionEnd(150, kTop + 75);
        painter.setZoomRegionToSelected();
        painter.setOverlayType(CThumbnailPainterLive::GRID_4x4_OVERLAY);
        painted = paintOf(painter);
        QCOMPARE(painted.pixelColor(100, kTop + 10), green);
        QCOMPARE(painted.pixelColor(30, kTop + 10), QColor(Qt::black));
        QCOMPARE(painted.pixelColor(0, kTop + 10), green);
    }
};

LUMORA_QTEST_MAIN(LiveOverlaysTest)

#include "LiveOverlaysTest.moc"

// The live painter's zoom, pan, mouse rectangle and sensor coordinates, and the image it shows and hands on:
// cropping, the selected images, false colour, and the sizes it must not divide by.

#include "app/CLumoraBackEnd.h"
#include "cameras/CThumbnailPainterLive.h"
#include "devices/PointOfInterest.h"
#include "devices/RegionOfInterest.h"

#include "PainterTestSupport.h"
#include "TestEnvironment.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using vela::CThumbnailPainterLive;
using vela::test::paintOf;
using vela::test::PreparedReceiver;
using vela::test::solidFrame;

namespace {

// A 1920 x 1200 sensor window shown in a 962 x 602 item: the image lands at (0, 1) to (960, 601).
struct LiveScene {
    // The painter under test; each test builds its own scene, so no zoom, selection or tool region
    // carries over between tests.
    CThumbnailPainterLive painter;
    // Inclusive corners, so the region spans 1920 x 1200 sensor pixels and matches the default
    // frame; the painter is handed its address.
    vela::RegionOfInterest roi{0, 0, 1919, 1199};
    PreparedReceiver receiver;

    // Order matters: the item size and region are set before the frame arrives, and one paint
    // follows so the image rectangle the tests read has been laid out.
    explicit LiveScene(const cv::Mat& frame = solidFrame(1920, 1200, QColor(40, 40, 40))) {
        painter.setSize(QSizeF(962, 602));
        painter.setImageRoi(&roi);
        painter.setCameraSerial(QStringLiteral("21000101"));
        // The second argument is the frame number that updateFromReceiver reports back, here 5.
        receiver.hold(frame, 5);
        painter.updateFromReceiver(&receiver);
        paintOf(painter);
    }

    // Builds the QRect from the two inclusive corners, so (0, 1) to (960, 601) has a width of 961
    // and a height of 601.
    QRect imageRect() const {
        const auto& rect = *painter.imageRect();
        return QRect(QPoint(rect.topLeft()->x(), rect.topLeft()->y()),
                     QPoint(rect.bottomRight()->x(), rect.bottomRight()->y()));
    }

    // Zooms to the item rectangle between two points through the mouse rectangle.
    void zoomTo(QPoint a, QPoint b) {
        // setZoomRegionToSelected uses the mouse rectangle, so both corners are set first;
        // sensorPositionUnderTheCursor shows the selection is no longer valid afterwards.
        painter.setSelectionRegionStart(a.x(), a.y());
        painter.setSelectionRegionEnd(b.x(), b.y());
        painter.setZoomRegionToSelected();
    }
};

// left, top, right, bottom of the painter's window.
QList<double> windowOf(const CThumbnailPainterLive& painter) {
    // The window edges are fractions of the image from 0 to 1, held behind a dereferenced
    // accessor.
    const auto& w = painter.zoomWindow();
    return {*w.left, *w.top, *w.right, *w.bottom};
}

// Compares element by element with a tolerance of 1e-9, which absorbs rounding from steps such as
// 1 - 0.0704.
bool near(const QList<double>& seen, const QList<double>& expected) {
    for (int i = 0; i < seen.size(); ++i) {
        if (std::abs(seen[i] - expected[i]) > 1e-9) {
            return false;
        }
    }
    return true;
}

// Twelve significant digits make a failed comparison show the whole window, such as "0.296, 0.296,
// 1, 1".
QString text(const QList<double>& values) {
    QStringList parts;
    for (double v : values) {
        parts << QString::number(v, 'g', 12);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

class LivePainterTest : public QObject {
    Q_OBJECT

private slots:
    // Walks one window through zoom, pan to each edge, zoom out at an edge and a measured drag,
    // checking the clamping after each step.
    void zoomAndPanStayWithinTheImage() {
        LiveScene scene;
        CThumbnailPainterLive& painter = scene.painter;
        // A freshly painted scene shows the whole image, with no zoom window.
        QVERIFY(!painter.validZoomRegion());
        // Without a window a pan only records where the mouse is.
        painter.setPanFrom(100, 100);
        // The pan target is stored even though there is no window for it to move.
        painter.setPanTo(50, 60);
        QVERIFY(!painter.validZoomRegion());
        QCOMPARE(painter.panTo()->x(), 50);

        // Two zoomIn calls from the whole image give a centred window 0.64 wide, 0.5 - 0.32 = 0.18
        // to 0.5 + 0.32 = 0.82, on both axes.
        painter.zoomIn();
        painter.zoomIn();
        QVERIFY2(near(windowOf(painter), {0.18, 0.18, 0.82, 0.82}), qPrintable(text(windowOf(painter))));

        // Dragging far right and down moves the window to the left and top edges, no further.
        painter.setPanFrom(0, 0);
        // The window keeps its 0.64 width and stops at 0, however far the mouse goes.
        painter.setPanTo(5000, 5000);
        QVERIFY2(near(windowOf(painter), {0, 0, 0.64, 0.64}), qPrintable(text(windowOf(painter))));
        // After the pan the anchor has moved to the last mouse position, so the next setPanTo is
        // measured from 5000 and not from 0.
        QCOMPARE(painter.panFrom()->x(), 5000);
        // Zooming out at the edge keeps the edge and widens the other side.
        painter.zoomOut();
        // 0.64 widens to 0.704 with the left and top edges held at 0.
        QVERIFY2(near(windowOf(painter), {0, 0, 0.704, 0.704}), qPrintable(text(windowOf(painter))));
        painter.setPanTo(-5000, -5000);
        // Dragging up and left clamps at the far edges: 1 - 0.704 = 0.296.
        QVERIFY2(near(windowOf(painter), {0.296, 0.296, 1, 1}), qPrintable(text(windowOf(painter))));
        // A drag of 96 pixels on a 960-pixel image moves a 0.704-wide window by 0.0704.
        painter.setPanFrom(500, 300);
        // The window moves opposite to the drag, measured from the fresh anchor at 500: 96 / 960
        // of the 0.704 window is 0.0704, so both horizontal edges go down by that much.
        painter.setPanTo(596, 300);
        QVERIFY2(near(windowOf(painter), {0.296 - 0.0704, 0.296, 1 - 0.0704, 1}),
                 qPrintable(text(windowOf(painter))));

        // Showing a text drops the zoom, and pans wait for a received image.
        painter.showText(QStringLiteral("Camera closed"));
        // The zoom window is gone as soon as the text replaces the image.
        QVERIFY(!painter.validZoomRegion());
        painter.invalidatePan();
        painter.setPanFrom(10, 10);
        // With no received image after the text, setPanFrom is ignored and the anchor stays
        // invalid.
        QVERIFY(!painter.validPanFrom());
    }

    // Zooms until the window is narrower than 0.00125, then checks the next step is anchored at
    // the left edge.
    void zoomingIntoANarrowWindowKeepsItsLeftEdge() {
        LiveScene scene;
        CThumbnailPainterLive& painter = scene.painter;
        do {
            painter.zoomIn();
        } while (*painter.zoomWindow().right - *painter.zoomWindow().left >= 0.00125);
        const double left = *painter.zoomWindow().left;
        const double width = *painter.zoomWindow().right - left;
        // At this width zoomIn keeps the left edge and sets the width to 0.1 * width + 0.001, so
        // 0.0012 becomes 0.00112 and the window never shrinks to nothing.
        painter.zoomIn();
        QCOMPARE(*painter.zoomWindow().left, left);
        QVERIFY(std::abs(*painter.zoomWindow().right - (left + 0.1 * width + 0.001)) < 1e-12);
        // clearZoomRegion returns to the whole image, which counts as no zoom window.
        painter.clearZoomRegion();
        QVERIFY(!painter.validZoomRegion());
    }

    // Each row checks validity against the straight-line distance after both corners are clamped
    // to the image rectangle (0, 1) to (960, 601).
    void mouseRectangleIsValidBeyondTenPixelsAndClampedToTheImage_data() {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<bool>("valid");
        QTest::newRow("10 pixels apart") << QPoint(100, 100) << QPoint(110, 100) << false;
        QTest::newRow("11 pixels apart") << QPoint(100, 100) << QPoint(111, 100) << true;
        // sqrt(7² + 7²) is about 9.9, not more than 10, so invalid even though each axis moves 7.
        QTest::newRow("diagonal of 9.9") << QPoint(100, 100) << QPoint(107, 107) << false;
        // (-50, 1000) clamps to (0, 601) and (5000, -3) to (960, 1), so the rectangle spans the
        // whole image.
        QTest::newRow("both outside, clamped onto opposite corners")
            << QPoint(-50, 1000) << QPoint(5000, -3) << true;
        // Both corners clamp to (0, 1), a distance of 0.
        QTest::newRow("both beyond one corner, clamped together")
            << QPoint(-50, -50) << QPoint(-9, -2) << false;
    }

    void mouseRectangleIsValidBeyondTenPixelsAndClampedToTheImage() {
        QFETCH(QPoint, start);
        QFETCH(QPoint, end);
        QFETCH(bool, valid);
        LiveScene scene;
        CThumbnailPainterLive& painter = scene.painter;
        QCOMPARE(scene.imageRect(), QRect(QPoint(0, 1), QPoint(960, 601)));
        painter.setSelectionRegionStart(start.x(), start.y());
        // A start point outside the image is still accepted, clamped onto its edge.
        QVERIFY(painter.validSelectionRegionStart());
        painter.setSelectionRegionEnd(end.x(), end.y());
        QCOMPARE(painter.validSelectionRegion(), valid);
        const QRect bounds = scene.imageRect();
        // Whatever the input, both stored corners lie inside the inclusive image bounds.
        for (const vela::PointOfInterest* corner : {painter.selectionStart(), painter.selectionEnd()}) {
            QVERIFY(corner->x() >= bounds.left() && corner->x() <= bounds.right());
            QVERIFY(corner->y() >= bounds.top() && corner->y() <= bounds.bottom());
        }
        painter.invalidateSelectionRegion();
        QVERIFY(!painter.validSelectionRegionStart());
    }

    // Maps item positions to sensor columns and rows, both for the whole image and inside a zoom
    // window.
    void sensorPositionUnderTheCursor() {
        LiveScene scene;
        CThumbnailPainterLive& painter = scene.painter;
        // The middle of the painted image.
        QCOMPARE(painter.imageColumnAt(480), 959);
        QCOMPARE(painter.imageRowAt(301), 599);
        QCOMPARE(painter.visibleLeftColumn(), 0);

        // The rectangle covers 240 / 960 = 0.25 to 720 / 960 = 0.75 across and (151 - 1) / 600 =
        // 0.25 to (451 - 1) / 600 = 0.75 down.
        scene.zoomTo({240, 151}, {720, 451});
        QVERIFY2(near(windowOf(painter), {0.25, 0.25, 0.75, 0.75}), qPrintable(text(windowOf(painter))));
        QVERIFY(!painter.selectionStart()->isValid());
        // A window starting at 0.25 shows the sensor from column 479 and row 299.
        QCOMPARE(painter.visibleLeftColumn(), 479);
        QCOMPARE(painter.visibleTopRow(), 299);
        // The zoom is centred on the image, so the item's centre still maps to the same sensor
        // pixel.
        QCOMPARE(painter.imageColumnAt(480), 959);
        QCOMPARE(painter.imageRowAt(301), 599);

        // Without the camera's region there is no sensor position.
        painter.setImageRoi(nullptr);
        // With no region set, both lookups give 0.
        QCOMPARE(painter.imageColumnAt(480), 0);
        QCOMPARE(painter.imageRowAt(301), 0);
    }

    // Covers both uses of the mouse rectangle: the auto algorithm region sent by signal and the
    // stored focus-tool regions, including their release.
    void mouseRectangleSetsTheAutoAlgorithmRegionAndToolRegions() {
        LiveScene scene;
        CThumbnailPainterLive& painter = scene.painter;
        QSignalSpy selected(&painter, &CThumbnailPainterLive::autoAlgorthmRegionSelected);
        // Drawn from the bottom right to the top left: the region is ordered.
        painter.setSelectionRegionStart(720, 451);
        painter.setSelectionRegionEnd(240, 151);
        painter.setAutoAlgorithmRegionToSelected();
        QCOMPARE(selected.count(), 1);
        // The signal carries sensor coordinates, scaled from the item rectangle (240, 151) to
        // (720, 451).
        const auto region = selected.at(0).at(0).value<vela::RegionOfInterestData<int>>();
        const vela::RegionOfInterestData<int> expected{{479, 299}, {1439, 899}};
        QVERIFY(region == expected);
        // Using the rectangle consumes it, so a second call has nothing to send.
        QVERIFY(!painter.validSelectionRegion());
        // Nothing without a valid rectangle.
        painter.setAutoAlgorithmRegionToSelected();
        painter.addToolRegionSelectionToList();
        QCOMPARE(selected.count(), 1);
        QVERIFY(painter.toolRegions().empty());

        painter.setSelectionRegionStart(720, 451);
        painter.setSelectionRegionEnd(240, 151);
        painter.addToolRegionSelectionToList();
        QCOMPARE(painter.toolRegions().size(), std::size_t{1});
        // The tool region gets the same sensor corners as the signalled region, again ordered from
        // top left to bottom right.
        const vela::RegionOfInterest& tool = *painter.toolRegions().front();
        QCOMPARE(QRect(QPoint(tool.topLeft()->x(), tool.topLeft()->y()),
                       QPoint(tool.bottomRight()->x(), tool.bottomRight()->y())),
                 QRect(QPoint(479, 299), QPoint(1439, 899)));
        QVERIFY(!painter.validSelectionRegion());

        // QPointer becomes null once the region object is destroyed.
        QPointer<vela::RegionOfInterest> gone(painter.toolRegions().front().get());
        painter.clearToolRegionSelectionList();
        QVERIFY(painter.toolRegions().empty());
        // The cleared region is only gone once posted deferred deletions have run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(gone.isNull());
    }

    // Checks which images a painter hands on on paint: nothing while unselected, the shown image
    // when selected, and the tool cut-outs.
    void onlyTheSelectedPainterHandsOnItsImages() {
        LiveScene scene;
        CThumbnailPainterLive& painter = scene.painter;
        QSignalSpy image(&painter, &CThumbnailPainterLive::newSelectedImage);
        QSignalSpy tools(&painter, &CThumbnailPainterLive::newSelectedToolImages);
        paintOf(painter);
        // An unselected painter hands on nothing when painted.
        QCOMPARE(image.count() + tools.count(), 0);

        painter.setIsSelected(true);
        paintOf(painter);
        QCOMPARE(image.count(), 1);
        // Unzoomed, the whole 1920 x 1200 frame is handed on.
        QCOMPARE(image.last().at(0).value<QImage>().size(), QSize(1920, 1200));
        QCOMPARE(tools.count(), 1);
        QCOMPARE(tools.last().at(0).toString(), QStringLiteral("21000101"));
        // With no tool regions the tool list holds one image.
        QCOMPARE(tools.last().at(1).value<QVector<QImage>>().size(), 1);

        // Zoomed: the shown part only, on every repaint.
        scene.zoomTo({240, 151}, {720, 451});
        paintOf(painter);
        paintOf(painter);
        // One earlier emission plus one per repaint: each paint hands the image on again.
        QCOMPARE(image.count(), 3);
        // The 0.25 to 0.75 window is half of each axis: 960 x 600.
        QCOMPARE(image.last().at(0).value<QImage>().size(), QSize(960, 600));

        // Focus-tool regions are cut from the whole frame, in list order.
        painter.clearZoomRegion();
        // Each rectangle covers a quarter of the image rectangle, so each cut is about 960 x 600
        // of the sensor.
        painter.setSelectionRegionStart(0, 1);
        painter.setSelectionRegionEnd(480, 301);
        painter.addToolRegionSelectionToList();
        painter.setSelectionRegionStart(480, 301);
        painter.setSelectionRegionEnd(960, 601);
        painter.addToolRegionSelectionToList();
        paintOf(painter);
        auto cut = tools.last().at(1).value<QVector<QImage>>();
        QCOMPARE(cut.size(), 2);
        // Two pixels of slack allow for rounding when item coordinates are scaled to sensor
        // pixels.
        QVERIFY2(std::abs(cut[0].width() - 960) <= 2 && std::abs(cut[0].height() - 600) <= 2,
                 qPrintable(QStringLiteral("%1 x %2").arg(cut[0].width()).arg(cut[0].height())));
        QVERIFY(std::abs(cut[1].width() - 960) <= 2 && std::abs(cut[1].height() - 600) <= 2);
        // Without the camera's region they cannot be placed: the shown image alone.
        painter.setImageRoi(nullptr);
        paintOf(painter);
        cut = tools.last().at(1).value<QVector<QImage>>();
        QCOMPARE(cut.size(), 1);
        // The single image is the whole frame, not a cut-out.
        QCOMPARE(cut[0].size(), QSize(1920, 1200));
    }

    // A pixel is filled when any of its channels is at or above the threshold: (10, 20, 30) passes
    // 30 by its blue channel, and (0, 254, 255) passes 255 only by its blue channel.
    void falseColourAfterTheImagesAreHandedOn_data() {
        QTest::addColumn<uint>("threshold");
        QTest::addColumn<QList<bool>>("filled"); // per pixel of the frame below
        QTest::newRow("0: every pixel") << 0U << QList<bool>{true, true, true, true};
        QTest::newRow("30: a channel at 30 or more") << 30U << QList<bool>{false, true, true, true};
        QTest::newRow("255: only a channel at 255") << 255U << QList<bool>{false, false, true, true};
    }

    void falseColourAfterTheImagesAreHandedOn() {
        QFETCH(uint, threshold);
        QFETCH(QList<bool>, filled);
        const QColor pixels[] = {QColor(0, 0, 0), QColor(10, 20, 30), QColor(255, 0, 0), QColor(0, 254, 255)};
        // Four pixels in one row, written in OpenCV's blue, green, red order with the fourth byte
        // 0; the handed image still reads opaque colours.
        cv::Mat frame(1, 4, CV_8UC4);
        for (int i = 0; i < 4; ++i) {
            frame.at<cv::Vec4b>(0, i) =
                cv::Vec4b(static_cast<uchar>(pixels[i].blue()), static_cast<uchar>(pixels[i].green()),
                          static_cast<uchar>(pixels[i].red()), 0);
        }
        CThumbnailPainterLive painter;
        painter.setSize(QSizeF(100, 100));
        PreparedReceiver receiver;
        receiver.hold(frame, 1);
        painter.updateFromReceiver(&receiver);
        painter.setIsSelected(true);
        painter.setShowFalseColor(true);
        // setFalseColorThreshold comes from the data row, and the fill colour is what the shown
        // image must carry.
        painter.setFalseColorFill(QColor(0, 200, 0));
        painter.setFalseColorThreshold(threshold);
        // The spy is attached after setup, so it counts only the paint below.
        QSignalSpy handed(&painter, &CThumbnailPainterLive::newSelectedImage);
        paintOf(painter);
        QCOMPARE(handed.count(), 1);
        const QImage before = handed.at(0).at(0).value<QImage>();
        const QImage& shown = painter.processedImage();
        for (int i = 0; i < 4; ++i) {
            // The handed-on image keeps the original colours: false colour is applied only to the
            // shown image, after the hand-on.
            QCOMPARE(before.pixelColor(i, 0), pixels[i]);
            QCOMPARE(shown.pixelColor(i, 0), filled[i] ? QColor(0, 200, 0) : pixels[i]);
        }
    }

    // Registering the same painter twice still lets one clearRoiSignal empty its list, and a
    // painter that was never registered keeps its regions.
    void theBackEndLetsTheFocusToolClearThePaintersRegions() {
        vela::CLumoraBackEnd backEnd;
        LiveScene scene;
        CThumbnailPainterLive& painter = scene.painter;
        backEnd.registerThumbnailPainterLive(&painter, nullptr);
        backEnd.registerThumbnailPainterLive(&painter, nullptr);
        painter.setSelectionRegionStart(100, 100);
        painter.setSelectionRegionEnd(300, 300);
        painter.addToolRegionSelectionToList();
        QCOMPARE(painter.toolRegions().size(), std::size_t{1});
        emit backEnd.focusTool()->clearRoiSignal();
        QVERIFY(painter.toolRegions().empty());
        // A painter that is not registered is left alone.
        LiveScene other;
        other.painter.setSelectionRegionStart(100, 100);
        other.painter.setSelectionRegionEnd(300, 300);
        other.painter.addToolRegionSelectionToList();
        emit backEnd.focusTool()->clearRoiSignal();
        QCOMPARE(other.painter.toolRegions().size(), std::size_t{1});
    }

    // Paints a selected painter of zero width into a 10-pixel-wide image to check that nothing is
    // drawn, handed on or divided by zero.
    void zeroSizesDrawAndEmitNothing() {
        // An item of no width has no room for the image: nothing placed, nothing handed on, and the
        // sensor position has no rectangle to divide by.
        CThumbnailPainterLive painter;
        painter.setSize(QSizeF(0, 300));
        vela::RegionOfInterest roi(0, 0, 1919, 1199);
        painter.setImageRoi(&roi);
        PreparedReceiver receiver;
        receiver.hold(solidFrame(1920, 1200, Qt::gray), 3);
        painter.updateFromReceiver(&receiver);
        painter.setIsSelected(true);
        QSignalSpy image(&painter, &CThumbnailPainterLive::newSelectedImage);
        QImage device(10, 300, QImage::Format_ARGB32_Premultiplied);
        device.fill(Qt::transparent);
        {
            QPainter onDevice(&device);
            painter.paint(&onDevice);
        }
        QCOMPARE(image.count(), 0);
        // The centre of the device stays transparent, so nothing was drawn.
        QCOMPARE(device.pixelColor(5, 150).alpha(), 0);
        QCOMPARE(painter.imageRect()->width(), 0);
        // With no width to scale by, the column lookup gives 0.
        QCOMPARE(painter.imageColumnAt(5), 0);
        painter.setSelectionRegionStart(0, 0);
        painter.setSelectionRegionEnd(0, 300);
        painter.setZoomRegionToSelected();
        // A zoom taken from a zero-width image rectangle still gives a finite right edge.
        QVERIFY(std::isfinite(*painter.zoomWindow().right));

        // A receiver that hands over an image of no pixels leaves nothing to show.
        painter.setSize(QSizeF(400, 300));
        receiver.hold(cv::Mat(), 4);
        // An empty Mat is not taken as a frame: -1 and no stored image, even with a usable item
        // size.
        QCOMPARE(painter.updateFromReceiver(&receiver), -1);
        QVERIFY(painter.frame().image.isNull());
        const QImage painted = paintOf(painter);
        QCOMPARE(image.count(), 0);
        // Still selected, yet nothing is handed on and the centre stays transparent.
        QCOMPARE(painted.pixelColor(200, 150).alpha(), 0);
    }
};

LUMORA_QTEST_MAIN(LivePainterTest)

#include "LivePainterTest.moc"

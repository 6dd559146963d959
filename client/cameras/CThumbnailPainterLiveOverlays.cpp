// What the live painter draws over the camera image: the GPU task's time and boxes, the mouse rectangle,
// the camera's auto-algorithm region, the focus-tool regions, the cursor readout and a crosshair or grid.

#include "cameras/CThumbnailPainterLive.h"

#include "devices/PointOfInterest.h"

#include <QFontMetrics>
#include <QLine>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vela {

namespace {

// Bottom readouts start kReadoutX pixels in from the left edge (the processing time ends that far
// from the right), with their baseline kBottomMargin above the bottom of the overlay area; each
// box label sits kLabelAbove pixels above its box.
constexpr int kReadoutX = 10;
constexpr int kBottomMargin = 10;
constexpr int kLabelAbove = 10;
constexpr int kRegionPenWidth = 2;
// The mouse rectangle in a given selection mode uses the same colour as the stored regions of that
// kind.
const char* const kAutoAlgorithmColour = "#03A9F4";
const char* const kToolRegionColour = "orchid";

// Positions far outside the device (a region far from a narrow zoom window) are still drawn outside it;
// the clamp only keeps the conversion to int defined.
int toPixel(double value) {
    // The limit is 2^24 = 16777216. Converting a non-finite or out-of-range double to int is
    // undefined, so NaN and infinities become 0, and a value such as 1e12 becomes 16777216.
    constexpr double kLimit = 1 << 24;
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

// Restores the painter's pen when it goes.
class PenGuard {
public:
    // The pen is saved when the guard is built, so any setPen calls made later in the same scope
    // are also undone when the guard is destroyed.
    PenGuard(QPainter* painter, const QPen& pen) : painter_(painter), previous_(painter->pen()) {
        painter_->setPen(pen);
    }
    ~PenGuard() { painter_->setPen(previous_); }
    PenGuard(const PenGuard&) = delete;
    PenGuard& operator=(const PenGuard&) = delete;

private:
    QPainter* painter_;
    QPen previous_;
};

// For example, readoutPoint(12, 34) gives "(12,34)".
QString readoutPoint(int column, int row) {
    return QStringLiteral("(%1,%2)").arg(column).arg(row);
}

} // namespace

// Without a valid window the mapping is the identity, so the result is true. A valid window with
// left == right (width fraction 0) would make the position maps divide by zero, so the result is
// false, and both regions and crosshairs are then skipped.
bool CThumbnailPainterLive::zoomWindowHasArea() const {
    return !zoomWindow().isValid() || (zoomWidthFraction() > 0 && zoomHeightFraction() > 0);
}

// The GPU task's time and boxes are drawn whenever recording is active and a time is reported,
// even before a real image arrives. Everything else needs a received image. The crosshair or grid
// is drawn last, so it lies on top.
void CThumbnailPainterLive::drawOverlays(QPainter* painter) {
    if (isRecordingActive() && taskProcessingTime() >= 0) {
        drawProcessingTimeAndBoxes(painter);
    }
    if (!isRealImage()) {
        return;
    }
    const bool drewMouseRectangle = drawMouseRectangle(painter);
    // The auto-algorithm region is drawn only when shown, when its guarded pointer is still alive,
    // and when both of its corners are valid.
    if (showAutoAlgorithmRegion_ && autoAlgorithmRegion_ && autoAlgorithmRegion_->topLeft()->isValid() &&
        autoAlgorithmRegion_->bottomRight()->isValid()) {
        drawRegion(painter, *autoAlgorithmRegion_->topLeft(), *autoAlgorithmRegion_->bottomRight(),
                   kRegionPenWidth, QColor(kAutoAlgorithmColour));
    }
    if (showToolRegions_) {
        for (const auto& region : toolRegions()) {
            drawRegion(painter, *region->topLeft(), *region->bottomRight(), kRegionPenWidth,
                       QColor(kToolRegionColour));
        }
    }
    // The mouse rectangle's readout uses the same bottom-left spot as the cursor readout. While a
    // rectangle is drawn, the cursor readout is left out so the two texts do not overlap.
    if (!drewMouseRectangle && imageRect()->contains(*cursorPoint())) {
        drawCursorReadout(painter);
    }
    drawCrosshairOrGrid(painter);
}

void CThumbnailPainterLive::drawProcessingTimeAndBoxes(QPainter* painter) const {
    const int deviceWidth = overlayArea().width();
    const int deviceHeight = overlayArea().height();
    // Right-aligned by the painter's own layout, with the readout's margin: placed by the font metrics'
    // advance, the text ran past the image's right edge. The baseline stays where the readout's is.
    const QString time = processingTimeText(taskProcessingTime());
    const QRect timeBox(0, 0, deviceWidth - kReadoutX,
                        deviceHeight - kBottomMargin + painter->fontMetrics().descent());
    painter->drawText(timeBox, Qt::AlignRight | Qt::AlignBottom, time);

    const QImage& shown = processedImage();
    const QImage& image = frame().image;
    // Boxes are placed through the shown image; without one there is nothing to place them on.
    if (shown.isNull() || image.isNull()) {
        return;
    }
    const THUMBNAIL_OVERLAY& overlay = frame().overlay;
    // The count received is capped at kMaxOverlayEntries, so the loop never indexes past the
    // entries array.
    const uint32_t count = std::min<uint32_t>(overlay.count, tessel::kMaxOverlayEntries);
    // The exponent comes from the network: any value gives a shift within 0..31.
    const int64_t o = int64_t{1} << (static_cast<uint32_t>(frame().decimationExponent) % 32U);
    // These scales turn shown-image pixels into overlay pixels. For example, an 800-pixel-wide
    // area showing a 400-pixel image gives sx = 2.
    const float sx = static_cast<float>(deviceWidth) / static_cast<float>(shown.width());
    const float sy = static_cast<float>(deviceHeight) / static_cast<float>(shown.height());
    const auto& zoom = zoomWindow();
    // The zoom window's top-left is converted to frame-image pixels and subtracted from each box
    // after the decimation divide. For example, with exponent 2 (o = 4), box.x = 800 becomes 200;
    // zoom left 0.25 on a 400-wide image gives u = 100; with sx = 2 the box is drawn at x = 200.
    const int64_t u = zoom.isValid() ? static_cast<int64_t>(image.width() * *zoom.left) : 0;
    const int64_t v = zoom.isValid() ? static_cast<int64_t>(image.height() * *zoom.top) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const THUMBNAIL_OVERLAY_ENTRY& box = overlay.entries[i];
        const int x = toPixel(static_cast<double>(static_cast<float>(box.x / o - u) * sx));
        const int y = toPixel(static_cast<double>(static_cast<float>(box.y / o - v) * sy));
        const int w = toPixel(static_cast<double>(static_cast<float>(box.boxWidth / o) * sx));
        const int h = toPixel(static_cast<double>(static_cast<float>(box.boxHeight / o) * sy));
        // A label that fills its field has no terminating zero; it is drawn whole.
        const QString label =
            QString::fromUtf8(box.label, static_cast<int>(strnlen(box.label, sizeof box.label)));
        // Only the low 24 bits supply the red, green and blue, and the box is drawn opaque.
        const QColor colour = QColor::fromRgb(box.colour & 0x00FFFFFFU);
        QPen pen(colour);
        // The label is drawn with the default-width pen, and the rectangle is drawn with the box's
        // line width. The guard restores the painter's earlier pen at the end of each iteration.
        PenGuard textPen(painter, pen);
        painter->drawText(QPoint(x, y - kLabelAbove), label);
        pen.setWidth(box.lineWidth);
        painter->setPen(pen);
        painter->drawRect(x, y, w, h);
    }
}

// A click (corners at most kMinSelectionDistance apart) draws nothing and returns false. The
// colour is white for zoom, the auto-algorithm blue, orchid for tool regions, and red when no
// region type is set.
bool CThumbnailPainterLive::drawMouseRectangle(QPainter* painter) const {
    const PointOfInterest& start = *selectionStart();
    const PointOfInterest& end = *selectionEnd();
    if (!start.isValid() || !end.isValid() || start.distanceTo(end) <= kMinSelectionDistance) {
        return false;
    }
    QColor colour(Qt::red);
    switch (selectionType()) {
    case ZOOM_REGION:
        colour = QColor(Qt::white);
        break;
    case AUTO_ALGORITHM_REGION:
        colour = QColor(kAutoAlgorithmColour);
        break;
    case TOOL_REGION:
        colour = QColor(kToolRegionColour);
        break;
    case NO_REGION:
        break;
    }
    drawSelectionRegion(painter, start, end, kRegionPenWidth, colour, true);
    return true;
}

void CThumbnailPainterLive::drawSelectionRegion(QPainter* painter, const PointOfInterest& start,
                                                const PointOfInterest& end, int penWidth,
                                                const QColor& colour, bool withReadout) const {
    const int deviceWidth = overlayArea().width();
    const int deviceHeight = overlayArea().height();
    // Corners are moved from item coordinates to the overlay origin at the image's top-left. Each
    // is then capped at the device size minus twice the pen width, so the right and bottom edges
    // stay visible. For example, a width of 640, pen 2 and a shifted x of 700 give 636. There is
    // no cap on the low side.
    const int originX = imageRect()->topLeft()->x();
    const int originY = imageRect()->topLeft()->y();
    auto corner = [&](const PointOfInterest& point) {
        return QPoint(std::min(point.x() - originX, deviceWidth - 2 * penWidth),
                      std::min(point.y() - originY, deviceHeight - 2 * penWidth));
    };
    QPen pen(colour);
    pen.setWidth(penWidth);
    PenGuard guard(painter, pen);
    painter->drawRect(QRect(corner(start), corner(end)).normalized());
    // The readout converts the unshifted item positions of both corners into sensor columns and
    // rows.
    if (withReadout) {
        const QString readout = readoutPoint(imageColumnAt(start.x()), imageRowAt(start.y())) +
                                QStringLiteral("->") +
                                readoutPoint(imageColumnAt(end.x()), imageRowAt(end.y()));
        painter->drawText(QPoint(kReadoutX, deviceHeight - kBottomMargin), readout);
    }
}

void CThumbnailPainterLive::drawRegion(QPainter* painter, const PointOfInterest& topLeft,
                                       const PointOfInterest& bottomRight, int penWidth,
                                       const QColor& colour) const {
    // Without the camera's image region, sensor corners cannot be turned into image fractions, so
    // nothing is drawn.
    if (!cameraImageRoi_ || !zoomWindowHasArea()) {
        return;
    }
    const QPointF a = topLeft.toImageFraction(*cameraImageRoi_);
    const QPointF b = bottomRight.toImageFraction(*cameraImageRoi_);
    double x0 = std::min(a.x(), b.x());
    double x1 = std::max(a.x(), b.x());
    double y0 = std::min(a.y(), b.y());
    double y1 = std::max(a.y(), b.y());
    const auto& zoom = zoomWindow();
    // Fractions are mapped into the zoom window. For example, with left 0.25 and right 0.75, x =
    // 0.5 maps to 0.5 and x = 0.1 maps to -0.3, which is drawn off the left edge. The min and max
    // are taken again because a window with right < left reverses the order.
    if (zoom.isValid()) {
        auto mapX = [&](double x) { return (x - *zoom.left) / (*zoom.right - *zoom.left); };
        auto mapY = [&](double y) { return (y - *zoom.top) / (*zoom.bottom - *zoom.top); };
        const double mx0 = mapX(x0);
        const double mx1 = mapX(x1);
        const double my0 = mapY(y0);
        const double my1 = mapY(y1);
        x0 = std::min(mx0, mx1);
        x1 = std::max(mx0, mx1);
        y0 = std::min(my0, my1);
        y1 = std::max(my0, my1);
    }
    const double deviceWidth = overlayArea().width();
    const double deviceHeight = overlayArea().height();
    QPen pen(colour);
    pen.setWidth(penWidth);
    PenGuard guard(painter, pen);
    painter->drawRect(QRect(QPoint(toPixel(deviceWidth * x0), toPixel(deviceHeight * y0)),
                            QPoint(toPixel(deviceWidth * x1), toPixel(deviceHeight * y1))));
}

// For example, 1234 microseconds gives "Proc time: 1.23 ms".
QString CThumbnailPainterLive::processingTimeText(int microseconds) {
    return QStringLiteral("Proc time: %1 ms").arg(microseconds / 1000.0, 0, 'f', 2);
}

QString CThumbnailPainterLive::zoomText() const {
    const auto& zoom = zoomWindow();
    const QImage& image = frame().image;
    if (!zoom.isValid() || image.isNull() || image.height() <= 0) {
        return QStringLiteral("100%");
    }
    // r is the image's aspect ratio. Both diagonals are measured in image-height units, so the
    // full window (0 to 1) has diagonal sqrt(r² + 1) and reads 100%. For example, with r = 4/3 and
    // a window half as wide and half as high, the window diagonal is 0.8333 and the image diagonal
    // is 1.6667, which gives "200.00%".
    const double r = static_cast<double>(image.width()) / image.height();
    const double windowDiagonal =
        std::sqrt(std::pow(*zoom.bottom - *zoom.top, 2) + std::pow(r * (*zoom.right - *zoom.left), 2));
    if (windowDiagonal <= 0) {
        return QStringLiteral("100%");
    }
    const double z = 100 * std::sqrt(r * r + 1) / windowDiagonal;
    return QStringLiteral("%1%").arg(z, 0, 'f', 2);
}

void CThumbnailPainterLive::drawCursorReadout(QPainter* painter) const {
    // The readout gives the sensor column and row under the cursor, then the zoom, for example
    // "(120,45) 200.00%".
    const QString text = readoutPoint(imageColumnAt(cursorPoint()->x()), imageRowAt(cursorPoint()->y())) +
                         QLatin1Char(' ') + zoomText();
    painter->drawText(QPoint(kReadoutX, overlayArea().height() - kBottomMargin), text);
}

void CThumbnailPainterLive::drawCrosshairOrGrid(QPainter* painter) const {
    if (overlayType() == NO_OVERLAY || !zoomWindowHasArea()) {
        return;
    }
    const double deviceWidth = overlayArea().width();
    const double deviceHeight = overlayArea().height();
    const auto& zoom = zoomWindow();
    auto mapX = [&](double f) { return zoom.isValid() ? (f - *zoom.left) / (*zoom.right - *zoom.left) : f; };
    auto mapY = [&](double f) { return zoom.isValid() ? (f - *zoom.top) / (*zoom.bottom - *zoom.top) : f; };
    // The centre is the frame's centre mapped through the zoom window, so the crosshair stays on
    // that spot of the image and moves, or leaves the view, when the window pans.
    const double cx = deviceWidth * mapX(0.5);
    const double cy = deviceHeight * mapY(0.5);
    // The size is 5% of the device width divided by the window's width fraction, so it keeps its
    // size relative to the image. For example, 800 pixels gives s = 40 without zoom and s = 80
    // with a window half as wide.
    const double s = deviceWidth * 0.05 / zoomWidthFraction();
    auto line = [&](double x0, double y0, double x1, double y1) {
        painter->drawLine(QLine(toPixel(x0), toPixel(y0), toPixel(x1), toPixel(y1)));
    };
    auto gapCrosshair = [&] {
        // Each gap-crosshair arm runs from a quarter to three quarters of s from the centre, which
        // leaves an empty middle of s/2.
        const double a = 0.75 * s;
        const double b = 0.25 * s;
        line(cx - a, cy, cx - b, cy);
        line(cx + b, cy, cx + a, cy);
        line(cx, cy - a, cx, cy - b);
        line(cx, cy + b, cx, cy + a);
    };
    auto grid = [&](int n) {
        for (int i = 1; i < n; ++i) {
            // Lines fall at i/n of the image, mapped through the zoom window. For n = 4 that is
            // three horizontal and three vertical lines, at 0.25, 0.5 and 0.75.
            const double f = static_cast<double>(i) / n;
            const double fx = mapX(f);
            const double fy = mapY(f);
            line(0, deviceHeight * fy, deviceWidth, deviceHeight * fy);
            line(deviceWidth * fx, 0, deviceWidth * fx, deviceHeight);
        }
    };

    // save and restore undo both the pen and the antialiasing hint that the diagonal and circle
    // cases turn on.
    painter->save();
    QPen pen(overlayColor());
    pen.setWidth(overlayWidth());
    painter->setPen(pen);
    switch (overlayType()) {
    case CROSSHAIR_REGULAR_OVERLAY:
        line(cx - s / 2, cy, cx + s / 2, cy);
        line(cx, cy - s / 2, cx, cy + s / 2);
        break;
    case CROSSHAIR_GAP_OVERLAY:
        gapCrosshair();
        break;
    case CROSSHAIR_DIAGONAL_OVERLAY: {
        painter->setRenderHint(QPainter::Antialiasing, true);
        // e is half of s times cos 45°, so each diagonal arm is s/2 long, the same as the regular
        // crosshair's arms.
        const double e = s * 0.5 * 0.7071067811865476;
        line(cx - e, cy - e, cx + e, cy + e);
        line(cx - e, cy + e, cx + e, cy - e);
        break;
    }
    case CROSSHAIR_CIRCLE_OVERLAY:
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->drawEllipse(QPointF(cx, cy), s * 0.5, s * 0.5);
        gapCrosshair();
        break;
    case GRID_2x2_OVERLAY:
        grid(2);
        break;
    case GRID_4x4_OVERLAY:
        grid(4);
        break;
    case GRID_8x8_OVERLAY:
        grid(8);
        break;
    case NO_OVERLAY:
        break;
    }
    painter->restore();
}

} // namespace vela

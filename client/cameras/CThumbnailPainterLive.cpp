/*
 * Adds live-camera interaction to the thumbnail painter: a zoom window kept as fractions of the
 * frame on each axis, panning by dragging, and a mouse selection rectangle that can become the
 * zoom, the auto-algorithm region or a tool region. Item pixels are turned into sensor columns and
 * rows through the image's place in the item (imageRect), the zoom window and the camera's image
 * region. processImage crops each frame to the zoom window, sends the shown and tool images out
 * while the painter is selected, and applies false colour last. Pan and selection points are taken
 * only while a real image is shown, and showing a text clears the zoom.
 */
#include "cameras/CThumbnailPainterLive.h"

#include "devices/PointOfInterest.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vela {

namespace {

// Each zoom step moves every edge of the window by a tenth of the window's current span on that
// axis.
constexpr double kZoomStep = 0.1;
// The narrowest window zoomIn leaves, as a fraction of the frame.
constexpr double kMinZoomSpan = 0.001;

// Writes only a different value and reports whether it did, so the setters below emit just on a
// real change and stay silent on duplicate writes.
template <typename T> bool store(T& member, const T& value) {
    if (member == value) {
        return false;
    }
    member = value;
    return true;
}

// One axis of zoomIn: the window shrinks by a tenth of its span on each side, or, when that would leave
// less than the smallest span, keeps its start and takes a tenth of its span plus the smallest span.
void zoomInAxis(std::optional<double>& start, std::optional<double>& end) {
    const double c = kZoomStep * (*end - *start);
    // Example: 0..1 gives c = 0.1 and becomes 0.1..0.9. For 0.5..0.5005, c = 0.00005 leaves only
    // 0.0004, so the end becomes 0.50105 and the window widens.
    if ((*end - c) - (*start + c) < kMinZoomSpan) {
        end = *start + c + kMinZoomSpan;
    } else {
        start = *start + c;
        end = *end - c;
    }
}

// Each edge moves out by a tenth of the span, clamped to 0..1; 0.1..0.9 gives c = 0.08 and becomes
// 0.02..0.98, so zooming out does not undo a zoom in exactly.
void zoomOutAxis(std::optional<double>& start, std::optional<double>& end) {
    const double c = kZoomStep * (*end - *start);
    start = std::max(0.0, *start - c);
    end = std::min(1.0, *end + c);
}

// One axis of setPanTo; `from` follows `to` once the window moved.
void panAxis(std::optional<double>& start, std::optional<double>& end, double fraction, int rectSpan,
             int& from, int to) {
    // Before the first paint the image rect may have no size; 1 keeps the division defined.
    const double span = rectSpan > 0 ? rectSpan : 1;
    // Scaling by the window's fraction over the rect span makes the image follow the cursor one to
    // one: fraction 0.5, from 100, to 140, span 400 gives d = -0.05, moving the window toward the
    // start.
    double d = fraction * (from - to) / span;
    // These two checks shift the window only as far as 0 or 1 allow, so its span never changes.
    if (*start + d < 0) {
        d = -*start;
    }
    if (*end + d > 1) {
        d = 1 - *end;
    }
    start = *start + d;
    end = *end + d;
    from = to;
}

} // namespace

// The five points are children of the painter and are deleted with it.
CThumbnailPainterLive::CThumbnailPainterLive(QQuickItem* parent)
    : CThumbnailPainter(parent), cursorPoint_(new PointOfInterest(this)),
      selectionStart_(new PointOfInterest(this)), selectionEnd_(new PointOfInterest(this)),
      panFrom_(new PointOfInterest(this)), panTo_(new PointOfInterest(this)) {
    // Showing a text drops the zoom.
    connect(this, &CThumbnailPainter::isRealImageChanged, this, [this](bool isReal) {
        if (!isReal) {
            clearZoomRegion();
        }
    });
}

CThumbnailPainterLive::~CThumbnailPainterLive() = default;

// Unlike the other setters, this one emits on every write, changed or not.
void CThumbnailPainterLive::setOverlayType(OVERLAY_TYPE type) {
    overlayType_ = type;
    emit overlayTypeChanged();
}

void CThumbnailPainterLive::setSelectionType(SELECTION_REGION_TYPE type) {
    if (store(selectionType_, type)) {
        emit selectionRegionTypeChanged();
    }
}

void CThumbnailPainterLive::setShowFalseColor(bool show) {
    if (store(showFalseColor_, show)) {
        emit showFalseColorChanged();
    }
}

void CThumbnailPainterLive::setFalseColorFill(const QColor& fill) {
    if (store(falseColorFill_, fill)) {
        emit falseColorFillChanged();
    }
}

void CThumbnailPainterLive::setFalseColorThreshold(uint threshold) {
    if (store(falseColorThreshold_, static_cast<uint32_t>(threshold))) {
        emit falseColorThresholdChanged();
    }
}

void CThumbnailPainterLive::setOverlayColor(const QColor& colour) {
    if (store(overlayColor_, colour)) {
        emit overlayColorChanged();
    }
}

void CThumbnailPainterLive::setOverlayWidth(int width) {
    if (store(overlayWidth_, static_cast<int32_t>(width))) {
        emit overlayWidthChanged();
    }
}

void CThumbnailPainterLive::setTaskProcessingTime(int microseconds) {
    if (store(taskProcessingTime_, static_cast<int32_t>(microseconds))) {
        emit taskProcessingTimeChanged();
    }
}

void CThumbnailPainterLive::setIsRecordingActive(bool active) {
    if (store(isRecordingActive_, active)) {
        emit isRecordingActiveChanged();
    }
}

bool CThumbnailPainterLive::overlaysFollowFrame() const {
    // Boxes and time come with the frames; the rest changes without a repaint and shows with the next frame.
    return (isRecordingActive_ && taskProcessingTime_ >= 0) || overlayType_ != NO_OVERLAY ||
           selectionStart_->isValid() || selectionEnd_->isValid() || cursorPoint_->isValid() ||
           showAutoAlgorithmRegion_ || !toolRegions_.empty();
}

// Zoom and pan.

double CThumbnailPainterLive::zoomWidthFraction() const {
    // Without a zoom the whole frame is shown, so the span is 1.
    return zoom_.isValid() ? std::abs(*zoom_.right - *zoom_.left) : 1.0;
}

double CThumbnailPainterLive::zoomHeightFraction() const {
    return zoom_.isValid() ? std::abs(*zoom_.bottom - *zoom_.top) : 1.0;
}

// Zoom and selection steps start from the whole frame when no zoom is set.
void CThumbnailPainterLive::ensureZoomWindow() {
    if (!zoom_.isValid()) {
        zoom_ = {0.0, 0.0, 1.0, 1.0};
    }
}

void CThumbnailPainterLive::zoomIn() {
    ensureZoomWindow();
    zoomInAxis(zoom_.left, zoom_.right);
    zoomInAxis(zoom_.top, zoom_.bottom);
}

void CThumbnailPainterLive::zoomOut() {
    ensureZoomWindow();
    zoomOutAxis(zoom_.left, zoom_.right);
    zoomOutAxis(zoom_.top, zoom_.bottom);
}

// An empty window makes both spans 1 and lets processImage show the whole frame.
void CThumbnailPainterLive::clearZoomRegion() {
    zoom_ = {};
}

void CThumbnailPainterLive::setPanFrom(int x, int y) {
    if (isRealImage()) {
        panFrom_->setPosition(x, y);
    }
}

// Each axis pans only once its start is set and a zoom exists; without a zoom the end point is
// only recorded.
void CThumbnailPainterLive::setPanTo(int x, int y) {
    if (!isRealImage()) {
        return;
    }
    panTo_->setX(x);
    if (panFrom_->x() >= 0 && zoom_.isValid()) {
        int from = panFrom_->x();
        panAxis(zoom_.left, zoom_.right, zoomWidthFraction(), imageRect()->width(), from, panTo_->x());
        panFrom_->setX(from);
    }
    panTo_->setY(y);
    if (panFrom_->y() >= 0 && zoom_.isValid()) {
        int from = panFrom_->y();
        panAxis(zoom_.top, zoom_.bottom, zoomHeightFraction(), imageRect()->height(), from, panTo_->y());
        panFrom_->setY(from);
    }
}

bool CThumbnailPainterLive::validPanFrom() const {
    return panFrom_->isValid();
}

void CThumbnailPainterLive::invalidatePan() {
    panFrom_->invalidate();
    panTo_->invalidate();
}

// Mouse rectangle.

void CThumbnailPainterLive::clampToImageRect(PointOfInterest& point, int x, int y) const {
    // std::clamp needs its upper bound not below its lower one; the max keeps that when the
    // bottom-right lies before the top-left, pinning the point to the top-left.
    const RegionOfInterest& rect = *imageRect();
    point.setX(std::clamp(x, rect.topLeft()->x(), std::max(rect.topLeft()->x(), rect.bottomRight()->x())));
    point.setY(std::clamp(y, rect.topLeft()->y(), std::max(rect.topLeft()->y(), rect.bottomRight()->y())));
}

// Both corners are clamped into the image rect, so the rectangle never reaches past the shown
// image.
void CThumbnailPainterLive::setSelectionRegionStart(int x, int y) {
    if (isRealImage()) {
        clampToImageRect(*selectionStart_, x, y);
    }
}

void CThumbnailPainterLive::setSelectionRegionEnd(int x, int y) {
    if (isRealImage()) {
        clampToImageRect(*selectionEnd_, x, y);
    }
}

void CThumbnailPainterLive::invalidateSelectionRegion() {
    selectionStart_->invalidate();
    selectionEnd_->invalidate();
}

bool CThumbnailPainterLive::validSelectionRegionStart() const {
    return selectionStart_->isValid();
}

// The distance rule keeps a click without a drag from counting as a selection.
bool CThumbnailPainterLive::validSelectionRegion() const {
    return selectionStart_->isValid() && selectionEnd_->isValid() &&
           selectionStart_->distanceTo(*selectionEnd_) > kMinSelectionDistance;
}

// Maps the rectangle from item pixels into frame fractions inside the current window: window
// 0.2..0.6, rect from x 10 with width 400 and selection x 110..210 give left 0.3 and right 0.4.
void CThumbnailPainterLive::setZoomRegionToSelected() {
    ensureZoomWindow();
    const RegionOfInterest& rect = *imageRect();
    const int originX = rect.topLeft()->x();
    const int originY = rect.topLeft()->y();
    const double x0 = std::min(selectionStart_->x(), selectionEnd_->x()) - originX;
    const double x1 = std::max(selectionStart_->x(), selectionEnd_->x()) - originX;
    const double y0 = std::min(selectionStart_->y(), selectionEnd_->y()) - originY;
    const double y1 = std::max(selectionStart_->y(), selectionEnd_->y()) - originY;
    // At least 1 so the division holds before the first paint.
    const double w = std::max(1, rect.width());
    const double h = std::max(1, rect.height());
    const double zw = zoomWidthFraction();
    const double zh = zoomHeightFraction();
    // The old window's start and spans are kept first because the lines below overwrite zoom_ edge
    // by edge.
    const double left = *zoom_.left;
    const double top = *zoom_.top;
    zoom_.left = x0 / w * zw + left;
    zoom_.right = x1 / w * zw + left;
    zoom_.top = y0 / h * zh + top;
    zoom_.bottom = y1 / h * zh + top;
    // A selection is used once; the next one must be dragged again.
    invalidateSelectionRegion();
}

// Sends the rectangle in sensor columns and rows with its corners sorted, so topLeft holds the
// smaller values.
void CThumbnailPainterLive::setAutoAlgorithmRegionToSelected() {
    if (!validSelectionRegion()) {
        return;
    }
    const int c0 = imageColumnAt(selectionStart_->x());
    const int c1 = imageColumnAt(selectionEnd_->x());
    const int r0 = imageRowAt(selectionStart_->y());
    const int r1 = imageRowAt(selectionEnd_->y());
    RegionOfInterestData<int> region;
    region.topLeft = {std::min(c0, c1), std::min(r0, r1)};
    region.bottomRight = {std::max(c0, c1), std::max(r0, r1)};
    emit autoAlgorthmRegionSelected(region);
    invalidateSelectionRegion();
}

void CThumbnailPainterLive::addToolRegionSelectionToList() {
    if (!validSelectionRegion()) {
        return;
    }
    // The corners go in as dragged, start first, in sensor columns and rows.
    toolRegions_.push_back(std::make_unique<RegionOfInterest>(
        imageColumnAt(selectionStart_->x()), imageRowAt(selectionStart_->y()),
        imageColumnAt(selectionEnd_->x()), imageRowAt(selectionEnd_->y())));
    invalidateSelectionRegion();
}

void CThumbnailPainterLive::clearToolRegionSelectionList() {
    // Deleted later: a view may still hold a region it is drawing or reading.
    for (auto& region : toolRegions_) {
        // release hands each region to deleteLater, so the vector's clear deletes nothing now.
        region.release()->deleteLater();
    }
    toolRegions_.clear();
}

// Sensor coordinates.

CThumbnailPainterLive::Axis CThumbnailPainterLive::columnAxis() const {
    // Fields are only set from what exists: the zoom ends stay empty without a zoom, the camera
    // region values without a camera region.
    Axis axis;
    if (cameraImageRoi_) {
        axis.roiStart = cameraImageRoi_->topLeft()->x();
        axis.roiEnd = cameraImageRoi_->bottomRight()->x();
        axis.roiSpan = cameraImageRoi_->width();
    }
    if (zoom_.isValid()) {
        axis.zoomStart = zoom_.left;
        axis.zoomEnd = zoom_.right;
    }
    axis.rectStart = imageRect()->topLeft()->x();
    axis.rectSpan = imageRect()->width();
    return axis;
}

CThumbnailPainterLive::Axis CThumbnailPainterLive::rowAxis() const {
    Axis axis;
    if (cameraImageRoi_) {
        axis.roiStart = cameraImageRoi_->topLeft()->y();
        axis.roiEnd = cameraImageRoi_->bottomRight()->y();
        axis.roiSpan = cameraImageRoi_->height();
    }
    if (zoom_.isValid()) {
        axis.zoomStart = zoom_.top;
        axis.zoomEnd = zoom_.bottom;
    }
    axis.rectStart = imageRect()->topLeft()->y();
    axis.rectSpan = imageRect()->height();
    return axis;
}

// First sensor position shown on the axis: 0 without a camera region, else the region start plus
// the zoom start's share of its span; region start 100, span 1000 and zoom start 0.25 give 350.
int CThumbnailPainterLive::visibleStart(const Axis& axis) const {
    if (!cameraImageRoi_) {
        return 0;
    }
    if (axis.zoomStart) {
        return static_cast<int>(axis.roiSpan * *axis.zoomStart + axis.roiStart);
    }
    return axis.roiStart;
}

// Linear map from item pixels to sensor positions between the first and last shown. Start 350, end
// 600, rect from 10 with span 400, position 210 give 350 + 200 / 400 * 250 = 475, truncated toward
// zero. Without a camera region both ends are 0.
int CThumbnailPainterLive::imagePositionAt(const Axis& axis, int position) const {
    if (frame().image.isNull()) {
        return 0;
    }
    int end = 0;
    if (cameraImageRoi_) {
        end = axis.zoomEnd ? static_cast<int>(axis.roiSpan * *axis.zoomEnd + axis.roiStart) : axis.roiEnd;
    }
    const int start = visibleStart(axis);
    // Before the first paint the image has no place in the item yet.
    if (axis.rectSpan <= 0) {
        return start;
    }
    return static_cast<int>(start +
                            static_cast<double>(position - axis.rectStart) / axis.rectSpan * (end - start));
}

int CThumbnailPainterLive::visibleLeftColumn() const {
    return visibleStart(columnAxis());
}

int CThumbnailPainterLive::visibleTopRow() const {
    return visibleStart(rowAxis());
}

// Item x to sensor column for the current frame, zoom and image place.
int CThumbnailPainterLive::imageColumnAt(int x) const {
    return imagePositionAt(columnAxis(), x);
}

int CThumbnailPainterLive::imageRowAt(int y) const {
    return imagePositionAt(rowAxis(), y);
}

// The image shown.

void CThumbnailPainterLive::processImage(const QImage& in, QImage& out) {
    // Text mode passes the image through unzoomed.
    if (!isRealImage()) {
        out = in;
        return;
    }
    const int w = in.width();
    const int h = in.height();
    if (in.isNull() || w <= 0 || h <= 0) {
        out = QImage();
        return;
    }
    QRect crop(0, 0, w, h);
    if (zoom_.isValid()) {
        // Zoom fractions become pixels, truncated, with at least one pixel each way; width 1000
        // and zoom 0.25..0.5 give x 250 and width 250. The intersection keeps the crop inside the
        // frame.
        crop = QRect(static_cast<int>(w * *zoom_.left), static_cast<int>(h * *zoom_.top),
                     std::max(1, static_cast<int>(w * (*zoom_.right - *zoom_.left))),
                     std::max(1, static_cast<int>(h * (*zoom_.bottom - *zoom_.top))));
        crop &= in.rect();
    }
    // Empty when the window lies wholly outside the frame.
    if (crop.isEmpty()) {
        out = QImage();
        return;
    }
    // The whole frame, unchanged and kept here: shared, not copied. Images handed to other threads and
    // pixels changed by false colour need a copy of their own.
    if (crop == in.rect() && !isSelected() && !showFalseColor_) {
        out = in;
        return;
    }
    // New pixels also while the scene graph's texture still holds the last ones: written in place, they
    // would be copied first.
    if (out.size() != crop.size() || out.format() != in.format() || !out.isDetached()) {
        out = QImage(crop.size(), in.format());
    }
    // Bytes per pixel from the row stride: a stride of 4000 at width 1000 gives 4.
    const int bytesPerPixel = static_cast<int>(in.bytesPerLine() / w);
    const auto rowBytes = static_cast<std::size_t>(bytesPerPixel) * crop.width();
    for (int i = 0; i < crop.height(); ++i) {
        std::memcpy(out.scanLine(i), in.constScanLine(crop.top() + i) + crop.left() * bytesPerPixel,
                    rowBytes);
    }
    // Sent before false colour, so the tool images carry the camera's own pixels.
    if (isSelected()) {
        emitSelectedImages(in, out);
    }
    if (showFalseColor_) {
        applyFalseColor(out);
    }
}

// The shown crop always goes out; tool images are cut from the whole frame, each tool region
// placed by its fractions of the camera's image region.
void CThumbnailPainterLive::emitSelectedImages(const QImage& in, const QImage& out) {
    emit newSelectedImage(out);
    // Regions are placed through the camera's image region; without one (or with an empty one) they
    // cannot be cut, and the tool gets the shown image as with no regions.
    const bool canCut = cameraImageRoi_ && cameraImageRoi_->width() > 0 && cameraImageRoi_->height() > 0;
    QVector<QImage> images;
    if (toolRegions_.empty() || !canCut) {
        images.push_back(out);
    } else {
        const double w = in.width();
        const double h = in.height();
        for (const auto& region : toolRegions_) {
            const ImageFractions f = region->toImageFractions(*cameraImageRoi_);
            // A rectangle from two corners includes both, so it is one pixel wider and taller than
            // the difference of the fractions times the size.
            images.push_back(in.copy(QRect(QPoint(static_cast<int>(w * f.x0), static_cast<int>(h * f.y0)),
                                           QPoint(static_cast<int>(w * f.x1), static_cast<int>(h * f.y1)))));
        }
    }
    emit newSelectedToolImages(cameraSerial(), images);
}

void CThumbnailPainterLive::applyFalseColor(QImage& image) const {
    // Only 32-bit pixels are handled; other images stay as they are.
    if (image.depth() != 32) {
        return;
    }
    const QRgb fill = falseColorFill_.rgb();
    const uint32_t threshold = falseColorThreshold_;
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = pixel[x];
            // A pixel takes the fill colour when any one channel reaches the threshold: at 200,
            // (210, 50, 50) is filled and (199, 199, 199) kept. A threshold of 0 fills every
            // pixel; one above 255 fills none.
            if (static_cast<uint32_t>(qRed(p)) >= threshold ||
                static_cast<uint32_t>(qGreen(p)) >= threshold ||
                static_cast<uint32_t>(qBlue(p)) >= threshold) {
                // The fourth byte stays as it was.
                pixel[x] = (p & 0xFF000000U) | (fill & 0x00FFFFFFU);
            }
        }
    }
}

} // namespace vela

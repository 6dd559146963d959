/*
 * A region is stored as two PointOfInterest children; any corner change is forwarded as
 * regionChanged. The constructors order the corners, but setFromData and the setters write them as
 * given, so readers such as toImageFractions reorder. Width and height are absolute, capped
 * differences.
 */
#include "devices/RegionOfInterest.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace vela {

namespace {

// |b - a| without overflow, capped at the largest int.
int span(int a, int b) {
    // The difference is taken in 64 bits. From INT_MIN to INT_MAX it is 2^32 − 1, which is capped
    // to INT_MAX.
    const int64_t distance = std::llabs(int64_t{b} - int64_t{a});
    return static_cast<int>(std::min<int64_t>(distance, std::numeric_limits<int>::max()));
}

} // namespace

RegionOfInterest::RegionOfInterest(QObject* parent)
    : QObject(parent), topLeft_(new PointOfInterest(this)), bottomRight_(new PointOfInterest(this)) {
    // Connected after the corners are set, so building a region emits no regionChanged.
    connectCorners();
}

RegionOfInterest::RegionOfInterest(int x0, int y0, int x1, int y1, QObject* parent)
    : QObject(parent), topLeft_(new PointOfInterest(std::min(x0, x1), std::min(y0, y1), this)),
      bottomRight_(new PointOfInterest(std::max(x0, x1), std::max(y0, y1), this)) {
    connectCorners();
}

RegionOfInterest::RegionOfInterest(const PointData& a, const PointData& b, QObject* parent)
    : QObject(parent), topLeft_(new PointOfInterest(this)), bottomRight_(new PointOfInterest(this)) {
    if (a.x && a.y && b.x && b.y) {
        // These writes happen before connectCorners, so they announce nothing outside the region.
        topLeft_->setPosition(std::min(*a.x, *b.x), std::min(*a.y, *b.y));
        bottomRight_->setPosition(std::max(*a.x, *b.x), std::max(*a.y, *b.y));
    }
    connectCorners();
}

void RegionOfInterest::connectCorners() {
    connect(topLeft_, &PointOfInterest::positionChanged, this, &RegionOfInterest::regionChanged);
    connect(bottomRight_, &PointOfInterest::positionChanged, this, &RegionOfInterest::regionChanged);
}

int RegionOfInterest::width() const {
    return isValid() ? span(topLeft_->x(), bottomRight_->x()) : 0;
}

int RegionOfInterest::height() const {
    return isValid() ? span(topLeft_->y(), bottomRight_->y()) : 0;
}

bool RegionOfInterest::contains(const PointOfInterest& point) const {
    // No validity check is made. With corners (0, 0) and (10, 10), the point (10, 5) is outside
    // and (0, 9) is inside.
    return topLeft_->x() <= point.x() && point.x() < bottomRight_->x() && topLeft_->y() <= point.y() &&
           point.y() < bottomRight_->y();
}

ImageFractions RegionOfInterest::toImageFractions(const RegionOfInterest& region) const {
    const QPointF a = topLeft_->toImageFraction(region);
    const QPointF b = bottomRight_->toImageFraction(region);
    // Reordered because corners written through setFromData may be swapped.
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y())};
}

void RegionOfInterest::setFromData(const RegionOfInterestData<int>& data) {
    topLeft_->setFromData(data.topLeft);
    bottomRight_->setFromData(data.bottomRight);
}

void RegionOfInterest::setTopLeft(int x, int y) {
    // Coordinate by coordinate, so up to two regionChanged signals can follow.
    topLeft_->setX(x);
    topLeft_->setY(y);
}

void RegionOfInterest::setBottomRight(int x, int y) {
    bottomRight_->setX(x);
    bottomRight_->setY(y);
}

void RegionOfInterest::invalidate() {
    // Each corner signals, so regionChanged fires twice.
    topLeft_->invalidate();
    bottomRight_->invalidate();
}

} // namespace vela

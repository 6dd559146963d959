/*
 * Keeps a position whose two coordinates may each be unset, and signals every change. Each
 * coordinate signal is also forwarded as positionChanged. Distance, region fractions and JSON
 * treat a point with either coordinate missing as having no position.
 */
#include "devices/PointOfInterest.h"

#include "devices/RegionOfInterest.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

namespace vela {

PointOfInterest::PointOfInterest(QObject* parent) : QObject(parent) {
    // Wires the forwarding so that isValid, which depends on both coordinates, is re-read after
    // any write.
    connectPositionSignal();
}

PointOfInterest::PointOfInterest(int x, int y, QObject* parent) : QObject(parent), x_(x), y_(y) {
    connectPositionSignal();
}

void PointOfInterest::connectPositionSignal() {
    connect(this, &PointOfInterest::xChanged, this, &PointOfInterest::positionChanged);
    connect(this, &PointOfInterest::yChanged, this, &PointOfInterest::positionChanged);
}

void PointOfInterest::setX(int x) {
    // On a half-set point this never returns early. With x unset and y at 3, setX(0) stores and
    // signals even though x() already read 0.
    if (isValid() && x_ == x) {
        return;
    }
    x_ = x;
    emit xChanged();
}

void PointOfInterest::setY(int y) {
    if (isValid() && y_ == y) {
        return;
    }
    y_ = y;
    emit yChanged();
}

// Emits positionChanged twice when both coordinates change.
void PointOfInterest::setPosition(int x, int y) {
    setX(x);
    setY(y);
}

void PointOfInterest::setFromData(const PointData& data) {
    setPosition(data.x.value_or(0), data.y.value_or(0));
}

void PointOfInterest::invalidate() {
    x_.reset();
    y_.reset();
    emit xChanged();
    emit yChanged();
}

int PointOfInterest::distanceTo(const PointOfInterest& other) const {
    if (!isValid() || !other.isValid()) {
        return 0;
    }
    // In doubles: the differences of two int32 values and their squares do not fit an int.
    const double dx = double(x()) - double(other.x());
    const double dy = double(y()) - double(other.y());
    const double distance = std::sqrt(dx * dx + dy * dy);
    constexpr int kMax = std::numeric_limits<int>::max();
    // Clamped to the largest int. For example, (0, 0) to (3, 4) gives 5.
    return distance >= double(kMax) ? kMax : static_cast<int>(distance);
}

QPointF PointOfInterest::toImageFraction(const RegionOfInterest& region) const {
    const int width = region.width();
    const int height = region.height();
    // A region without area has no fractions; dividing by its zero size would give infinities that the
    // painters then turn into pixel positions.
    if (!isValid() || !region.isValid() || width == 0 || height == 0) {
        return {0.0, 0.0};
    }
    // For a region with top-left (100, 50), width 200 and height 100, the point (150, 100) gives
    // (0.25, 0.5).
    return {(double(x()) - double(region.topLeft()->x())) / width,
            (double(y()) - double(region.topLeft()->y())) / height};
}

QJsonObject PointOfInterest::toJson() const {
    if (!isValid()) {
        return {};
    }
    return {{QStringLiteral("x"), x()}, {QStringLiteral("y"), y()}};
}

void PointOfInterest::fromJson(const QJsonObject& object) {
    const auto xKey = QStringLiteral("x");
    const auto yKey = QStringLiteral("y");
    if (object.contains(xKey) && object.contains(yKey)) {
        // Direct assignment, so no signal is emitted.
        x_ = object.value(xKey).toInt();
        y_ = object.value(yKey).toInt();
    } else {
        x_.reset();
        y_.reset();
    }
}

} // namespace vela

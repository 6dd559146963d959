#pragma once
// A rectangle given by two optional corners (PointOfInterest children): a camera's image and auto-algorithm
// regions, the rectangle a painter drew its image into, focus-tool regions. Lives on the GUI thread.

#include "devices/PointOfInterest.h"

#include <QMetaType>
#include <QObject>

namespace vela {

// A region as a value: the top-left corner, then the bottom-right corner.
template <typename T> struct RegionOfInterestData {
    BasicPointData<T> topLeft;
    BasicPointData<T> bottomRight;

    friend bool operator==(const RegionOfInterestData&, const RegionOfInterestData&) = default;
};

// A region's corners as fractions of another region, ordered: x0 <= x1, y0 <= y1.
struct ImageFractions {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
};

class RegionOfInterest : public QObject {
    Q_OBJECT
    Q_PROPERTY(vela::PointOfInterest* topLeft READ topLeft CONSTANT)
    Q_PROPERTY(vela::PointOfInterest* bottomRight READ bottomRight CONSTANT)
    Q_PROPERTY(int width READ width NOTIFY regionChanged)
    Q_PROPERTY(int height READ height NOTIFY regionChanged)

public:
    // Both corners unset.
    explicit RegionOfInterest(QObject* parent = nullptr);
    // Corners ordered: top-left takes the smaller coordinates, bottom-right the larger.
    RegionOfInterest(int x0, int y0, int x1, int y1, QObject* parent = nullptr);
    // Ordered as above when all four values are set; otherwise both corners stay unset.
    RegionOfInterest(const PointData& a, const PointData& b, QObject* parent = nullptr);

    // Owned by the region.
    PointOfInterest* topLeft() const { return topLeft_; }
    PointOfInterest* bottomRight() const { return bottomRight_; }

    // The distance between the corners along each axis; 0 unless both corners are valid.
    int width() const;
    int height() const;
    bool isValid() const { return topLeft_->isValid() && bottomRight_->isValid(); }

    // Half-open: the top-left edges belong to the region, the bottom-right edges do not. Unset coordinates
    // read 0.
    bool contains(const PointOfInterest& point) const;
    // Both corners as fractions of `region` (PointOfInterest::toImageFraction), ordered.
    ImageFractions toImageFractions(const RegionOfInterest& region) const;

    // Writes the corners as given, without ordering them; unset values are written as 0.
    void setFromData(const RegionOfInterestData<int>& data);
    void setTopLeft(int x, int y);
    void setBottomRight(int x, int y);

    Q_INVOKABLE void invalidate();

signals:
    void regionChanged();

private:
    void connectCorners();

    PointOfInterest* topLeft_;     // child
    PointOfInterest* bottomRight_; // child
};

} // namespace vela

Q_DECLARE_METATYPE(vela::RegionOfInterestData<int>)

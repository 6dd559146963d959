#pragma once
// A position that may be missing: x and y are each optional, and the point is valid only when both are set.
// Used for the live painter's cursor, selection and pan (item pixels), the corners of regions (sensor
// pixels) and the locations of graph nodes. Lives on the GUI thread.

#include <QJsonObject>
#include <QObject>
#include <QPointF>

#include <cstdint>
#include <optional>

namespace vela {

class RegionOfInterest;

template <typename T> struct BasicPointData {
    std::optional<T> x;
    std::optional<T> y;

    friend bool operator==(const BasicPointData&, const BasicPointData&) = default;
};

// A point as a value: both coordinates optional.
using PointData = BasicPointData<int32_t>;

class PointOfInterest : public QObject {
    Q_OBJECT
    Q_PROPERTY(int x READ x WRITE setX NOTIFY xChanged)
    Q_PROPERTY(int y READ y WRITE setY NOTIFY yChanged)
    Q_PROPERTY(bool isValid READ isValid NOTIFY positionChanged)

public:
    // Both coordinates unset.
    explicit PointOfInterest(QObject* parent = nullptr);
    PointOfInterest(int x, int y, QObject* parent = nullptr);

    // 0 while unset.
    int x() const { return x_.value_or(0); }
    int y() const { return y_.value_or(0); }
    bool isValid() const { return x_.has_value() && y_.has_value(); }

    // A write stores and signals unless the point is valid and already holds the value, so writing one
    // coordinate of a half-set point always signals.
    void setX(int x);
    void setY(int y);
    // setX, then setY.
    void setPosition(int x, int y);
    // As setPosition; an unset coordinate of `data` is written as 0.
    void setFromData(const PointData& data);
    PointData position() const { return {x_, y_}; }

    // Unsets both coordinates and signals both, also when they were unset already.
    Q_INVOKABLE void invalidate();

    // The Euclidean distance truncated to an integer; 0 when either point is not valid.
    int distanceTo(const PointOfInterest& other) const;
    // Where this point lies in `region` as fractions of its width and height, measured from its top-left
    // corner. (0, 0) when the point or the region is not valid, or the region has no width or no height.
    QPointF toImageFraction(const RegionOfInterest& region) const;

    // {"x": x, "y": y} for a valid point, {} otherwise.
    QJsonObject toJson() const;
    // Sets both coordinates from "x" and "y" when the object has both keys (a value that is not a whole
    // number reads 0), otherwise unsets both. Emits nothing: it restores a stored location.
    void fromJson(const QJsonObject& object);

signals:
    void xChanged();
    void yChanged();
    void positionChanged();

private:
    void connectPositionSignal();

    std::optional<int32_t> x_;
    std::optional<int32_t> y_;
};

} // namespace vela

// Points and regions of interest: which writes signal, JSON of stored locations, distances, corner order,
// containment and fractions of an image region (a region without area gives 0, never a division by zero).

#include "devices/PointOfInterest.h"
#include "devices/RegionOfInterest.h"

#include "TestEnvironment.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <limits>
#include <memory>

using vela::ImageFractions;
using vela::PointData;
using vela::PointOfInterest;
using vela::RegionOfInterest;

namespace {

// The state a test point starts in: never written, only x set to 5, or fully set to (5, 6);
// makePoint builds each.
enum class Start { Unset, XOnly, Valid56 };
// One write each, applied by apply; DataXOnly3 passes setFromData an x of 3 and no y.
enum class Write { X5, X7, Y6, Position56, Invalidate, DataXOnly3 };

std::unique_ptr<PointOfInterest> makePoint(Start start) {
    switch (start) {
    case Start::Unset:
        return std::make_unique<PointOfInterest>();
    case Start::XOnly: {
        auto point = std::make_unique<PointOfInterest>();
        point->setX(5);
        return point;
    }
    case Start::Valid56:
        return std::make_unique<PointOfInterest>(5, 6);
    }
    // Reached only for a value outside the three enumerators.
    return nullptr;
}

void apply(PointOfInterest& point, Write write) {
    switch (write) {
    case Write::X5:
        point.setX(5);
        break;
    case Write::X7:
        point.setX(7);
        break;
    case Write::Y6:
        point.setY(6);
        break;
    case Write::Position56:
        point.setPosition(5, 6);
        break;
    case Write::Invalidate:
        point.invalidate();
        break;
    case Write::DataXOnly3:
        point.setFromData(PointData{3, std::nullopt});
        break;
    }
}

// A text that is not a JSON object gives an empty QJsonObject, as QJsonDocument::fromJson returns
// a null document on a parse error.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Lets these three types fill QTest data columns and come back through QFETCH.
Q_DECLARE_METATYPE(PointData)
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Write)

class PointsAndRegionsTest : public QObject {
    Q_OBJECT

private slots:
    // A default point has neither coordinate: the getters read 0, toJson writes no keys and
    // position holds two empty optionals.
    void unsetPointReadsZeroAndStoresNothing() {
        const PointOfInterest point;
        QVERIFY(!point.isValid());
        QCOMPARE(point.x(), 0);
        QCOMPARE(point.y(), 0);
        QCOMPARE(point.toJson(), QJsonObject());
        QCOMPARE(point.position(), PointData{});
    }

    // In every row positionSignals is xSignals + ySignals: each coordinate write that signals also
    // emits positionChanged once.
    void writesSignalUnlessTheValidPointHoldsTheValue_data() {
        QTest::addColumn<Start>("start");
        QTest::addColumn<Write>("write");
        QTest::addColumn<int>("xSignals");
        QTest::addColumn<int>("ySignals");
        QTest::addColumn<int>("positionSignals");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<PointData>("position");
        QTest::newRow("x on an unset point")
            << Start::Unset << Write::X5 << 1 << 0 << 1 << false << PointData{5, std::nullopt};
        // The stored x already is 5, yet the write signals: only a point that is valid and holds
        // the value stays silent.
        QTest::newRow("the same x on a half-set point")
            << Start::XOnly << Write::X5 << 1 << 0 << 1 << false << PointData{5, std::nullopt};
        QTest::newRow("y completes a half-set point")
            << Start::XOnly << Write::Y6 << 0 << 1 << 1 << true << PointData{5, 6};
        QTest::newRow("the same x on a valid point")
            << Start::Valid56 << Write::X5 << 0 << 0 << 0 << true << PointData{5, 6};
        QTest::newRow("another x on a valid point")
            << Start::Valid56 << Write::X7 << 1 << 0 << 1 << true << PointData{7, 6};
        QTest::newRow("the same position on a valid point")
            << Start::Valid56 << Write::Position56 << 0 << 0 << 0 << true << PointData{5, 6};
        // setPosition writes x, then y; the x write signals although 5 is stored, since the point
        // is still half-set, and the y write signals as well, giving two positionChanged.
        QTest::newRow("a position on a half-set point: x completes it, then y is the same")
            << Start::XOnly << Write::Position56 << 1 << 1 << 2 << true << PointData{5, 6};
        // Invalidating signals both coordinates even on a point that had none.
        QTest::newRow("invalidate an unset point")
            << Start::Unset << Write::Invalidate << 1 << 1 << 2 << false << PointData{};
        QTest::newRow("invalidate a valid point")
            << Start::Valid56 << Write::Invalidate << 1 << 1 << 2 << false << PointData{};
        // setFromData writes the missing y as 0 and leaves the point valid at (3, 0), unlike a
        // JSON restore, where a missing key leaves it unset.
        QTest::newRow("data with an unset y writes 0")
            << Start::Unset << Write::DataXOnly3 << 1 << 1 << 2 << true << PointData{3, 0};
    }
    void writesSignalUnlessTheValidPointHoldsTheValue() {
        QFETCH(Start, start);
        QFETCH(Write, write);
        QFETCH(int, xSignals);
        QFETCH(int, ySignals);
        QFETCH(int, positionSignals);
        QFETCH(bool, valid);
        QFETCH(PointData, position);
        auto point = makePoint(start);
        QSignalSpy xSpy(point.get(), &PointOfInterest::xChanged);
        QSignalSpy ySpy(point.get(), &PointOfInterest::yChanged);
        QSignalSpy positionSpy(point.get(), &PointOfInterest::positionChanged);
        apply(*point, write);
        QCOMPARE(xSpy.count(), xSignals);
        QCOMPARE(ySpy.count(), ySignals);
        QCOMPARE(positionSpy.count(), positionSignals);
        QCOMPARE(point->isValid(), valid);
        QCOMPARE(point->position(), position);
    }

    void jsonRestoresLocationsSilently_data() {
        QTest::addColumn<Start>("start");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<PointData>("position");
        QTest::newRow("x alone leaves it unset") << Start::Unset << QByteArray(R"({"x": 3})") << PointData{};
        // A valid point loses both coordinates when the stored object lacks y.
        QTest::newRow("x alone unsets a valid point")
            << Start::Valid56 << QByteArray(R"({"x": 3})") << PointData{};
        QTest::newRow("both keys") << Start::Unset << QByteArray(R"({"x": 3, "y": 4})") << PointData{3, 4};
        // "left" is not a number and reads 0; y keeps its sign, -4.
        QTest::newRow("a value that is not a number reads 0")
            << Start::Valid56 << QByteArray(R"({"x": "left", "y": -4})") << PointData{0, -4};
        QTest::newRow("an empty object") << Start::Valid56 << QByteArray("{}") << PointData{};
    }
    void jsonRestoresLocationsSilently() {
        QFETCH(Start, start);
        QFETCH(QByteArray, stored);
        QFETCH(PointData, position);
        auto point = makePoint(start);
        QSignalSpy positionSpy(point.get(), &PointOfInterest::positionChanged);
        point->fromJson(json(stored.constData()));
        // No restore signals, even one that makes a valid point unset.
        QCOMPARE(positionSpy.count(), 0);
        QCOMPARE(point->position(), position);
    }

    void jsonRoundTrip() {
        // A negative x checks that the sign survives the trip through JSON.
        const PointOfInterest stored(-12, 340);
        QCOMPARE(stored.toJson(), json(R"({"x": -12, "y": 340})"));
        PointOfInterest restored;
        restored.fromJson(stored.toJson());
        QCOMPARE(restored.position(), stored.position());
    }

    void distance_data() {
        constexpr int kMin = std::numeric_limits<int>::min();
        constexpr int kMax = std::numeric_limits<int>::max();
        QTest::addColumn<PointData>("a");
        QTest::addColumn<PointData>("b");
        QTest::addColumn<int>("distance");
        // 7² + 8² = 113 and √113 ≈ 10.63, which the row expects as 10.
        QTest::newRow("sqrt(113) truncates to 10") << PointData{0, 0} << PointData{7, 8} << 10;
        // 3² + 4² = 25, and √25 = 5.
        QTest::newRow("3-4-5") << PointData{-3, 4} << PointData{0, 0} << 5;
        // A distance to or from a point that lacks a coordinate is 0.
        QTest::newRow("an unset point") << PointData{0, 0} << PointData{7, std::nullopt} << 0;
        // Each axis spans 2³² − 1, more than an int holds, and the diagonal is about 6.07 × 10⁹;
        // the row expects the largest int, 2147483647.
        QTest::newRow("corners of the coordinate range")
            << PointData{kMin, kMin} << PointData{kMax, kMax} << kMax;
    }
    void distance() {
        QFETCH(PointData, a);
        QFETCH(PointData, b);
        QFETCH(int, distance);
        PointOfInterest first;
        PointOfInterest second;
        // A row's point is written only when both coordinates are given; one with only x gets setX
        // alone and stays half-set.
        if (a.x && a.y) {
            first.setPosition(*a.x, *a.y);
        }
        if (b.x && b.y) {
            second.setPosition(*b.x, *b.y);
        } else if (b.x) {
            second.setX(*b.x);
        }
        // Checked both ways, so the distance must not depend on which point asks.
        QCOMPARE(first.distanceTo(second), distance);
        QCOMPARE(second.distanceTo(first), distance);
    }

    void regionOrdersItsCorners() {
        const RegionOfInterest fromInts(50, 80, 10, 20);
        // The corners are taken apart per axis: the smaller x and y form topLeft and the larger
        // ones bottomRight, so (50, 20) and (10, 80) also give (10, 20) and (50, 80).
        const RegionOfInterest fromData(PointData{50, 20}, PointData{10, 80});
        for (const RegionOfInterest* region :
             std::initializer_list<const RegionOfInterest*>{&fromInts, &fromData}) {
            QCOMPARE(region->topLeft()->position(), (PointData{10, 20}));
            QCOMPARE(region->bottomRight()->position(), (PointData{50, 80}));
            // 50 − 10 = 40 and 80 − 20 = 60.
            QCOMPARE(region->width(), 40);
            QCOMPARE(region->height(), 60);
            QVERIFY(region->isValid());
        }
    }

    void regionWithAnUnsetCornerIsEmpty() {
        // A corner without y leaves both corners of the built region unset, not only the one
        // given.
        const RegionOfInterest fromData(PointData{50, 80}, PointData{10, std::nullopt});
        QVERIFY(!fromData.topLeft()->isValid());
        QVERIFY(!fromData.bottomRight()->isValid());
        RegionOfInterest region(10, 20, 50, 80);
        // Unsetting one corner of a full region is enough for it to read as empty.
        region.bottomRight()->invalidate();
        for (const RegionOfInterest* empty :
             std::initializer_list<const RegionOfInterest*>{&fromData, &region}) {
            QCOMPARE(empty->width(), 0);
            QCOMPARE(empty->height(), 0);
            QVERIFY(!empty->isValid());
        }
    }

    void regionSignalsEveryCornerChange() {
        RegionOfInterest region;
        QSignalSpy changes(&region, &RegionOfInterest::regionChanged);
        // Each corner write that changes something signals once per coordinate, so 2 here and 2
        // for the next line.
        region.setTopLeft(10, 20); // x, then y
        region.setBottomRight(50, 80);
        region.setBottomRight(50, 80); // valid and unchanged: nothing
        QCOMPARE(changes.count(), 4);
        region.invalidate(); // x and y of both corners
        QCOMPARE(changes.count(), 8);
        // Written as given: the corners are not reordered.
        region.setFromData({{50, 80}, {10, std::nullopt}});
        QCOMPARE(region.topLeft()->position(), (PointData{50, 80}));
        QCOMPARE(region.bottomRight()->position(), (PointData{10, 0}));
        QCOMPARE(region.width(), 40);
    }

    void containsIsHalfOpen_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("inside");
        // The left and top edges are inside; the right edge x = 50 and the bottom edge y = 80 are
        // not, as the rows below trace.
        QTest::newRow("top-left corner") << 10 << 20 << true;
        QTest::newRow("bottom-right corner") << 50 << 80 << false;
        QTest::newRow("last pixel inside") << 49 << 79 << true;
        QTest::newRow("on the right edge") << 50 << 30 << false;
        QTest::newRow("on the bottom edge") << 30 << 80 << false;
        QTest::newRow("left of it") << 9 << 30 << false;
    }
    void containsIsHalfOpen() {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(bool, inside);
        const RegionOfInterest region(10, 20, 50, 80);
        QCOMPARE(region.contains(PointOfInterest(x, y)), inside);
    }

    void fractionsOfAnImageRegion_data() {
        QTest::addColumn<QRect>("image"); // left, top, width, height; a null rect: unset corners
        QTest::addColumn<PointData>("point");
        QTest::addColumn<QPointF>("fraction");
        QTest::newRow("middle") << QRect(10, 20, 40, 60) << PointData{30, 50} << QPointF(0.5, 0.5);
        // (0 − 10) / 40 = −0.25 and (140 − 20) / 60 = 2.0: fractions outside 0 to 1 are given
        // unclamped.
        QTest::newRow("outside the region")
            << QRect(10, 20, 40, 60) << PointData{0, 140} << QPointF(-0.25, 2.0);
        QTest::newRow("unset point") << QRect(10, 20, 40, 60) << PointData{} << QPointF(0, 0);
        // With no corners set, or a width or height of 0, both fractions are 0.
        QTest::newRow("unset region") << QRect() << PointData{30, 50} << QPointF(0, 0);
        QTest::newRow("zero width") << QRect(10, 20, 0, 60) << PointData{30, 50} << QPointF(0, 0);
        QTest::newRow("zero height") << QRect(10, 20, 40, 0) << PointData{30, 50} << QPointF(0, 0);
    }
    void fractionsOfAnImageRegion() {
        QFETCH(QRect, image);
        QFETCH(PointData, point);
        QFETCH(QPointF, fraction);
        RegionOfInterest region;
        // A null QRect leaves the region without corners; QRect(10, 20, 0, 60) is not null, as one
        // side is nonzero.
        if (!image.isNull()) {
            region.setTopLeft(image.left(), image.top());
            // QRect::right() is left + width − 1, so left + width is used to give the corner (50,
            // 80) of the region (10, 20) to (50, 80).
            region.setBottomRight(image.left() + image.width(), image.top() + image.height());
        }
        PointOfInterest subject;
        if (point.x && point.y) {
            subject.setPosition(*point.x, *point.y);
        }
        const QPointF result = subject.toImageFraction(region);
        // A division by a zero side would give NaN or infinity here; the rows expect finite
        // values.
        QVERIFY(std::isfinite(result.x()) && std::isfinite(result.y()));
        QCOMPARE(result, fraction);
    }

    void regionFractionsAreOrdered() {
        const RegionOfInterest image(0, 0, 200, 100);
        RegionOfInterest selection;
        selection.setFromData({{100, 80}, {20, 20}}); // drawn from bottom-right to top-left
        // The fractions come out ordered, x0 = 20 / 200 = 0.1, y0 = 20 / 100 = 0.2, x1 = 100 / 200
        // = 0.5 and y1 = 80 / 100 = 0.8, although the selection's first corner is the larger one.
        const ImageFractions fractions = selection.toImageFractions(image);
        QCOMPARE(fractions.x0, 0.1);
        QCOMPARE(fractions.y0, 0.2);
        QCOMPARE(fractions.x1, 0.5);
        QCOMPARE(fractions.y1, 0.8);

        // From (0, 40) to (200, 40): a region of height 0.
        const RegionOfInterest flatImage(0, 40, 200, 40);
        const ImageFractions none = selection.toImageFractions(flatImage);
        // All four fractions are 0, so the rectangle they span equals the null QRectF.
        QCOMPARE(QRectF(QPointF(none.x0, none.y0), QPointF(none.x1, none.y1)), QRectF());
    }
};

LUMORA_QTEST_MAIN(PointsAndRegionsTest)
#include "PointsAndRegionsTest.moc"

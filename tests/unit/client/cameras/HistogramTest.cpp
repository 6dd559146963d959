// The histogram's counts on its worker thread: grey, red, green and blue bins of small real images, the grey
// formula, a null image, images that overtake one being counted, the enabled switch and the chart series.

#include "cameras/Histogram.h"

#include "TestEnvironment.h"

#include <QSignalSpy>
#include <QtCharts/QLineSeries>
#include <QtTest>

using vela::Histogram;

namespace {

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The count of one bin of a stored series (x = bin times 4).
int countAt(const QVector<QPointF>& series, int bin) {
    return static_cast<int>(series.at(bin).y());
}

int total(const QVector<QPointF>& series) {
    int sum = 0;
    for (const QPointF& point : series) {
        sum += static_cast<int>(point.y());
    }
    return sum;
}

} // namespace

class HistogramTest : public QObject {
    Q_OBJECT

    // Sends the image to an enabled histogram and waits for its one result.
    static bool countImage(Histogram& histogram, const QImage& image) {
        QSignalSpy done(&histogram, &Histogram::newDataAvailable);
        histogram.newImage(image);
        return done.wait(5000) && done.count() == 1;
    }

private slots:
    void bins_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("greyBin");
        QTest::addColumn<int>("redBin");
        QTest::addColumn<int>("greenBin");
        QTest::addColumn<int>("blueBin");
        QTest::newRow("grey 200") << QColor(200, 200, 200) << 50 << 50 << 50 << 50;
        // int(0.2125 x 255) = 54.
        QTest::newRow("pure red") << QColor(255, 0, 0) << 13 << 63 << 0 << 0;
        // int(0.7154 x 200 + 0.2125 x 10 + 0.0721 x 30) = 147.
        QTest::newRow("mostly green") << QColor(10, 200, 30) << 36 << 2 << 50 << 7;
        QTest::newRow("white") << QColor(255, 255, 255) << 63 << 63 << 63 << 63;
    }

    void bins() {
        QFETCH(QColor, colour);
        QFETCH(int, greyBin);
        QFETCH(int, redBin);
        QFETCH(int, greenBin);
        QFETCH(int, blueBin);
        Histogram histogram;
        histogram.setEnabled(true);
        QVERIFY(countImage(histogram, filled(30, 20, colour)));
        QCOMPARE(histogram.maxPixelCount(), 600u);
        QCOMPARE(histogram.property("maxPixelCount").toUInt(), 600u);
        QCOMPARE(countAt(histogram.greySeries(), greyBin), 600);
        QCOMPARE(countAt(histogram.redSeries(), redBin), 600);
        QCOMPARE(countAt(histogram.greenSeries(), greenBin), 600);
        QCOMPARE(countAt(histogram.blueSeries(), blueBin), 600);
        for (const auto* series : {&histogram.greySeries(), &histogram.redSeries(), &histogram.greenSeries(),
                                   &histogram.blueSeries()}) {
            QCOMPARE(series->size(), 64);
            QCOMPARE(total(*series), 600);
            for (int i = 0; i < 64; ++i) {
                QCOMPARE(series->at(i).x(), 4.0 * i);
            }
        }
    }

    // An image of other formats is counted by its colours; the largest count is over all four histograms.
    void indexedImageAndLargestCount() {
        QImage image(4, 2, QImage::Format_Grayscale8);
        image.fill(Qt::black);
        image.setPixel(0, 0, qRgb(100, 100, 100));
        Histogram histogram;
        histogram.setEnabled(true);
        QVERIFY(countImage(histogram, image));
        QCOMPARE(countAt(histogram.greySeries(), 0), 7);
        QCOMPARE(countAt(histogram.greySeries(), 25), 1);
        QCOMPARE(histogram.maxPixelCount(), 7u);
    }

    void nullImageGivesZeroSeries() {
        Histogram histogram;
        histogram.setEnabled(true);
        QVERIFY(countImage(histogram, QImage()));
        QCOMPARE(histogram.maxPixelCount(), 0u);
        QCOMPARE(histogram.greySeries().size(), 64);
        QCOMPARE(total(histogram.greySeries()) + total(histogram.redSeries()) +
                     total(histogram.greenSeries()) + total(histogram.blueSeries()),
                 0);
    }

    // A large image is still being counted when a small one arrives: only the small one's result comes.
    void overtakenImageIsNeverReported() {
        Histogram histogram;
        histogram.setEnabled(true);
        QSignalSpy done(&histogram, &Histogram::newDataAvailable);
        histogram.newImage(filled(3000, 3000, QColor(8, 8, 8)));
        histogram.newImage(filled(10, 10, QColor(240, 240, 240)));
        // The worker takes images in turn, so the later image's result is the last one.
        QTRY_COMPARE_WITH_TIMEOUT(histogram.maxPixelCount(), 100u, 10000);
        QCOMPARE(done.count(), 1);
        QCOMPARE(countAt(histogram.greySeries(), 60), 100);
    }

    void disabledIgnoresImages() {
        Histogram histogram;
        QCOMPARE(histogram.enabled(), false);
        QCOMPARE(histogram.property("maxPixelValue").toUInt(), 256u);
        QSignalSpy enabledChanged(&histogram, &Histogram::enabledChanged);
        QSignalSpy done(&histogram, &Histogram::newDataAvailable);
        // Dropped at once, on this thread: the worker never sees it.
        histogram.newImage(filled(5, 5, Qt::white));
        QCOMPARE(done.count(), 0);

        // Enabling counts nothing by itself; the next image is counted.
        histogram.setEnabled(true);
        histogram.setEnabled(true);
        QCOMPARE(enabledChanged.count(), 1);
        // Enabling alone counts nothing: a moment for a count to come.
        QTest::qWait(200);
        QCOMPARE(done.count(), 0);
        QVERIFY(countImage(histogram, filled(5, 5, Qt::white)));
        QCOMPARE(histogram.maxPixelCount(), 25u);

        // Disabled again, the worker keeps waiting and the last result stays.
        histogram.setEnabled(false);
        histogram.newImage(filled(6, 6, Qt::white));
        QCOMPARE(histogram.maxPixelCount(), 25u);
    }

    void chartSeries() {
        Histogram histogram;
        histogram.setEnabled(true);
        QVERIFY(countImage(histogram, filled(3, 3, QColor(255, 0, 0))));
        QtCharts::QLineSeries grey;
        QtCharts::QLineSeries red;
        grey.append(0, 1);
        histogram.updateGray(&grey);
        histogram.updateRed(&red);
        QCOMPARE(grey.pointsVector(), histogram.greySeries());
        QCOMPARE(red.pointsVector(), histogram.redSeries());
        QCOMPARE(red.at(63), QPointF(252, 9));
        histogram.updateGray(nullptr);
        histogram.updateBlue(nullptr);
    }

    // The worker waits for its next image; destroying the histogram ends it.
    void destroyedWhileWaiting() {
        auto histogram = std::make_unique<Histogram>();
        histogram->setEnabled(true);
        QVERIFY(countImage(*histogram, filled(2, 2, Qt::gray)));
        histogram->newImage(filled(3000, 3000, Qt::gray));
        histogram.reset();
    }
};

LUMORA_QTEST_MAIN(HistogramTest)
#include "HistogramTest.moc"

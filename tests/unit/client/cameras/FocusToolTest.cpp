// The focus tool: the sharpness measure on small real images, the results of its worker thread, the bounded
// history with its resets, the maximum, the percentage and the threshold line of the chart, and the enabled
// switch.

#include "cameras/FocusTool.h"

#include "TestEnvironment.h"

#include <QSignalSpy>
#include <QtCharts/QLineSeries>
#include <QtTest>

using vela::FocusTool;
using vela::FocusToolThread;

namespace {

QImage greyImage(int width, int height, int value) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(qRgb(value, value, value));
    return image;
}

QImage colourImage(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// 0 to the left of column `edge`, 100 from it on.
QImage verticalStep(int width, int height, int edge) {
    // A Grayscale8 image has one byte per pixel, so column x is byte x of the scan line.
    QImage image = greyImage(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = edge; x < width; ++x) {
            image.scanLine(y)[x] = 100;
        }
    }
    return image;
}

} // namespace

class FocusToolTest : public QObject {
    Q_OBJECT

    static void feed(FocusTool& tool, const QString& serial, const QVector<double>& results) {
        // This calls the results slot directly, with no worker thread, so the history tests run
        // synchronously.
        tool.focusResults(serial, results);
    }

private slots:
    void sharpness_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<double>("expected");
        QTest::newRow("flat grey") << greyImage(9, 7, 130) << 0.0;
        // |A| is 100 in the last dark and the first bright column, B is 0: 2 x 100 x 4 over 8 x 4 pixels.
        QTest::newRow("vertical step") << verticalStep(8, 4, 4) << 25.0;
        // The border reflects the bright second column to both sides of the dark first one: 200 there, 100
        // in the second column.
        QTest::newRow("step next to the border") << verticalStep(8, 4, 1) << 37.5;
        // Rotating gives a 4 by 8 image with a horizontal edge, and it measures the same 25.
        QTest::newRow("horizontal step")
            << verticalStep(8, 4, 4).transformed(QTransform().rotate(90)) << 25.0;
        // A flat image of any colour measures 0, whatever its format.
        QTest::newRow("flat colour") << colourImage(5, 5, QColor(20, 140, 60)) << 0.0;
        // A null image measures 0.
        QTest::newRow("null image") << QImage() << 0.0;
    }

    void sharpness() {
        QFETCH(QImage, image);
        QFETCH(double, expected);
        QCOMPARE(FocusToolThread::sharpness(image), expected);
    }

    // The worker computes one value per image that is not null, for the serial it was given.
    void workerResults() {
        FocusTool tool;
        // Images handed to a disabled tool are dropped, as disablingResetsAndIgnoresImages shows.
        tool.setEnabled(true);
        QSignalSpy data(&tool, &FocusTool::newDataAvailable);
        QSignalSpy rois(&tool, &FocusTool::numRoisChanged);
        // With the null image skipped, two regions remain, 25 and 0. Their mean, 12.5, is the
        // single history point.
        tool.newImages(QStringLiteral("00000007"), {verticalStep(8, 4, 4), QImage(), greyImage(3, 3, 9)});
        // The result comes from the worker thread, so the test waits at most 5 s for it.
        QVERIFY(data.wait(5000));
        QCOMPARE(tool.sourceSerialNum(), QStringLiteral("00000007"));
        QCOMPARE(tool.numRois(), 2);
        QCOMPARE(rois.count(), 1);
        QCOMPARE(tool.history(), QVector<double>{12.5});
    }

    void historyKeepsTheNewest500() {
        FocusTool tool;
        // The values 0 to 500 are 501 points, so the oldest, 0, falls out.
        for (int i = 0; i < 501; ++i) {
            feed(tool, QStringLiteral("A"), {static_cast<double>(i)});
        }
        QCOMPARE(tool.history().size(), 500);
        QCOMPARE(tool.history().first(), 1.0);
        QCOMPARE(tool.history().last(), 500.0);
        QCOMPARE(tool.property("maxNumPoints").toUInt(), 500u);
    }

    void historyStartsAgain_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QVector<double>>("results");
        QTest::addColumn<QVector<double>>("history");
        // The same serial and the same region count append to the history.
        QTest::newRow("same camera, same regions") << "A" << QVector<double>{6.0} << QVector<double>{2, 4, 6};
        QTest::newRow("another camera") << "B" << QVector<double>{6.0} << QVector<double>{6};
        // A change in the region count starts the history again, here with the mean of 1 and 3,
        // which is 2.
        QTest::newRow("another region count") << "A" << QVector<double>{1.0, 3.0} << QVector<double>{2};
        // No values count as zero regions, which differs from one, so the history restarts at 0.
        QTest::newRow("no values") << "A" << QVector<double>{} << QVector<double>{0};
    }

    void historyStartsAgain() {
        QFETCH(QString, serial);
        QFETCH(QVector<double>, results);
        QFETCH(QVector<double>, history);
        FocusTool tool;
        feed(tool, QStringLiteral("A"), {2.0});
        feed(tool, QStringLiteral("A"), {4.0});
        QtCharts::QLineSeries series;
        // The maximum is only taken when updateHistory runs, so it reads 4 after this call.
        tool.updateHistory(&series, nullptr);
        QCOMPARE(tool.maxFocusVal(), 4.0);
        feed(tool, serial, results);
        QCOMPARE(tool.history(), history);
        if (history.size() == 1) {
            // A restart also clears the maximum.
            QCOMPARE(tool.maxFocusVal(), 0.0);
        }
    }

    void chartValues() {
        FocusTool tool;
        QSignalSpy maxChanged(&tool, &FocusTool::maxFocusValChanged);
        QSignalSpy percentChanged(&tool, &FocusTool::percentOfMaxChanged);
        for (const double value : {2.0, 4.0, 3.0}) {
            feed(tool, QStringLiteral("A"), {value});
        }
        QtCharts::QLineSeries history;
        QtCharts::QLineSeries threshold;
        tool.updateHistory(&history, &threshold);
        // Each point has its history index as x and its value as y.
        QCOMPARE(history.pointsVector(), (QVector<QPointF>{{0, 2}, {1, 4}, {2, 3}}));
        QCOMPARE(tool.maxFocusVal(), 4.0);
        QCOMPARE(tool.percentOfMax(), 75);
        // The threshold line sits at 95 percent of the maximum, 0.95 x 4 = 3.8. It runs from x 0
        // to x 500, the history bound.
        QCOMPARE(threshold.pointsVector(), (QVector<QPointF>{{0, 3.8}, {500, 3.8}}));
        // Three values arrived, but the maximum and percent change once, when updateHistory
        // computes them.
        QCOMPARE(maxChanged.count(), 1);
        QCOMPARE(percentChanged.count(), 1);

        // The maximum stays while the values drop; halves round away from zero.
        feed(tool, QStringLiteral("A"), {0.1});
        tool.updateHistory(&history, nullptr);
        QCOMPARE(tool.maxFocusVal(), 4.0);
        // 0.1 of 4 is 2.5 percent, which is shown as 3.
        QCOMPARE(tool.percentOfMax(), 3); // 2.5 %
        tool.setPercentOfMaxThreashold(50);
        // A null series is skipped, so only the threshold line is redrawn, at 50 percent of 4.
        tool.updateHistory(nullptr, &threshold);
        QCOMPARE(threshold.pointsVector(), (QVector<QPointF>{{0, 2}, {500, 2}}));

        tool.resetData();
        QCOMPARE(tool.maxFocusVal(), 0.0);
        QCOMPARE(tool.percentOfMax(), 0);
        QVERIFY(tool.history().isEmpty());
        tool.updateHistory(&history, &threshold);
        QCOMPARE(history.count(), 0);
    }

    void onlyZerosGiveZeroPercent() {
        FocusTool tool;
        feed(tool, QStringLiteral("A"), {0.0});
        feed(tool, QStringLiteral("A"), {0.0});
        QtCharts::QLineSeries history;
        tool.updateHistory(&history, nullptr);
        QCOMPARE(tool.maxFocusVal(), 0.0);
        // A maximum of 0 gives 0 percent instead of a division by zero, and the zeros still appear
        // in the history.
        QCOMPARE(tool.percentOfMax(), 0);
        QCOMPARE(history.count(), 2);
    }

    void disablingResetsAndIgnoresImages() {
        FocusTool tool;
        QSignalSpy data(&tool, &FocusTool::newDataAvailable);
        // Dropped at once, on this thread: the worker never sees it.
        tool.newImages(QStringLiteral("A"), {verticalStep(8, 4, 4)});
        QCOMPARE(data.count(), 0);

        tool.setEnabled(true);
        tool.newImages(QStringLiteral("A"), {verticalStep(8, 4, 4)});
        QVERIFY(data.wait(5000));
        QtCharts::QLineSeries history;
        tool.updateHistory(&history, nullptr);
        QCOMPARE(tool.maxFocusVal(), 25.0);
        QCOMPARE(tool.percentOfMax(), 100);

        QSignalSpy enabledChanged(&tool, &FocusTool::enabledChanged);
        tool.setEnabled(false);
        QCOMPARE(enabledChanged.count(), 1);
        // Disabling clears the history, the maximum and the percent.
        QVERIFY(tool.history().isEmpty());
        QCOMPARE(tool.maxFocusVal(), 0.0);
        QCOMPARE(tool.percentOfMax(), 0);
        tool.newImages(QStringLiteral("A"), {verticalStep(8, 4, 4)});
        QCOMPARE(data.count(), 1);

        // A result of an image handed over before the tool was disabled, arriving late, leaves it empty.
        feed(tool, QStringLiteral("A"), {30.0});
        QCOMPARE(data.count(), 1);
        QVERIFY(tool.history().isEmpty());
        tool.setEnabled(true);
        // Once the tool is enabled again, a result is stored and announced with newDataAvailable.
        feed(tool, QStringLiteral("A"), {30.0});
        QCOMPARE(data.count(), 2);
        QCOMPARE(tool.history().size(), 1);
    }

    void clearRoisAsksThePainters() {
        FocusTool tool;
        QSignalSpy cleared(&tool, &FocusTool::clearRoiSignal);
        tool.clearRois();
        QCOMPARE(cleared.count(), 1);
        // Clearing the regions only emits the signal; the threshold keeps its default of 95.
        QCOMPARE(tool.percentOfMaxThreashold(), 95);
    }
};

LUMORA_QTEST_MAIN(FocusToolTest)
#include "FocusToolTest.moc"

#pragma once
// Grey, red, green and blue histograms of the image the selected live painter shows, counted on a thread of
// its own and kept as chart series for the histogram view. Disabled until its view shows; a disabled
// histogram ignores the images it is sent. Lives on the GUI thread.

#include "cameras/HistogramThread.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QVector>
#include <QtCharts/QAbstractSeries>

#include <memory>

namespace vela {

class Histogram : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(uint maxPixelValue READ maxPixelValue CONSTANT)
    Q_PROPERTY(uint maxPixelCount READ maxPixelCount NOTIFY newDataAvailable)

public:
    explicit Histogram(QObject* parent = nullptr);
    ~Histogram() override;

    bool enabled() const { return enabled_; }
    // Disabling stops nothing: the worker waits for the next image.
    void setEnabled(bool enabled);
    uint maxPixelValue() const { return 256; }
    uint maxPixelCount() const { return maxPixelCount_; }

    // The last result, one point a bin with x in pixel values (bin times 4).
    const QVector<QPointF>& greySeries() const { return greySeries_; }
    const QVector<QPointF>& redSeries() const { return redSeries_; }
    const QVector<QPointF>& greenSeries() const { return greenSeries_; }
    const QVector<QPointF>& blueSeries() const { return blueSeries_; }

signals:
    void enabledChanged();
    void newDataAvailable();

public slots:
    void newImage(QImage newImage);
    void histogrmResults(uint maxCount, QVector<QPointF> greySeries, QVector<QPointF> redSeries,
                         QVector<QPointF> greenSeries, QVector<QPointF> blueSeries);
    // Each replaces the points of an XY series with its stored series; null and other series are left alone.
    void updateGray(QtCharts::QAbstractSeries* series);
    void updateRed(QtCharts::QAbstractSeries* series);
    void updateGreen(QtCharts::QAbstractSeries* series);
    void updateBlue(QtCharts::QAbstractSeries* series);

private:
    std::unique_ptr<HistogramThread> thread_; // no Qt parent; its destructor stops and joins the worker
    bool enabled_ = false;
    uint maxPixelCount_ = 0;
    QVector<QPointF> greySeries_;
    QVector<QPointF> redSeries_;
    QVector<QPointF> greenSeries_;
    QVector<QPointF> blueSeries_;
};

} // namespace vela

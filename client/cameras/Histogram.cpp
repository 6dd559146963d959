/*
 * Passes images to the histogram worker while enabled and stores each result as four chart series.
 * Their x values are rescaled from bins to pixel values. Views fetch the series through the update
 * slots after newDataAvailable.
 */
#include "cameras/Histogram.h"

#include <QMetaType>
#include <QtCharts/QXYSeries>

namespace vela {

namespace {

QVector<QPointF> scaledToPixelValues(QVector<QPointF> series) {
    for (QPointF& point : series) {
        // Bin 63 becomes x 252, so the series spans the 0 to 256 axis that maxPixelValue gives.
        point.setX(point.x() * 4);
    }
    return series;
}

void replacePoints(QtCharts::QAbstractSeries* series, const QVector<QPointF>& points) {
    if (auto* xy = qobject_cast<QtCharts::QXYSeries*>(series)) {
        xy->replace(points);
    }
}

} // namespace

Histogram::Histogram(QObject* parent) : QObject(parent), thread_(std::make_unique<HistogramThread>()) {
    // The result crosses from the worker in a queued signal.
    qRegisterMetaType<QVector<QPointF>>("QVector<QPointF>");
    // The worker emits from its own thread, so this connection is queued and histogrmResults runs
    // on the GUI thread.
    connect(thread_.get(), &HistogramThread::histogramData, this, &Histogram::histogrmResults);
}

Histogram::~Histogram() = default;

void Histogram::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    emit enabledChanged();
}

void Histogram::newImage(QImage newImage) {
    if (enabled_) {
        thread_->setImage(newImage);
    }
}

void Histogram::histogrmResults(uint maxCount, QVector<QPointF> greySeries, QVector<QPointF> redSeries,
                                QVector<QPointF> greenSeries, QVector<QPointF> blueSeries) {
    // maxPixelCount has no notifier of its own; newDataAvailable tells the view to read it along
    // with the series.
    maxPixelCount_ = maxCount;
    greySeries_ = scaledToPixelValues(std::move(greySeries));
    redSeries_ = scaledToPixelValues(std::move(redSeries));
    greenSeries_ = scaledToPixelValues(std::move(greenSeries));
    blueSeries_ = scaledToPixelValues(std::move(blueSeries));
    emit newDataAvailable();
}

void Histogram::updateGray(QtCharts::QAbstractSeries* series) {
    replacePoints(series, greySeries_);
}

void Histogram::updateRed(QtCharts::QAbstractSeries* series) {
    replacePoints(series, redSeries_);
}

void Histogram::updateGreen(QtCharts::QAbstractSeries* series) {
    replacePoints(series, greenSeries_);
}

void Histogram::updateBlue(QtCharts::QAbstractSeries* series) {
    replacePoints(series, blueSeries_);
}

} // namespace vela

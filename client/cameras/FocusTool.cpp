/*
 * Feeds the selected camera's images to the worker while enabled. Each result of per-region
 * sharpness values becomes one point in a rolling history of their mean, at most kMaxNumPoints
 * long. A change of source camera or of region count restarts the history. The chart then pulls
 * the history, maximum and percentage through updateHistory.
 */
#include "cameras/FocusTool.h"

#include <QMetaType>
#include <QPointF>
#include <QtCharts/QXYSeries>

#include <algorithm>
#include <cmath>

namespace vela {

FocusTool::FocusTool(QObject* parent) : QObject(parent), thread_(std::make_unique<FocusToolThread>()) {
    // The result crosses from the worker in a queued signal.
    qRegisterMetaType<QVector<double>>("QVector<double>");
    connect(thread_.get(), &FocusToolThread::focusData, this, &FocusTool::focusResults);
    // A change in the number of regions restarts the history, so means over different regions are
    // never plotted together.
    connect(this, &FocusTool::numRoisChanged, this, &FocusTool::resetData);
}

FocusTool::~FocusTool() = default;

void FocusTool::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    dropLateResults_ = !enabled;
    if (!enabled) {
        resetData();
    }
    emit enabledChanged();
}

void FocusTool::setPercentOfMaxThreashold(int percent) {
    if (percent == percentOfMaxThreashold_) {
        return;
    }
    percentOfMaxThreashold_ = percent;
    emit percentOfMaxThresholdChanged();
}

void FocusTool::clearRois() {
    emit clearRoiSignal();
}

void FocusTool::newImages(QString sourceSerialNum, QVector<QImage> newImages) {
    if (enabled_) {
        thread_->setImages(sourceSerialNum, newImages);
    }
}

void FocusTool::focusResults(QString sourceSerialNum, QVector<double> newResults) {
    if (dropLateResults_) {
        return;
    }
    if (sourceSerialNum != sourceSerialNum_) {
        resetData();
        sourceSerialNum_ = sourceSerialNum;
    }
    // The oldest value is dropped before the append, which keeps the history at most 500 long.
    if (history_.size() >= kMaxNumPoints) {
        history_.removeFirst();
    }
    // Emitting here runs resetData through the constructor's connection, so the mean appended
    // below starts the new history.
    if (newResults.size() != numRois_) {
        numRois_ = newResults.size();
        emit numRoisChanged();
    }
    double mean = 0.0;
    for (const double result : newResults) {
        // Results {2, 4, 9} give a mean of 5. An empty result leaves the mean at 0, and that 0 is
        // still appended.
        mean += result / newResults.size();
    }
    history_.append(mean);
    emit newDataAvailable();
}

void FocusTool::updateHistory(QtCharts::QAbstractSeries* historySeries,
                              QtCharts::QAbstractSeries* thresholdSeries) {
    if (auto* history = qobject_cast<QtCharts::QXYSeries*>(historySeries)) {
        QVector<QPointF> points;
        points.reserve(history_.size());
        double largest = 0.0;
        for (int i = 0; i < history_.size(); ++i) {
            points.append(QPointF(i, history_[i]));
            largest = std::max(largest, history_[i]);
        }
        // The maximum only grows until resetData runs. It can therefore stay above every value
        // still in the history after the oldest ones have dropped out.
        if (largest > maxFocusVal_) {
            setMaxFocusVal(largest);
        }
        if (maxFocusVal_ != 0.0 && !points.isEmpty()) {
            // A newest value of 40 with a maximum of 80 gives 50.
            setPercentOfMax(static_cast<int>(std::round(history_.back() * 100.0 / maxFocusVal_)));
        } else {
            setPercentOfMax(0);
        }
        history->replace(points);
    }
    if (auto* threshold = qobject_cast<QtCharts::QXYSeries*>(thresholdSeries)) {
        // A threshold of 95 with a maximum of 80 puts the line at 76, drawn across all
        // kMaxNumPoints positions.
        const double y = percentOfMaxThreashold_ * maxFocusVal_ / 100.0;
        threshold->replace(QVector<QPointF>{QPointF(0, y), QPointF(kMaxNumPoints, y)});
    }
}

void FocusTool::resetData() {
    history_.clear();
    setMaxFocusVal(0.0);
    setPercentOfMax(0);
}

void FocusTool::setMaxFocusVal(double value) {
    if (value == maxFocusVal_) {
        return;
    }
    maxFocusVal_ = value;
    emit maxFocusValChanged();
}

void FocusTool::setPercentOfMax(int percent) {
    if (percent == percentOfMax_) {
        return;
    }
    percentOfMax_ = percent;
    emit percentOfMaxChanged();
}

} // namespace vela

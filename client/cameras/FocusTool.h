#pragma once
// The focus aid: the sharpness of the selected camera's shown image, or of each focus-tool region the
// operator drew on it, computed on a thread of its own; the history of their mean (at most 500 values), its
// largest value and the newest as a percentage of it, for the focus chart. The history starts again when the
// values come from another camera or in another number, when the tool is disabled and on the operator's
// reset. Lives on the GUI thread.

#include "cameras/FocusToolThread.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QVector>
#include <QtCharts/QAbstractSeries>

#include <memory>

namespace vela {

class FocusTool : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(double maxFocusVal READ maxFocusVal NOTIFY maxFocusValChanged)
    Q_PROPERTY(int percentOfMax READ percentOfMax NOTIFY percentOfMaxChanged)
    Q_PROPERTY(int percentOfMaxThreashold READ percentOfMaxThreashold WRITE setPercentOfMaxThreashold NOTIFY
                   percentOfMaxThresholdChanged)
    Q_PROPERTY(uint maxNumPoints READ maxNumPoints CONSTANT)
    Q_PROPERTY(int numRois READ numRois NOTIFY numRoisChanged)

public:
    static constexpr int kMaxNumPoints = 500;

    explicit FocusTool(QObject* parent = nullptr);
    ~FocusTool() override;

    bool enabled() const { return enabled_; }
    // Disabling resets the history; results still under way then are dropped when they arrive.
    void setEnabled(bool enabled);
    double maxFocusVal() const { return maxFocusVal_; }
    int percentOfMax() const { return percentOfMax_; }
    int percentOfMaxThreashold() const { return percentOfMaxThreashold_; }
    void setPercentOfMaxThreashold(int percent);
    uint maxNumPoints() const { return kMaxNumPoints; }
    int numRois() const { return numRois_; }
    const QVector<double>& history() const { return history_; }
    const QString& sourceSerialNum() const { return sourceSerialNum_; }

    // Asks the live painters to delete their focus-tool regions.
    Q_INVOKABLE void clearRois();

signals:
    void enabledChanged();
    void maxFocusValChanged();
    void percentOfMaxChanged();
    void percentOfMaxThresholdChanged();
    void numRoisChanged();
    void newDataAvailable();
    void clearRoiSignal();

public slots:
    void newImages(QString sourceSerialNum, QVector<QImage> newImages);
    void focusResults(QString sourceSerialNum, QVector<double> newResults);
    // Called by the view on newDataAvailable: the history as points (i, value), which also moves the
    // maximum and the percentage; the threshold as a line at percentOfMaxThreashold % of the maximum across
    // the chart. A null series, or one that is not an XY series, is left alone.
    void updateHistory(QtCharts::QAbstractSeries* historySeries, QtCharts::QAbstractSeries* thresholdSeries);
    void resetData();

private:
    void setMaxFocusVal(double value);
    void setPercentOfMax(int percent);

    std::unique_ptr<FocusToolThread> thread_; // no Qt parent; its destructor stops and joins the worker
    QString sourceSerialNum_;
    bool enabled_ = false;
    double maxFocusVal_ = 0.0;
    int percentOfMax_ = 0;
    int percentOfMaxThreashold_ = 95;
    int numRois_ = 0;
    QVector<double> history_; // oldest first
    // Set by disabling, cleared by enabling: results of images handed over before the tool was disabled may
    // still arrive, and would refill the history that disabling emptied.
    bool dropLateResults_ = false;
};

} // namespace vela

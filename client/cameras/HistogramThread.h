#pragma once
// The histogram's worker: counts the grey, red, green and blue values of the newest image it was given, in
// 64 bins each, at low priority. Images that arrive faster than it counts are coalesced: only the newest is
// counted next, and a result whose image was overtaken while it was counted is dropped.
//
// The object lives on the GUI thread, which calls setImage; run counts on the worker thread and emits
// histogramData from there.

#include <QImage>
#include <QMutex>
#include <QPointF>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

namespace vela {

class HistogramThread : public QThread {
    Q_OBJECT

public:
    static constexpr int kBins = 64;

    explicit HistogramThread(QObject* parent = nullptr);
    // Stops the worker and waits for it.
    ~HistogramThread() override;

    // The image is an implicitly shared copy; the worker counts it after the one it is counting now, or
    // starts on it when it is not running yet.
    void setImage(const QImage& image);

signals:
    // One point (bin, count) a bin in each series; maxCount is the largest of all 256 counts.
    void histogramData(uint maxCount, QVector<QPointF> greySeries, QVector<QPointF> redSeries,
                       QVector<QPointF> greenSeries, QVector<QPointF> blueSeries);

protected:
    void run() override;

private:
    QImage image_;
    QMutex mutex_;
    QWaitCondition wake_;
    bool newImagePending_ = false;
    bool stopRequested_ = false;
};

} // namespace vela

/*
 * Counts images on a worker thread that the first setImage starts. The GUI side only swaps in the
 * newest image under the mutex and wakes the worker. The worker counts without the lock, then
 * emits the result, or drops it if a newer image arrived meanwhile.
 */
#include "cameras/HistogramThread.h"

#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vela {

namespace {

using Counts = std::array<uint64_t, HistogramThread::kBins>;

struct Histograms {
    Counts grey{};
    Counts red{};
    Counts green{};
    Counts blue{};
};

// One pass fills all four; a grey pixel needs no arithmetic for its grey value.
Histograms count(const QImage& source) {
    Histograms counts;
    if (source.isNull()) {
        return counts;
    }
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int r = qRed(line[x]);
            const int g = qGreen(line[x]);
            const int b = qBlue(line[x]);
            // The weights sum to 1, so grey stays within 0..255. For example, (200, 100, 50) gives
            // 117, which falls in bin 29.
            const int grey = (r == g && g == b) ? r : static_cast<int>(0.7154 * g + 0.2125 * r + 0.0721 * b);
            // Dividing by 4 maps 0..255 onto the 64 bins.
            ++counts.red[r / 4];
            ++counts.green[g / 4];
            ++counts.blue[b / 4];
            ++counts.grey[grey / 4];
        }
    }
    return counts;
}

QVector<QPointF> seriesOf(const Counts& counts) {
    QVector<QPointF> series;
    series.reserve(HistogramThread::kBins);
    for (int i = 0; i < HistogramThread::kBins; ++i) {
        series.append(QPointF(i, static_cast<int32_t>(counts[static_cast<std::size_t>(i)])));
    }
    return series;
}

uint64_t largest(const Histograms& counts) {
    uint64_t most = 0;
    for (const Counts* bins : {&counts.grey, &counts.red, &counts.green, &counts.blue}) {
        most = std::max(most, *std::max_element(bins->begin(), bins->end()));
    }
    return most;
}

} // namespace

HistogramThread::HistogramThread(QObject* parent) : QThread(parent) {}

HistogramThread::~HistogramThread() {
    {
        QMutexLocker lock(&mutex_);
        stopRequested_ = true;
        wake_.wakeOne();
    }
    // The wait happens outside the lock, since the worker must take the mutex again to see the
    // stop.
    wait();
}

void HistogramThread::setImage(const QImage& image) {
    QMutexLocker lock(&mutex_);
    image_ = image;
    if (isRunning()) {
        newImagePending_ = true;
        wake_.wakeOne();
    } else {
        start(QThread::LowPriority);
    }
}

void HistogramThread::run() {
    QMutexLocker lock(&mutex_);
    // The first image is taken here; later ones are taken at the bottom of the loop, still under
    // the lock.
    QImage image = image_;
    while (!stopRequested_) {
        lock.unlock();
        const Histograms counts = count(image);
        lock.relock();
        // A pending image means this count is stale, so it is skipped and the loop moves on to the
        // newer image.
        if (!newImagePending_) {
            // The lock is released while emitting so that setImage is not held up.
            lock.unlock();
            emit histogramData(static_cast<uint>(largest(counts)), seriesOf(counts.grey),
                               seriesOf(counts.red), seriesOf(counts.green), seriesOf(counts.blue));
            lock.relock();
        }
        // A stop asked for while counting must not leave the worker waiting for an image that never comes.
        while (!newImagePending_ && !stopRequested_) {
            wake_.wait(&mutex_);
        }
        newImagePending_ = false;
        image = image_;
    }
}

} // namespace vela

/*
 * Runs the sharpness measure on a worker thread that the first setImages starts. The GUI side only
 * swaps in the newest images under the mutex and wakes the worker. The worker copies them,
 * computes without the lock and emits one result for each pass.
 */
#include "cameras/FocusToolThread.h"

#include <QMutexLocker>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace vela {

FocusToolThread::FocusToolThread(QObject* parent) : QThread(parent) {}

FocusToolThread::~FocusToolThread() {
    {
        QMutexLocker lock(&mutex_);
        stopRequested_ = true;
        wake_.wakeOne();
    }
    // The wait happens outside the lock, since the worker must take the mutex again to see the
    // stop.
    wait();
}

void FocusToolThread::setImages(const QString& sourceSerialNum, const QVector<QImage>& images) {
    QMutexLocker lock(&mutex_);
    sourceSerialNum_ = sourceSerialNum;
    images_ = images;
    if (isRunning()) {
        newImagesPending_ = true;
        wake_.wakeOne();
    } else {
        start(QThread::LowPriority);
    }
}

double FocusToolThread::sharpness(const QImage& image) {
    if (image.isNull()) {
        return 0.0;
    }
    // Grey8 lines can be padded, which is why the matrix below takes bytesPerLine as its step.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // Borrows the QImage's pixels for the call; the filters write new matrices.
    const cv::Mat pixels(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                         static_cast<std::size_t>(grey.bytesPerLine()));
    // A constant image gives 0, since -1 + 2 - 1 is 0 in both directions.
    const cv::Mat derivative = (cv::Mat_<double>(1, 3) << -1.0, 2.0, -1.0);
    const cv::Mat smoothing = cv::getGaussianKernel(3, 0, CV_64F);
    cv::Mat a;
    cv::Mat b;
    cv::sepFilter2D(pixels, a, CV_64F, derivative, smoothing, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
    cv::sepFilter2D(pixels, b, CV_64F, smoothing, derivative, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
    return cv::mean(cv::abs(a) + cv::abs(b))[0];
}

void FocusToolThread::run() {
    QMutexLocker lock(&mutex_);
    while (!stopRequested_) {
        // The images are copied under the lock and processed without it, so setImages does not
        // block the GUI thread while the worker computes.
        const QVector<QImage> images = images_;
        const QString serial = sourceSerialNum_;
        lock.unlock();
        QVector<double> results;
        for (const QImage& image : images) {
            if (!image.isNull()) {
                results.append(sharpness(image));
            }
        }
        emit focusData(serial, results);
        lock.relock();
        // A stop asked for while computing must not leave the worker waiting for images that never come.
        while (!newImagesPending_ && !stopRequested_) {
            wake_.wait(&mutex_);
        }
        newImagesPending_ = false;
    }
}

} // namespace vela

#pragma once
// The focus tool's worker: the sharpness of each image of the newest set it was given, at low priority.
// Sets that arrive faster than it computes are coalesced (only the newest is computed next), and every
// finished result is delivered.
//
// The object lives on the GUI thread, which calls setImages; run computes on the worker thread and emits
// focusData from there.

#include <QImage>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

namespace vela {

class FocusToolThread : public QThread {
    Q_OBJECT

public:
    explicit FocusToolThread(QObject* parent = nullptr);
    // Stops the worker and waits for it.
    ~FocusToolThread() override;

    // The images are implicitly shared copies.
    void setImages(const QString& sourceSerialNum, const QVector<QImage>& images);

    // The mean over all pixels of |A| + |B|, where A is the 8-bit grey image filtered with (-1, 2, -1) along
    // the rows and (0.25, 0.5, 0.25) along the columns, and B the other way round; borders reflect about the
    // edge pixel. 0 for a null image.
    static double sharpness(const QImage& image);

signals:
    // One value for each image that is not null, in order.
    void focusData(QString sourceSerialNum, QVector<double> sharpnessValues);

protected:
    void run() override;

private:
    QString sourceSerialNum_;
    QVector<QImage> images_;
    QMutex mutex_;
    QWaitCondition wake_;
    bool newImagesPending_ = false;
    bool stopRequested_ = false;
};

} // namespace vela

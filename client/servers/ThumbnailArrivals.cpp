#include "servers/ThumbnailArrivals.h"

#include "NewImageNotice.h"

#include <QTimer>

#include <algorithm>

namespace vela {

int ThumbnailArrivals::holdOffMs(int liveRate) {
    return liveRate <= 0 ? kFrameMs : std::max(kFrameMs, 1000 / (kRefreshesPerPeriod * liveRate));
}

ThumbnailArrivals::ThumbnailArrivals(std::function<void()> refresh, std::function<int()> liveRate,
                                     QObject* parent)
    : QObject(parent), refresh_(std::move(refresh)), liveRate_(std::move(liveRate)),
      holdOff_(new QTimer(this)) {
    holdOff_->setSingleShot(true);
    connect(holdOff_, &QTimer::timeout, this, &ThumbnailArrivals::refreshNow);
    // Runs on a receive thread: it only posts. The notice stops calling it before this object goes, and
    // the events already posted go with it.
    listener_ = NewImageNotice::listen(
        [this] { QMetaObject::invokeMethod(this, &ThumbnailArrivals::arrived, Qt::QueuedConnection); });
}

ThumbnailArrivals::~ThumbnailArrivals() {
    NewImageNotice::stopListening(listener_);
}

void ThumbnailArrivals::arrived() {
    if (holdOff_->isActive()) {
        return;
    }
    const qint64 wait = holdOffMs(liveRate_());
    const qint64 since = sinceRefresh_.isValid() ? sinceRefresh_.elapsed() : wait;
    if (since < wait) {
        // Not rearmed meanwhile: the images that come until then are taken by that refresh.
        holdOff_->start(static_cast<int>(wait - since));
        return;
    }
    refreshNow();
}

void ThumbnailArrivals::refreshNow() {
    // Rearmed before the look, so an image kept during the refresh wakes this again.
    NewImageNotice::rearm();
    sinceRefresh_.start();
    refresh_();
}

} // namespace vela

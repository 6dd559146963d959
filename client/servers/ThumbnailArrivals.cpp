#include "servers/ThumbnailArrivals.h"

#include "NewImageNotice.h"

#include <QTimer>

namespace vela {

ThumbnailArrivals::ThumbnailArrivals(std::function<void()> refresh, QObject* parent)
    : QObject(parent), refresh_(std::move(refresh)), holdOff_(new QTimer(this)) {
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
    const qint64 since = sinceRefresh_.isValid() ? sinceRefresh_.elapsed() : kFrameMs;
    if (since < kFrameMs) {
        // Not rearmed meanwhile: the images that come until then are taken by that refresh.
        holdOff_->start(static_cast<int>(kFrameMs - since));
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

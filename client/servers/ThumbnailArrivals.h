#pragma once
// Takes live thumbnails into their painters as the receivers keep them, so no image waits for, or is lost
// to, a refresh clock of its own: the receive threads wake the GUI thread, at most once a display frame,
// and `refresh` then takes only the images that are new. GUI thread, but for the wake.

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <functional>

class QTimer;

namespace vela {

class ThumbnailArrivals : public QObject {
    Q_OBJECT

public:
    // No faster than one frame of a 60 Hz display: images of many cameras arriving together are taken in
    // one pass and painted in one frame.
    static constexpr int kFrameMs = 16;

    ThumbnailArrivals(std::function<void()> refresh, QObject* parent);
    ~ThumbnailArrivals() override;

private:
    void arrived();
    void refreshNow();

    std::function<void()> refresh_;
    uint64_t listener_ = 0;
    QElapsedTimer sinceRefresh_;
    QTimer* holdOff_; // child; single shot, until a frame has passed since the last refresh
};

} // namespace vela

#pragma once
// Takes live thumbnails into their painters as the receivers keep them, so no image waits for, or is lost
// to, a refresh clock of its own: the receive threads wake the GUI thread, at most three times in a period
// of the live rate and never more than once a display frame, and `refresh` then takes only the images that
// are new. GUI thread, but for the wake.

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
    // Refreshes in a period of the live rate: a camera's next image comes a period later, so it is taken
    // before it is replaced, while the window is drawn no more often than that needs (every frame of the
    // window is drawn whole, which costs a software renderer far more than the images it shows).
    static constexpr int kRefreshesPerPeriod = 3;

    // The time between two refreshes, at least, for a live rate of `liveRate` images a second.
    static int holdOffMs(int liveRate);

    // `liveRate` gives the live rate the servers send at, read at each refresh.
    ThumbnailArrivals(std::function<void()> refresh, std::function<int()> liveRate, QObject* parent);
    ~ThumbnailArrivals() override;

private:
    void arrived();
    void refreshNow();

    std::function<void()> refresh_;
    std::function<int()> liveRate_;
    uint64_t listener_ = 0;
    QElapsedTimer sinceRefresh_;
    QTimer* holdOff_; // child; single shot, until a frame has passed since the last refresh
};

} // namespace vela

#pragma once
// The player of the playback view: a thumbnail painter that also shows the frame's time since the first
// frame of the recording and its frame number at the bottom. GUI thread only.

#include "cameras/CThumbnailPainter.h"

namespace vela {

class CThumbnailPainterPlayBack : public CThumbnailPainter {
    Q_OBJECT

public:
    explicit CThumbnailPainterPlayBack(QQuickItem* parent = nullptr);

    // "hh:mm:ss.mmm" of the time of day `msSinceFirstFrame` after the epoch, in UTC.
    static QString frameTimeText(uint64_t msSinceFirstFrame);

protected:
    void drawOverlays(QPainter* painter) override;
    // The frame's time and number.
    bool overlaysFollowFrame() const override { return true; }
};

} // namespace vela

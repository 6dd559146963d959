#pragma once
// The frame a thumbnail painter shows: its pixels and what came with them in the image header.

#include "tessel/ImagePackets.h"

#include <QImage>

#include <cstdint>

namespace vela {

struct DisplayFrame {
    // 32-bit RGB (bytes blue, green, red, 255), owning its pixels, which the scene graph's texture may
    // share until it uploaded them; null while no frame is shown.
    QImage image;
    int32_t frameNumber = -1;
    // The image is the camera frame reduced by 2 to this power in each direction.
    int32_t decimationExponent = 0;
    // Playback only: since the first frame of the recording.
    uint64_t msSinceFirstFrame = 0;
    // Labelled boxes in pixels of the full camera frame, as received.
    THUMBNAIL_OVERLAY overlay;

    void reset();
};

} // namespace vela

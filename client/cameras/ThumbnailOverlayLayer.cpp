#include "cameras/ThumbnailOverlayLayer.h"

#include "cameras/CThumbnailPainter.h"

namespace vela {

ThumbnailOverlayLayer::ThumbnailOverlayLayer(CThumbnailPainter* painter)
    : QQuickPaintedItem(painter), owner_(painter) {
    // A texture painted in main memory: a framebuffer object per painter costs a render-target switch per
    // painter and frame, which the software rasteriser pays dearly.
    setRenderTarget(QQuickPaintedItem::Image);
}

void ThumbnailOverlayLayer::paint(QPainter* painter) {
    owner_->paintOverlayLayer(painter);
}

} // namespace vela

#pragma once
// What a thumbnail painter draws over its camera image (the title, the selection frame, the overlays) or in
// place of one (a status text), as a texture of its own over the painter's image. The image changes with
// every frame and is shown as the scene graph's texture; this layer is painted again only when its painter
// asks, so a frame that changes nothing drawn here costs no painting. GUI thread only.

#include <QQuickPaintedItem>

namespace vela {

class CThumbnailPainter;

class ThumbnailOverlayLayer : public QQuickPaintedItem {
    Q_OBJECT

public:
    // A child of `painter`, which must outlive it (it does: the layer is its Qt child).
    explicit ThumbnailOverlayLayer(CThumbnailPainter* painter);

    void paint(QPainter* painter) override;

private:
    CThumbnailPainter* owner_;
};

} // namespace vela

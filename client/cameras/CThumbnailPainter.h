#pragma once
// A Qt Quick item that shows one camera image, or a status text when there is none, scaled into the item
// with the camera's title and a selection frame. Its owner pushes what to show (a receiver's newest image,
// an assembled frame or a text); derived painters draw on the image and transform it through two hooks.
// In a window the image is a texture the scene graph scales, uploaded only when a new image came (into the
// same texture while its size holds), and what is drawn over it is a child layer (ThumbnailOverlayLayer)
// painted again only when it changes; paint() draws the same picture onto any painter. GUI thread only, but
// for the scene graph's synchronisation.

#include "cameras/DisplayFrame.h"

#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>

namespace vela {

class CThumbnailBuffer;
class ImageReceiver;
class RegionOfInterest;
class ThumbnailOverlayLayer;

class CThumbnailPainter : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString cameraSerial READ cameraSerial WRITE setCameraSerial NOTIFY cameraSerialChanged)
    Q_PROPERTY(bool isSelected READ isSelected WRITE setIsSelected NOTIFY selectedChanged)

public:
    explicit CThumbnailPainter(QQuickItem* parent = nullptr);
    ~CThumbnailPainter() override;

    // The whole thumbnail as the window shows it (image, title, overlays, selection frame or the status
    // text) onto `painter`, whose device is at least the item's size. Runs processImage.
    void paint(QPainter* painter);
    // What the overlay layer shows: paint() without the image. The layer's painter is on the item.
    void paintOverlayLayer(QPainter* painter);

    QString title() const { return title_; }
    // Every write emits; the title shows with the next repaint.
    void setTitle(const QString& title);
    QString cameraSerial() const { return cameraSerial_; }
    void setCameraSerial(const QString& serial);
    bool isSelected() const { return isSelected_; }
    // Every write repaints and emits.
    void setIsSelected(bool selected);

    // Shows `text` in place of an image. Unless forced, the text already shown is not shown again.
    void showText(const QString& text, bool force = false);
    // Shows an assembled frame of the image stream (assembled here if it is not yet); the buffer is only
    // read during the call. A buffer whose image cannot be assembled or converted leaves the frame shown.
    void setFrame(CThumbnailBuffer& buffer);
    // Shows the receiver's newest image and returns its frame number; -1, with the frame shown kept, when
    // `receiver` is null or holds no image. The receiver is only used during the call; the pixels it shares
    // (ImageReceiver::shareImage) are held, and only read, until a later image replaces them.
    int32_t updateFromReceiver(ImageReceiver* receiver);
    // Forgets the frame, the serial and the selection, silently and without a repaint.
    Q_INVOKABLE void qmlReset();

    // Where the last paint put the image, in item pixels. Owned by the painter.
    RegionOfInterest* imageRect() const { return imageRect_; }
    const DisplayFrame& frame() const { return frame_; }
    const QImage& processedImage() const { return processedImage_; }
    bool isRealImage() const { return isRealImage_; }
    QString text() const { return text_; }
    int32_t textPointSize() const { return textPointSize_; }
    // How many different frames (by frame number) this painter has painted; for measurements.
    uint64_t paintedFrames() const { return paintedFrames_.load(std::memory_order_relaxed); }
    // How many images this painter handed to the scene graph as a texture to upload, and how often its
    // overlay layer was painted; for measurements and checks.
    uint64_t imageUploads() const { return imageUploads_.load(std::memory_order_relaxed); }
    uint64_t overlayPaints() const { return overlayPaints_; }

    // `font` resized one point at a time until the longest line of `text` spans between 0.6 and 0.95 of
    // `width`, within 1 to 100 points; the search starts from the font's own size.
    static QFont fitFontToWidth(QFont font, int width, const QString& text);

signals:
    void titleChanged();
    void cameraSerialChanged();
    void selectedChanged();
    void isRealImageChanged(bool isReal);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void updatePolish() override;
    void geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) override;

    // Draws on the shown image after the title: in image mode `painter` is on the item, moved to the scaled
    // image's top-left and clipped to it; in text mode it is on the item. Nothing by default.
    virtual void drawOverlays(QPainter* painter);
    // Turns the frame image into the image that is scaled and shown; a copy by default.
    virtual void processImage(const QImage& in, QImage& out);

    // Whether drawOverlays draws anything that may change from one frame to the next without a call to
    // overlaysChanged (the frame's own data, or state whose change shows with the next frame): then the
    // overlay layer is painted again with every frame. Nothing by default.
    virtual bool overlaysFollowFrame() const { return false; }
    // Paints the overlay layer again with the next frame of the window.
    void overlaysChanged();

    void drawSelectionFrame(QPainter* painter, int x, int y, int w, int h) const;
    // What drawOverlays draws on, from (0, 0): the scaled image in image mode, the item in text mode. The
    // painter's device is the whole item (or larger), so overlays are placed by this size, never by the
    // painter's device.
    QSize overlayArea() const { return overlayArea_; }

private:
    void setIsRealImage(bool isReal);
    // Runs `fill` on a matrix over pixels the next frame image owns: the frame image's own when nothing
    // else holds them, new ones while the scene graph may still read them. `fill` writes an 8-bit 4-channel
    // image into the matrix, in place when the size holds, and returns whether it did; on false the frame
    // shown stays. Returns what `fill` returned.
    template <typename Fill> bool fillFrame(Fill&& fill);
    // The image is shown again: processed and uploaded once more before the next frame of the window.
    void refreshImage();
    // Where `imageSize` goes in the item (empty for nowhere); sets imageRect_ and overlayArea_.
    QRect placeImage(QSize imageSize);
    void countPainted();
    void paintImageOverlays(QPainter* painter, const QRect& shown);
    void paintText(QPainter* painter);

    QString title_;
    QString cameraSerial_;
    bool isSelected_ = false;
    RegionOfInterest* imageRect_;    // child
    ThumbnailOverlayLayer* overlay_; // child
    // Shared with the scene graph's texture once handed over (the scene graph only reads it).
    QImage processedImage_;
    // The pixels of the frame before the one shown, which the next frame is written into once the scene
    // graph no longer holds them.
    QImage spare_;
    // The scene graph's side, written on the GUI thread and read during synchronisation (GUI thread
    // blocked): the image is processed again (polish), and the processed image is to be uploaded.
    bool imageDirty_ = false;
    bool uploadPending_ = false;
    QRect shownRect_;
    bool overlayFollowedFrame_ = false;
    bool overlayStale_ = false; // what the layer shows changed; painted again with the next image
    DisplayFrame frame_;
    bool isRealImage_ = false;
    int32_t textPointSize_ = 12;
    QSize overlayArea_;
    QString text_;
    int32_t lastPaintedFrame_ = -1;
    std::atomic<uint64_t> paintedFrames_{0};
    std::atomic<uint64_t> imageUploads_{0};
    uint64_t overlayPaints_ = 0;
};

} // namespace vela

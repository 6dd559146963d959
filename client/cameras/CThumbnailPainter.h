#pragma once
// A Qt Quick item that shows one camera image, or a status text when there is none, scaled into the item
// with the camera's title and a selection frame. Its owner pushes what to show (a receiver's newest image,
// an assembled frame or a text); derived painters draw on the image and transform it through two hooks.
// GUI thread only.

#include "cameras/DisplayFrame.h"

#include <QFont>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSize>
#include <QString>

#include <opencv2/core.hpp>

#include <atomic>
#include <cstdint>

namespace vela {

class CThumbnailBuffer;
class ImageReceiver;
class RegionOfInterest;

class CThumbnailPainter : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString cameraSerial READ cameraSerial WRITE setCameraSerial NOTIFY cameraSerialChanged)
    Q_PROPERTY(bool isSelected READ isSelected WRITE setIsSelected NOTIFY selectedChanged)

public:
    explicit CThumbnailPainter(QQuickItem* parent = nullptr);
    ~CThumbnailPainter() override;

    void paint(QPainter* painter) override;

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
    // `receiver` is null or holds no image. The receiver is only used during the call.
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

    // `font` resized one point at a time until the longest line of `text` spans between 0.6 and 0.95 of
    // `width`, within 1 to 100 points; the search starts from the font's own size.
    static QFont fitFontToWidth(QFont font, int width, const QString& text);

signals:
    void titleChanged();
    void cameraSerialChanged();
    void selectedChanged();
    void isRealImageChanged(bool isReal);

protected:
    // Draws on the shown image after the title: in image mode `painter` is on the item, moved to the scaled
    // image's top-left and clipped to it; in text mode it is on the item. Nothing by default.
    virtual void drawOverlays(QPainter* painter);
    // Turns the frame image into the image that is scaled and shown; a copy by default.
    virtual void processImage(const QImage& in, QImage& out);

    void drawSelectionFrame(QPainter* painter, int x, int y, int w, int h) const;
    // What drawOverlays draws on, from (0, 0): the scaled image in image mode, the item in text mode. The
    // painter's device is the whole item (or larger), so overlays are placed by this size, never by the
    // painter's device.
    QSize overlayArea() const { return overlayArea_; }

private:
    void setIsRealImage(bool isReal);
    // frame_.image over frameMatrix_, which must hold an 8-bit 4-channel image.
    void wrapFrameMatrix();
    // Before the matrix is written: drops what may refer to its pixels besides the frame.
    void releaseMatrixViews();
    void paintImage(QPainter* painter);
    void paintText(QPainter* painter);

    QString title_;
    QString cameraSerial_;
    bool isSelected_ = false;
    RegionOfInterest* imageRect_; // child
    cv::Mat frameMatrix_;         // owns the pixels frame_.image refers to
    QImage processedImage_;
    DisplayFrame frame_;
    bool isRealImage_ = false;
    int32_t textPointSize_ = 12;
    QSize overlayArea_;
    QString text_;
    int32_t lastPaintedFrame_ = -1;
    std::atomic<uint64_t> paintedFrames_{0};
};

} // namespace vela

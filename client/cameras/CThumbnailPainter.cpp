#include "cameras/CThumbnailPainter.h"

#include "cameras/CameraImageTexture.h"
#include "cameras/ThumbnailOverlayLayer.h"

#include "devices/RegionOfInterest.h"

#include "ImageReceiver.h"
#include "LiveImageCounters.h"
#include "ThumbnailBuffer.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QQuickWindow>
#include <QRect>
#include <QSGRendererInterface>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QStringList>

#include <opencv2/core.hpp>

#include <memory>
#include <utility>

namespace vela {

namespace {

constexpr int kTitleX = 10;
constexpr int kTitleBaseline = 16;
constexpr int kTitlePointSize = 12;
constexpr int kMinPointSize = 1;
constexpr int kMaxPointSize = 100;
const char* const kSelectionColour = "#ddea42";

// An 8-bit four-channel matrix over the pixels of a 32-bit image; the image keeps owning them.
cv::Mat matrixOver(QImage& image) {
    return {image.height(), image.width(), CV_8UC4, image.bits(),
            static_cast<std::size_t>(image.bytesPerLine())};
}

// A read-only 32-bit image over the pixels of `matrix`, which it holds until its last copy goes, on whichever
// thread that is (cv::Mat counts its references atomically). Writing to it makes a copy first.
QImage imageOver(cv::Mat matrix) {
    auto held = std::make_unique<cv::Mat>(std::move(matrix));
    QImage image(
        static_cast<const uchar*>(held->data), held->cols, held->rows, static_cast<int>(held->step),
        QImage::Format_RGB32, [](void* info) { delete static_cast<cv::Mat*>(info); }, held.get());
    // From here the image's clean-up owns the matrix.
    static_cast<void>(held.release());
    return image;
}

// Frames carry 0 in their unused fourth byte, but Qt reads the fourth byte of a 32-bit RGB image as opaque
// alpha when it draws or uploads it: left at 0 the camera image would be drawn transparent. Set once as the
// frame comes in (a vectorised pass), so painting it is a plain scaled draw.
void makeOpaque(QImage& image) {
    cv::Mat matrix = matrixOver(image);
    cv::bitwise_or(matrix, cv::Scalar(0, 0, 0, 255), matrix);
}

// The size QImage::scaledToWidth and scaledToHeight give an image of `size` scaled by `factor`.
QSize scaledSize(const QSizeF& size, double factor) {
    return {qRound(size.width() * factor), qRound(size.height() * factor)};
}

// The camera image in the item: a texture the scene graph scales with nearest filtering (the fast
// transformation), given each new image. With OpenGL one texture takes every image, uploaded as the frame is
// prepared, after the GUI thread went on; another graphics back end gets a texture made for each image. Owns
// its texture; lives on the render thread.
class CameraImageNode : public QSGSimpleTextureNode {
public:
    explicit CameraImageNode(bool reuseTexture) {
        setFiltering(QSGTexture::Nearest);
        if (reuseTexture) {
            auto texture = std::make_unique<CameraImageTexture>();
            reused_ = texture.get();
            texture_ = std::move(texture);
            setFlag(UsePreprocess);
        }
    }
    // Shows `image` (shared until uploaded); false when the window made no texture of it.
    bool show(QQuickWindow* window, const QImage& image) {
        if (reused_ != nullptr) {
            reused_->setImage(image);
            setTexture(reused_);
            return true;
        }
        std::unique_ptr<QSGTexture> texture(window->createTextureFromImage(image));
        if (texture == nullptr) {
            return false;
        }
        setTexture(texture.get());
        texture_ = std::move(texture);
        return true;
    }
    void preprocess() override {
        if (reused_ != nullptr) {
            reused_->updateTexture();
        }
    }

private:
    std::unique_ptr<QSGTexture> texture_;
    CameraImageTexture* reused_ = nullptr; // texture_, when one texture takes every image
};

} // namespace

CThumbnailPainter::CThumbnailPainter(QQuickItem* parent)
    : QQuickItem(parent), imageRect_(new RegionOfInterest(0, 0, 0, 0, this)),
      overlay_(new ThumbnailOverlayLayer(this)) {
    setFlag(ItemHasContents);
}

CThumbnailPainter::~CThumbnailPainter() = default;

void CThumbnailPainter::setTitle(const QString& title) {
    title_ = title;
    // Shown with the next image, as any title change; no repaint of its own.
    overlayStale_ = true;
    emit titleChanged();
}

void CThumbnailPainter::setCameraSerial(const QString& serial) {
    if (serial == cameraSerial_) {
        return;
    }
    cameraSerial_ = serial;
    emit cameraSerialChanged();
}

void CThumbnailPainter::setIsSelected(bool selected) {
    isSelected_ = selected;
    // Processed again: a selected painter hands its image on.
    refreshImage();
    overlaysChanged();
    emit selectedChanged();
}

void CThumbnailPainter::setIsRealImage(bool isReal) {
    if (isReal == isRealImage_) {
        return;
    }
    isRealImage_ = isReal;
    emit isRealImageChanged(isReal);
}

void CThumbnailPainter::showText(const QString& text, bool force) {
    if (!force && text == text_) {
        return;
    }
    setIsRealImage(false);
    frame_.reset();
    text_ = text;
    refreshImage();
    overlaysChanged();
}

template <typename Fill> bool CThumbnailPainter::fillFrame(Fill&& fill) {
    // The base processImage shares the frame's pixels: dropped, so that the frame image alone holds them
    // unless the scene graph still does.
    if (!processedImage_.isNull() && processedImage_.constBits() == frame_.image.constBits()) {
        processedImage_ = QImage();
    }
    const bool inPlace = !frame_.image.isNull() && frame_.image.isDetached();
    QImage fresh;
    cv::Mat matrix;
    if (inPlace) {
        matrix = matrixOver(frame_.image);
    } else if (!frame_.image.isNull()) {
        // The texture of the frame shown may not be uploaded yet: other pixels, no copy of the old ones.
        // Those of the frame before, once the scene graph let them go, so two buffers take turns.
        if (spare_.size() == frame_.image.size() && spare_.isDetached()) {
            fresh = std::exchange(spare_, QImage());
        } else {
            fresh = QImage(frame_.image.size(), QImage::Format_RGB32);
        }
        matrix = matrixOver(fresh);
    }
    if (!fill(matrix)) {
        if (!fresh.isNull()) {
            spare_ = std::move(fresh);
        }
        return false;
    }
    if (matrix.empty()) {
        frame_.image = QImage();
        return true;
    }
    if (matrix.type() != CV_8UC4) {
        return false;
    }
    const uchar* target = inPlace ? frame_.image.constBits() : fresh.constBits();
    if (matrix.data != target) {
        // Another size: `fill` wrote into pixels of the matrix's own, copied once into an image of it.
        QImage resized(matrix.cols, matrix.rows, QImage::Format_RGB32);
        cv::Mat into = matrixOver(resized);
        matrix.copyTo(into);
        frame_.image = std::move(resized);
    } else if (!inPlace) {
        spare_ = std::exchange(frame_.image, std::move(fresh));
    }
    makeOpaque(frame_.image);
    return true;
}

void CThumbnailPainter::setFrame(CThumbnailBuffer& buffer) {
    setIsRealImage(true);
    if (!buffer.assembled() && !buffer.assembleImage()) {
        return;
    }
    // A failed conversion leaves the frame shown as it was.
    if (!fillFrame([&](cv::Mat& matrix) { return buffer.toMat(matrix) && !matrix.empty(); })) {
        return;
    }
    const THUMBNAIL_HEADER& header = buffer.header();
    frame_.frameNumber = header.frameId;
    frame_.decimationExponent = header.decimation;
    frame_.msSinceFirstFrame = header.elapsedMs;
    frame_.overlay = header.overlay;
    refreshImage();
}

int32_t CThumbnailPainter::updateFromReceiver(ImageReceiver* receiver) {
    setIsRealImage(true);
    text_.clear();
    if (receiver == nullptr) {
        return -1;
    }
    int32_t frameNumber = -1;
    int32_t exponent = 0;
    THUMBNAIL_OVERLAY overlay;
    const int32_t shownFrame = frame_.frameNumber;
    // The receiver's own pixels where it shares them: shown, and uploaded, with no copy on this thread.
    cv::Mat pixels;
    if (!receiver->shareImage(pixels, frameNumber, exponent, overlay)) {
        return -1;
    }
    if (pixels.empty()) {
        // An image of no pixels left nothing to show.
        frame_.image = QImage();
        refreshImage();
        return -1;
    }
    if (pixels.type() != CV_8UC4) {
        return -1;
    }
    frame_.image = imageOver(std::move(pixels));
    if (frameNumber != shownFrame) {
        LiveImageCounters::add(LiveImageCounters::taken);
    }
    frame_.frameNumber = frameNumber;
    frame_.decimationExponent = exponent;
    frame_.msSinceFirstFrame = receiver->takenElapsedMs();
    frame_.overlay = overlay;
    refreshImage();
    return frameNumber;
}

void CThumbnailPainter::qmlReset() {
    frame_.reset();
    cameraSerial_.clear();
    isSelected_ = false;
}

void CThumbnailPainter::drawOverlays(QPainter* /*painter*/) {}

void CThumbnailPainter::processImage(const QImage& in, QImage& out) {
    out = in;
}

void CThumbnailPainter::overlaysChanged() {
    overlay_->update();
}

void CThumbnailPainter::refreshImage() {
    imageDirty_ = true;
    polish();
    update();
}

QRect CThumbnailPainter::placeImage(QSize imageSize) {
    const double itemWidth = width();
    const double itemHeight = height();
    const double w = imageSize.width();
    const double h = imageSize.height();
    // An item too small to hold a scaled image shows nothing.
    if (itemWidth < 3 || itemHeight < 3 || w <= 0 || h <= 0) {
        return {};
    }
    bool toHeight = false;
    if (itemWidth > itemHeight) {
        toHeight = itemWidth >= static_cast<int>(itemHeight * w / h);
    } else {
        toHeight = itemHeight < static_cast<int>(itemWidth * h / w);
    }
    const QSize scaled = toHeight ? scaledSize(imageSize, static_cast<int>(itemHeight - 2) / h)
                                  : scaledSize(imageSize, static_cast<int>(itemWidth - 2) / w);
    if (scaled.isEmpty()) {
        return {};
    }
    const int x = toHeight ? static_cast<int>((itemWidth - scaled.width()) * 0.5) : 0;
    const int y = toHeight ? 0 : static_cast<int>((itemHeight - scaled.height()) * 0.5);
    imageRect_->setTopLeft(x, y);
    imageRect_->setBottomRight(x + scaled.width(), y + scaled.height());
    overlayArea_ = scaled;
    return {QPoint(x, y), scaled};
}

void CThumbnailPainter::countPainted() {
    if (frame_.frameNumber != lastPaintedFrame_) {
        lastPaintedFrame_ = frame_.frameNumber;
        paintedFrames_.fetch_add(1, std::memory_order_relaxed);
        LiveImageCounters::add(LiveImageCounters::painted);
    }
}

void CThumbnailPainter::updatePolish() {
    if (!imageDirty_) {
        return;
    }
    imageDirty_ = false;
    QRect shown;
    // The hooks do not run for an item too small to show the image.
    if (!frame_.image.isNull() && width() >= 3 && height() >= 3) {
        processImage(frame_.image, processedImage_);
        if (!processedImage_.isNull()) {
            shown = placeImage(processedImage_.size());
        }
    }
    const bool follow = overlaysFollowFrame();
    // Painted once more when the overlays stop following the frame, so that the last of them goes.
    if (shown != shownRect_ || follow || overlayFollowedFrame_ || overlayStale_) {
        overlaysChanged();
    }
    overlayStale_ = false;
    overlayFollowedFrame_ = follow;
    shownRect_ = shown;
    uploadPending_ = !shown.isEmpty();
}

QSGNode* CThumbnailPainter::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* /*data*/) {
    // During the synchronisation: the GUI thread waits, so the painter's members may be read here.
    auto* node = static_cast<CameraImageNode*>(oldNode);
    if (shownRect_.isEmpty() || processedImage_.isNull()) {
        delete node;
        return nullptr;
    }
    if (node == nullptr || uploadPending_) {
        if (node == nullptr) {
            node = new CameraImageNode(window()->rendererInterface()->graphicsApi() ==
                                       QSGRendererInterface::OpenGL);
        }
        // Shares the processed image; it is uploaded as the frame renders, after the GUI thread went on.
        if (!node->show(window(), processedImage_)) {
            delete node;
            return nullptr;
        }
        uploadPending_ = false;
        imageUploads_.fetch_add(1, std::memory_order_relaxed);
        countPainted();
    }
    node->setRect(shownRect_);
    return node;
}

void CThumbnailPainter::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChanged(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        overlay_->setSize(newGeometry.size());
        refreshImage();
        overlaysChanged();
    }
}

void CThumbnailPainter::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged && value.boolValue) {
        refreshImage();
        overlaysChanged();
    }
}

void CThumbnailPainter::paint(QPainter* painter) {
    if (!isVisible()) {
        return;
    }
    QRect shown;
    if (!frame_.image.isNull()) {
        if (width() >= 3 && height() >= 3) {
            processImage(frame_.image, processedImage_);
            if (!processedImage_.isNull()) {
                shown = placeImage(processedImage_.size());
            }
        }
        if (!shown.isEmpty()) {
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter->drawImage(shown, processedImage_);
            painter->restore();
            paintImageOverlays(painter, shown);
            countPainted();
        }
    } else if (!text_.isEmpty()) {
        paintText(painter);
    } else {
        const auto mode = painter->compositionMode();
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->fillRect(QRectF(0, 0, width(), height()), Qt::transparent);
        painter->setCompositionMode(mode);
    }
    if (isSelected_ && frame_.image.isNull()) {
        drawSelectionFrame(painter, 2, 2, static_cast<int>(width() - 2), static_cast<int>(height() - 2));
    }
}

void CThumbnailPainter::paintOverlayLayer(QPainter* painter) {
    ++overlayPaints_;
    if (!isVisible()) {
        return;
    }
    if (!frame_.image.isNull()) {
        if (!shownRect_.isEmpty()) {
            paintImageOverlays(painter, shownRect_);
        }
    } else if (!text_.isEmpty()) {
        paintText(painter);
    }
    if (isSelected_ && frame_.image.isNull()) {
        drawSelectionFrame(painter, 2, 2, static_cast<int>(width() - 2), static_cast<int>(height() - 2));
    }
}

void CThumbnailPainter::paintImageOverlays(QPainter* painter, const QRect& shown) {
    painter->save();
    // The title and the overlays go on the image's own pixels from (0, 0), cut at its border.
    painter->translate(shown.topLeft());
    painter->setClipRect(QRect(QPoint(0, 0), shown.size()));
    painter->setPen(Qt::white);
    painter->setFont(QFont(QStringLiteral("Ubuntu"), kTitlePointSize));
    painter->drawText(QPoint(kTitleX, kTitleBaseline), title_);
    overlayArea_ = shown.size();
    drawOverlays(painter);
    painter->restore();
    if (isSelected_) {
        drawSelectionFrame(painter, shown.x(), shown.y(), shown.width(), shown.height());
    }
}

void CThumbnailPainter::paintText(QPainter* painter) {
    const double itemWidth = width();
    const double itemHeight = height();
    QFont font = painter->font();
    font.setPointSize(textPointSize_);
    font = fitFontToWidth(font, static_cast<int>(itemWidth), text_);
    textPointSize_ = font.pointSize();
    painter->setPen(Qt::white);
    painter->setFont(font);
    painter->fillRect(QRect(2, 2, static_cast<int>(itemWidth - 2), static_cast<int>(itemHeight - 2)),
                      QColor(Qt::darkGray));
    painter->drawText(QRect(0, 0, static_cast<int>(itemWidth), static_cast<int>(itemHeight)), Qt::AlignCenter,
                      text_);
    overlayArea_ = QSize(static_cast<int>(itemWidth), static_cast<int>(itemHeight));
    drawOverlays(painter);
}

QFont CThumbnailPainter::fitFontToWidth(QFont font, int width, const QString& text) {
    QString longest;
    for (const QString& part : text.split(QLatin1Char('\n'))) {
        if (part.size() > longest.size()) {
            longest = part;
        }
    }
    const int maxWidth = static_cast<int>(width * 0.95);
    const int minWidth = static_cast<int>(width * 0.6);
    auto advance = [&] { return QFontMetrics(font).horizontalAdvance(longest); };
    if (advance() > maxWidth) {
        while (font.pointSize() > kMinPointSize) {
            font.setPointSize(font.pointSize() - 1);
            if (advance() <= maxWidth) {
                break;
            }
        }
    } else if (advance() < minWidth) {
        while (font.pointSize() < kMaxPointSize) {
            font.setPointSize(font.pointSize() + 1);
            if (advance() >= minWidth) {
                break;
            }
        }
    }
    return font;
}

void CThumbnailPainter::drawSelectionFrame(QPainter* painter, int x, int y, int w, int h) const {
    QPen pen = painter->pen();
    const QColor previous = pen.color();
    pen.setColor(QColor(kSelectionColour));
    pen.setWidth(1);
    painter->setPen(pen);
    painter->drawRect(x + 1, y + 1, w - 1, h - 1);
    pen.setColor(previous);
    painter->setPen(pen);
}

} // namespace vela

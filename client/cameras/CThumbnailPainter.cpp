#include "cameras/CThumbnailPainter.h"

#include "devices/RegionOfInterest.h"

#include "ImageReceiver.h"
#include "LiveImageCounters.h"
#include "ThumbnailBuffer.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QStringList>

namespace vela {

namespace {

constexpr int kTitleX = 10;
constexpr int kTitleBaseline = 16;
constexpr int kTitlePointSize = 12;
constexpr int kMinPointSize = 1;
constexpr int kMaxPointSize = 100;
const char* const kSelectionColour = "#ddea42";

// Frames carry 0 in their unused fourth byte, but Qt reads the fourth byte of a 32-bit RGB image as opaque
// alpha when it draws or uploads it: left at 0 the camera image would be drawn transparent. Set once as the
// frame comes in (a vectorised pass), so painting it is a plain scaled draw.
void makeOpaque(cv::Mat& matrix) {
    if (matrix.type() == CV_8UC4) {
        cv::bitwise_or(matrix, cv::Scalar(0, 0, 0, 255), matrix);
    }
}

// The size QImage::scaledToWidth and scaledToHeight give an image of `size` scaled by `factor`.
QSize scaledSize(const QSizeF& size, double factor) {
    return {qRound(size.width() * factor), qRound(size.height() * factor)};
}

} // namespace

CThumbnailPainter::CThumbnailPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent), imageRect_(new RegionOfInterest(0, 0, 0, 0, this)) {
    // A texture painted in main memory: a framebuffer object per painter costs a render-target switch per
    // painter and frame, which the software rasteriser pays dearly.
    setRenderTarget(QQuickPaintedItem::Image);
}

CThumbnailPainter::~CThumbnailPainter() = default;

void CThumbnailPainter::setTitle(const QString& title) {
    title_ = title;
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
    update();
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
    update();
}

void CThumbnailPainter::wrapFrameMatrix() {
    makeOpaque(frameMatrix_);
    frame_.image = QImage(frameMatrix_.data, frameMatrix_.cols, frameMatrix_.rows,
                          static_cast<qsizetype>(frameMatrix_.step[0]), QImage::Format_RGB32);
}

void CThumbnailPainter::releaseMatrixViews() {
    // The base processImage shares the frame's pixels; a reallocated matrix would leave it dangling.
    if (frameMatrix_.data != nullptr && processedImage_.constBits() == frameMatrix_.data) {
        processedImage_ = QImage();
    }
}

void CThumbnailPainter::setFrame(CThumbnailBuffer& buffer) {
    setIsRealImage(true);
    if (!buffer.assembled() && !buffer.assembleImage()) {
        return;
    }
    // A failed conversion leaves the matrix, and so the frame shown, as it was.
    releaseMatrixViews();
    if (!buffer.toMat(frameMatrix_) || frameMatrix_.empty()) {
        return;
    }
    wrapFrameMatrix();
    const THUMBNAIL_HEADER& header = buffer.header();
    frame_.frameNumber = header.frameId;
    frame_.decimationExponent = header.decimation;
    frame_.msSinceFirstFrame = header.elapsedMs;
    frame_.overlay = header.overlay;
    update();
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
    // The receiver copies into the matrix in place when the size holds, so the frame shown stays valid
    // when no image comes; on a reallocation it is wrapped again below.
    releaseMatrixViews();
    if (!receiver->takeImage(frameMatrix_, frameNumber, exponent, overlay)) {
        return -1;
    }
    if (frameMatrix_.empty()) {
        // An image of no pixels left nothing to show.
        frame_.image = QImage();
        return -1;
    }
    wrapFrameMatrix();
    if (frameNumber != shownFrame) {
        LiveImageCounters::add(LiveImageCounters::taken);
    }
    frame_.frameNumber = frameNumber;
    frame_.decimationExponent = exponent;
    frame_.msSinceFirstFrame = 0;
    frame_.overlay = overlay;
    update();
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

void CThumbnailPainter::paint(QPainter* painter) {
    if (!isVisible()) {
        return;
    }
    const double itemWidth = width();
    const double itemHeight = height();
    if (!frame_.image.isNull()) {
        paintImage(painter);
    } else if (!text_.isEmpty()) {
        paintText(painter);
    } else {
        const auto mode = painter->compositionMode();
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->fillRect(QRectF(0, 0, itemWidth, itemHeight), Qt::transparent);
        painter->setCompositionMode(mode);
    }
    if (isSelected_ && frame_.image.isNull()) {
        drawSelectionFrame(painter, 2, 2, static_cast<int>(itemWidth - 2), static_cast<int>(itemHeight - 2));
    }
}

void CThumbnailPainter::paintImage(QPainter* painter) {
    const double itemWidth = width();
    const double itemHeight = height();
    // An item too small to hold a scaled image shows nothing, and its hooks do not run.
    if (itemWidth < 3 || itemHeight < 3) {
        return;
    }
    processImage(frame_.image, processedImage_);
    const double w = processedImage_.width();
    const double h = processedImage_.height();
    if (processedImage_.isNull() || w <= 0 || h <= 0) {
        return;
    }
    bool toHeight = false;
    if (itemWidth > itemHeight) {
        toHeight = itemWidth >= static_cast<int>(itemHeight * w / h);
    } else {
        toHeight = itemHeight < static_cast<int>(itemWidth * h / w);
    }
    // Scaled as it is drawn, by the fast transformation: no scaled copy.
    const QSize scaled = toHeight ? scaledSize(processedImage_.size(), static_cast<int>(itemHeight - 2) / h)
                                  : scaledSize(processedImage_.size(), static_cast<int>(itemWidth - 2) / w);
    if (scaled.isEmpty()) {
        return;
    }
    const int x = toHeight ? static_cast<int>((itemWidth - scaled.width()) * 0.5) : 0;
    const int y = toHeight ? 0 : static_cast<int>((itemHeight - scaled.height()) * 0.5);
    imageRect_->setTopLeft(x, y);
    imageRect_->setBottomRight(x + scaled.width(), y + scaled.height());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRect(QPoint(x, y), scaled), processedImage_);
    // The title and the overlays go on the image's own pixels from (0, 0), cut at its border.
    painter->translate(x, y);
    painter->setClipRect(QRect(QPoint(0, 0), scaled));
    painter->setPen(Qt::white);
    painter->setFont(QFont(QStringLiteral("Ubuntu"), kTitlePointSize));
    painter->drawText(QPoint(kTitleX, kTitleBaseline), title_);
    overlayArea_ = scaled;
    drawOverlays(painter);
    painter->restore();
    if (isSelected_) {
        drawSelectionFrame(painter, x, y, scaled.width(), scaled.height());
    }
    if (frame_.frameNumber != lastPaintedFrame_) {
        lastPaintedFrame_ = frame_.frameNumber;
        paintedFrames_.fetch_add(1, std::memory_order_relaxed);
        LiveImageCounters::add(LiveImageCounters::painted);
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

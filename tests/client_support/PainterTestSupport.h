#pragma once
// What the painter tests share: a receiver that hands out a prepared image, frames of one colour, labelled
// boxes, and a painter's paint into an image of the item's size.

#include "ImageReceiver.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>

#include <cstring>
#include <optional>

namespace vela::test {

// Hands out its image (a copy, as the live receiver does) until it is given none.
class PreparedReceiver : public ImageReceiver {
public:
    RecieveStartResult start(const ImageReceiverSettings& /*settings*/) override { return {}; }
    void stop() override {}
    bool takeImage(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
                   THUMBNAIL_OVERLAY& overlay) override {
        if (!image_) {
            frameId = -1;
            return false;
        }
        image_->copyTo(image);
        frameId = frameId_;
        decimationExponent = exponent_;
        overlay = overlay_;
        return true;
    }

    void hold(const cv::Mat& image, int32_t frameId, int32_t exponent = 0,
              const THUMBNAIL_OVERLAY& overlay = {}) {
        image_ = image.clone();
        frameId_ = frameId;
        exponent_ = exponent;
        overlay_ = overlay;
    }
    void empty() { image_.reset(); }

private:
    std::optional<cv::Mat> image_;
    int32_t frameId_ = -1;
    int32_t exponent_ = 0;
    THUMBNAIL_OVERLAY overlay_;
};

// An 8-bit four-channel frame (blue, green, red, unused) of one colour.
inline cv::Mat solidFrame(int width, int height, const QColor& colour) {
    return cv::Mat(height, width, CV_8UC4, cv::Scalar(colour.blue(), colour.green(), colour.red(), 0));
}

// A labelled box of line width 1 in pixels of the full camera frame.
inline THUMBNAIL_OVERLAY_ENTRY labelledBox(const char* label, const QColor& colour, int x, int y, int w,
                                           int h) {
    THUMBNAIL_OVERLAY_ENTRY entry;
    std::strncpy(entry.label, label, sizeof entry.label - 1);
    entry.colour = colour.rgb() & 0xFFFFFFU;
    entry.lineWidth = 1;
    entry.x = x;
    entry.y = y;
    entry.boxWidth = w;
    entry.boxHeight = h;
    return entry;
}

// The painter's paint on a transparent image of its size, what the window shows of it.
template <typename Painter> QImage paintOf(Painter& item) {
    QImage image(static_cast<int>(item.width()), static_cast<int>(item.height()),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item.paint(&painter);
    return image;
}

// Pixels of exactly `colour` (alpha ignored) inside `area`.
inline int countColour(const QImage& image, const QRect& area, const QColor& colour) {
    int count = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += (image.pixel(x, y) & 0x00FFFFFFU) == (colour.rgb() & 0x00FFFFFFU) ? 1 : 0;
        }
    }
    return count;
}

} // namespace vela::test

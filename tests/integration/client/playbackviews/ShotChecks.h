#pragma once
// What the Playback tab's screenshots are checked for: a received image where the player shows its frame,
// the player's own overlay texts over that image, and text drawn where a label stands.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <cstdlib>

namespace vela::test {

inline bool nearColour(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Share of the pixels of `area` (sampled every other pixel) that are neither `background` nor the grey a
// painter fills behind a status text.
inline double imageShare(const QImage& shot, const QRect& area, QRgb background) {
    const QRgb textGrey = qRgb(0x80, 0x80, 0x80);
    const QRect inside = area.intersected(shot.rect());
    int image = 0;
    int sampled = 0;
    for (int y = inside.top(); y <= inside.bottom(); y += 2) {
        for (int x = inside.left(); x <= inside.right(); x += 2) {
            const QRgb pixel = shot.pixel(x, y);
            ++sampled;
            image += !nearColour(pixel, background, 8) && !nearColour(pixel, textGrey, 2) ? 1 : 0;
        }
    }
    return sampled > 0 ? double(image) / sampled : 0;
}

// Pixels of `area` that are near white, as white text on a dark ground is at the core of its strokes.
inline int brightPixels(const QImage& shot, const QRect& area) {
    int count = 0;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            count += qRed(pixel) >= 180 && qGreen(pixel) >= 180 && qBlue(pixel) >= 180 ? 1 : 0;
        }
    }
    return count;
}

// `frame` scaled to `size` as the playback painter scales it (without smoothing), with `text` drawn over it
// as the painter draws its overlays: white, "Ubuntu" 11 points, centred in `box`.
inline QImage withOverlayText(const QImage& frame, const QSize& size, const QRect& box, const QString& text) {
    QImage expected = frame.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                          .convertToFormat(QImage::Format_RGB32);
    QPainter painter(&expected);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Ubuntu"), 11));
    painter.drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
    return expected;
}

// The area compared around an overlay's box: text may run past its box.
inline QRect areaAround(const QRect& box, const QImage& expected) {
    return box.adjusted(-20, -4, 20, 4).intersected(expected.rect());
}

// Pixels around `box` of `expected` that the shot, where the image's top left lies at `origin`, shows in
// another colour.
inline int mismatchAround(const QImage& shot, const QPoint& origin, const QImage& expected,
                          const QRect& box) {
    const QRect area = areaAround(box, expected);
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint at = origin + QPoint(x, y);
            differing +=
                !shot.rect().contains(at) || !nearColour(shot.pixel(at), expected.pixel(x, y), 8) ? 1 : 0;
        }
    }
    return differing;
}

} // namespace vela::test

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

inline bool isWhite(QRgb pixel) { return qRed(pixel) >= 250 && qGreen(pixel) >= 250 && qBlue(pixel) >= 250; }

// Pixels of `area` that are white, as text of a white pen is at the core of its strokes.
inline int whitePixels(const QImage& shot, const QRect& area) {
    int count = 0;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += isWhite(shot.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// How well `text`, drawn as the playback painter draws its overlays (white, "Ubuntu" 11 points, centred in
// `box` of an image of `imageSize`), matches the white pixels of the shot, where the image's top left lies
// at `origin`: the share of the text's white pixels found white in the shot, less the share of white pixels
// of the shot around the box that the text does not have. 1 is an exact match.
inline double overlayTextMatch(const QImage& shot, const QPoint& origin, const QSize& imageSize, const QRect& box,
                               const QString& text) {
    QImage reference(imageSize, QImage::Format_RGB32);
    reference.fill(Qt::black);
    {
        QPainter painter(&reference);
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("Ubuntu"), 11));
        painter.drawText(box, Qt::AlignCenter | Qt::TextDontClip, text);
    }
    // Text may run past its box; the area compared reaches a little beyond it.
    const QRect area = box.adjusted(-20, -4, 20, 4).intersected(reference.rect());
    int inText = 0;
    int found = 0;
    int stray = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const bool expected = isWhite(reference.pixel(x, y));
            const QPoint at = origin + QPoint(x, y);
            const bool shown = shot.rect().contains(at) && isWhite(shot.pixel(at));
            inText += expected ? 1 : 0;
            found += expected && shown ? 1 : 0;
            stray += !expected && shown ? 1 : 0;
        }
    }
    return inText == 0 ? 0 : double(found - stray) / inText;
}

} // namespace vela::test

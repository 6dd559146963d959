/*
 * Draws, in white at the bottom of the playback image, the frame's time since the first frame at
 * the left and its frame number at the right.
 */
#include "cameras/CThumbnailPainterPlayBack.h"

#include <QDateTime>
#include <QFont>
#include <QPainter>
#include <QRect>

namespace vela {

namespace {

constexpr int kOverlayPointSize = 11;
constexpr int kRowHeight = 20;

} // namespace

CThumbnailPainterPlayBack::CThumbnailPainterPlayBack(QQuickItem* parent) : CThumbnailPainter(parent) {}

// The time is read as a UTC time of day, so it wraps after 24 hours. For example, 3723045 ms gives
// "01:02:03.045".
QString CThumbnailPainterPlayBack::frameTimeText(uint64_t msSinceFirstFrame) {
    const QDateTime at =
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(msSinceFirstFrame / 1000), Qt::UTC);
    return QStringLiteral("%1.%2")
        .arg(at.toString(QStringLiteral("hh:mm:ss")))
        .arg(static_cast<uint>(msSinceFirstFrame % 1000), 3, 10, QLatin1Char('0'));
}

void CThumbnailPainterPlayBack::drawOverlays(QPainter* painter) {
    const int deviceWidth = overlayArea().width();
    const int deviceHeight = overlayArea().height();
    painter->setPen(Qt::white);
    // The boxes are sized for the family asked for; a wider substitute must not cut the digits off.
    painter->setFont(QFont(QStringLiteral("Ubuntu"), kOverlayPointSize));
    // The time uses a 90-pixel box 10 pixels from the left and the number a 50-pixel box at the
    // right edge, each one row high at the bottom. TextDontClip lets wider text spill out of the
    // box.
    painter->drawText(QRect(10, deviceHeight - kRowHeight, 90, kRowHeight),
                      Qt::AlignCenter | Qt::TextDontClip, frameTimeText(frame().msSinceFirstFrame));
    painter->drawText(QRect(deviceWidth - 50, deviceHeight - kRowHeight, 50, kRowHeight),
                      Qt::AlignCenter | Qt::TextDontClip, QString::number(frame().frameNumber));
}

} // namespace vela

/*
 * Stores a signed speed fraction, names it without its signs and notifies only when a part
 * changes.
 */
#include "takes/PlaybackSpeed.h"

#include <cstdlib>

namespace vela {

PlaybackSpeed::PlaybackSpeed(QObject* parent) : QObject(parent) {}

QString PlaybackSpeed::text() const {
    const int num = std::abs(numerator_);
    const int den = std::abs(denominator_);
    // -2/1 reads "2x" and 1/-4 reads "1/4x".
    if (den == 1) {
        return QStringLiteral("%1x").arg(num);
    }
    return QStringLiteral("%1/%2x").arg(num).arg(den);
}

double PlaybackSpeed::absoluteFactor() const {
    // A zero denominator gives 0 instead of dividing by zero.
    if (denominator_ == 0) {
        return 0.0;
    }
    return std::abs(static_cast<double>(numerator_) / denominator_);
}

void PlaybackSpeed::setSpeedFraction(int numerator, int denominator) {
    if (numerator == numerator_ && denominator == denominator_) {
        return;
    }
    numerator_ = numerator;
    denominator_ = denominator;
    emit speedChanged();
}

} // namespace vela

#pragma once
// The playback speed as a fraction of real time; a negative numerator plays backward. A child of its
// playback manager; GUI thread only.

#include "tessel/RecordingRecords.h"

#include <QObject>
#include <QString>

namespace vela {

class PlaybackSpeed : public QObject {
    Q_OBJECT
    Q_PROPERTY(int numerator READ numerator NOTIFY speedChanged)
    Q_PROPERTY(int denominator READ denominator NOTIFY speedChanged)
    // "n/dx" without the sign ("2x" when the denominator is 1): how the player names the speed.
    Q_PROPERTY(QString text READ text NOTIFY speedChanged)

public:
    explicit PlaybackSpeed(QObject* parent = nullptr);

    int numerator() const { return numerator_; }
    int denominator() const { return denominator_; }
    QString text() const;
    // What the server is sent.
    tessel::PlaybackSpeedMultiplier multiplier() const { return {numerator_, denominator_}; }
    // |numerator / denominator|, 0 for a zero denominator.
    double absoluteFactor() const;

    // Stores both as given; notifies when either changed.
    Q_INVOKABLE void setSpeedFraction(int numerator, int denominator);

signals:
    void speedChanged();

private:
    int numerator_ = 1;
    int denominator_ = 1;
};

} // namespace vela

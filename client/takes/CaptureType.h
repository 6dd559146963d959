#pragma once
// The kind of a capture: the letter handed to the post-export script, the name of the folder its frames are
// exported into, and its folder below the project's export folder.

#include <QChar>
#include <QString>

#include <memory>

namespace vela {

class CaptureType {
public:
    virtual ~CaptureType() = default;
    // "P", "B" or "C": the second argument of the post-export script.
    virtual QChar letter() const = 0;
    // The folder, inside the capture's export folder, that holds one folder of frames per camera.
    virtual QString typeName() const = 0;
    // The capture's folder below the project's export folder, built from its alias name.
    virtual QString subPath(const QString& aliasName) const = 0;

    // The type of a capture kind (RecordCapture::RECORD_CAPTURE_TYPE): 0 performance, 1 background, any
    // other value calibration.
    static std::unique_ptr<CaptureType> forKind(int kind);
};

class PerformanceCaptureType : public CaptureType {
public:
    QChar letter() const override { return QLatin1Char('P'); }
    QString typeName() const override { return QStringLiteral("capture"); }
    QString subPath(const QString& aliasName) const override { return aliasName; }
};

class BackgroundCaptureType : public CaptureType {
public:
    QChar letter() const override { return QLatin1Char('B'); }
    QString typeName() const override { return QStringLiteral("background"); }
    QString subPath(const QString& aliasName) const override { return aliasName; }
};

// Calibrations share one folder of the project; their frames go into "capture" like a take's.
class CalibrationCaptureType : public CaptureType {
public:
    QChar letter() const override { return QLatin1Char('C'); }
    QString typeName() const override { return QStringLiteral("capture"); }
    QString subPath(const QString& aliasName) const override;
};

} // namespace vela

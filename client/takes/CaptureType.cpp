/*
 * Maps a stored capture kind number to its capture type object and builds the calibration
 * subfolder path.
 */
#include "takes/CaptureType.h"

#include "files/ClientFiles.h"

namespace vela {

// Alias "cal01" gives "calibrations" and "cal01" joined by joinPaths; the other types use the
// alias alone.
QString CalibrationCaptureType::subPath(const QString& aliasName) const {
    return joinPaths({QStringLiteral("calibrations"), aliasName});
}

std::unique_ptr<CaptureType> CaptureType::forKind(int kind) {
    switch (kind) {
    case 0:
        return std::make_unique<PerformanceCaptureType>();
    case 1:
        return std::make_unique<BackgroundCaptureType>();
    default:
        return std::make_unique<CalibrationCaptureType>();
    }
}

} // namespace vela

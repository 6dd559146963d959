/*
 * Builds the bracketed server and camera prefix for one camera's log text.
 */
#include "cameras/CameraLog.h"

namespace vela {

QString cameraLogLine(const QString& serverAddress, const QString& serialNumber, const QString& text) {
    return QStringLiteral("[server:%1] [camera:%2] %3").arg(serverAddress, serialNumber, text);
}

} // namespace vela

#pragma once
// The prefix of every log line about one camera: "[server:{address}] [camera:{serial}] {text}", with the
// capture server's address text and the camera's 8-digit serial number.

#include <QString>

namespace vela {

QString cameraLogLine(const QString& serverAddress, const QString& serialNumber, const QString& text);

} // namespace vela

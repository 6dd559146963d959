#pragma once
// What a server's status reads of its server at each check: the cameras and network adapters as they are
// now, and the server's own log operation. The server session implements it; the status holds a reference
// for its whole life (the session is also the status's Qt parent, so it outlives it).

#include "devices/StatusSeverityLevel.h"
#include "log/LogLevel.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace vela {

// One camera of the server, read afresh at each check.
struct CameraHealth {
    // The value a camera reports as its PTP offset while it has none.
    static constexpr int32_t kNoPtpOffsetNs = 0x0FFFFFFF;

    const void* identity = nullptr; // tells cameras apart between checks; never dereferenced
    QString screenName;
    bool isOpen = false;
    bool isStreaming = false;
    int32_t ptpNsOffset = kNoPtpOffsetNs;
    double temperature = 0.0; // degrees; 0 or below: not measured
    StatusSeverityLevel::Level streamingStatus = StatusSeverityLevel::StatusError;
    int droppedFrameCount = 0;
    int missedSaveCount = 0;
};

// One network adapter of the server.
struct NicHealth {
    const void* identity = nullptr;
    QString name;
    double temperature = -1.0; // degrees; 0 or below: not measured
};

class ServerHealthSource {
public:
    virtual ~ServerHealthSource() = default;

    // In the server's own order.
    virtual std::vector<CameraHealth> camerasForHealth() const = 0;
    virtual std::vector<NicHealth> nicsForHealth() const = 0;
    // The server's log operation: the line goes to the application log prefixed with the server's address
    // and port.
    virtual void logServerLine(LogLevel level, const QString& message) = 0;
};

} // namespace vela

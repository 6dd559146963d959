#pragma once
// The client's one severity scale for every health and status level. A lower value is worse, and every
// aggregate is the minimum of its parts starting from StatusNotAvailable: an aggregate of nothing is not
// available, and any part in error makes it an error.

#include <QObject>

#include <algorithm>

namespace vela {

// Holds no value; it carries the enumeration to QML.
class StatusSeverityLevel : public QObject {
    Q_OBJECT

public:
    enum Level {
        StatusError = 0,        // past the error threshold, or down
        StatusWarning = 1,      // past the warning threshold
        StatusAcceptable = 2,   // within the thresholds
        StatusNotAvailable = 3, // no data
    };
    Q_ENUM(Level)

    static Level worse(Level a, Level b) { return std::min(a, b); }

    // Grades a measured value against a warning and an error threshold, both strictly greater: a value equal
    // to the warning threshold is acceptable, one equal to the error threshold a warning.
    static Level grade(double value, double warningThreshold, double errorThreshold) {
        if (value > errorThreshold) {
            return StatusError;
        }
        return value > warningThreshold ? StatusWarning : StatusAcceptable;
    }
};

} // namespace vela

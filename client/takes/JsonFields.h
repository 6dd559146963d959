#pragma once
// Reading project-file values without throwing: a missing key or a value of another type gives the default.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>

namespace vela::json {

inline QString text(const QJsonObject& object, const char* key, const QString& fallback = {}) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

inline int32_t number(const QJsonObject& object, const char* key, int32_t fallback = 0) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

inline bool flag(const QJsonObject& object, const char* key, bool fallback = false) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

} // namespace vela::json

#pragma once
// Reading project-file values without throwing: a missing key or a value of another type gives the default.

#include "log/LogMessageList.h"
#include "settings/ApplicationContext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cstdint>
#include <string>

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

// `make` of each object element of `array`, in order; an element that is no object is skipped with a debug
// line naming `what`.
template <class T, class Make>
QList<T*> objectList(const ApplicationContext& context, const QJsonArray& array, const char* what,
                     Make make) {
    QList<T*> list;
    for (const QJsonValue& element : array) {
        if (element.isObject()) {
            list.append(make(element.toObject()));
        } else if (context.logList != nullptr) {
            context.logList->addLog(LogLevel::Debug,
                                    std::string("Skipping a ") + what + " that is no object");
        }
    }
    return list;
}

} // namespace vela::json

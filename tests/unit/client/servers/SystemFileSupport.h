#pragma once
// What the tests of systemInfo.json share: the checked-in two-server file, and JSON compared key by key so
// that a failure names every path that differs.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace vela::test {

// The checked-in file; an empty object when it cannot be read (the tests then check that it is not empty).
inline QJsonObject systemFileFixture() {
    QFile file(QStringLiteral(LUMORA_TEST_DATA_DIR "/system/systemInfo.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline QJsonObject parseObject(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// The value at a path of object keys and array positions ("cameras/0/staticIp"); undefined when absent.
inline QJsonValue valueAt(QJsonValue value, const QString& path) {
    for (const QString& step : path.split(QLatin1Char('/'))) {
        bool isIndex = false;
        const int index = step.toInt(&isIndex);
        value = isIndex ? value.toArray().at(index) : value.toObject().value(step);
    }
    return value;
}

// Every difference between two JSON values as "path: expected -> actual", down to the leaves.
inline void collectDifferences(const QString& path, const QJsonValue& expected, const QJsonValue& actual,
                               QStringList& out) {
    if (expected.isObject() && actual.isObject()) {
        const QJsonObject e = expected.toObject();
        const QJsonObject a = actual.toObject();
        QStringList keys = e.keys() + a.keys();
        keys.removeDuplicates();
        for (const QString& key : keys) {
            collectDifferences(path + QLatin1Char('/') + key, e.value(key), a.value(key), out);
        }
        return;
    }
    if (expected.isArray() && actual.isArray() && expected.toArray().size() == actual.toArray().size()) {
        const QJsonArray e = expected.toArray();
        const QJsonArray a = actual.toArray();
        for (int i = 0; i < e.size(); ++i) {
            collectDifferences(path + QLatin1Char('/') + QString::number(i), e.at(i), a.at(i), out);
        }
        return;
    }
    if (expected != actual) {
        const auto text = [](const QJsonValue& v) {
            return v.isUndefined()
                       ? QStringLiteral("(absent)")
                       : QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
        };
        out << QStringLiteral("%1: %2 -> %3").arg(path, text(expected), text(actual));
    }
}

inline QStringList jsonDifferences(const QJsonObject& expected, const QJsonObject& actual) {
    QStringList out;
    collectDifferences(QString(), expected, actual, out);
    return out;
}

} // namespace vela::test

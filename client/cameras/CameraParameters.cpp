/*
 * Reads and tests camera parameter records: names and text values come out of fixed character
 * fields as local 8-bit text, and numbers are read according to the record's data type. Building a
 * record from a name, a type and a value goes through the same map conversion as a settings-file
 * element. The two region tests share containsName, which applies a name test to each record until
 * one passes.
 */
#include "cameras/CameraParameters.h"

#include "cameras/CameraSettingsFile.h"

#include "tessel/TextField.h"

#include <QVariantMap>

#include <algorithm>
#include <cstring>

namespace vela {

namespace {

// Stops at the first record whose name passes `test`; an empty list gives false.
bool containsName(const QList<tessel::CAMERA_PARAMETER>& parameters, bool (*test)(const QString&)) {
    return std::any_of(
        parameters.begin(), parameters.end(),
        [test](const tessel::CAMERA_PARAMETER& parameter) { return test(parameterName(parameter)); });
}

} // namespace

QString parameterName(const tessel::CAMERA_PARAMETER& parameter) {
    return QString::fromLocal8Bit(tessel::readText(parameter.name).c_str());
}

QString parameterText(const tessel::CAMERA_PARAMETER& parameter) {
    return QString::fromLocal8Bit(tessel::readText(parameter.value).c_str());
}

QString parameterValueToString(const tessel::CAMERA_PARAMETER& parameter) {
    switch (parameter.dataType) {
    case ParamTypeUInt32:
        return QString::number(parameterValueAs<uint32_t>(parameter));
    case ParamTypeInt32:
        return QString::number(parameterValueAs<int32_t>(parameter));
    case ParamTypeBoolean:
        // Only the first value byte decides a Boolean, and any non-zero byte reads as "true".
        return parameter.value[0] != 0 ? QStringLiteral("true") : QStringLiteral("false");
    case ParamTypeString:
    case ParamTypeEnumeration:
        return parameterText(parameter);
    default:
        return {};
    }
}

bool parameterFromNameTypeValue(const QString& name, int dataType, const QVariant& value,
                                tessel::CAMERA_PARAMETER& parameter) {
    // Packing the three values into an element map lets parameterFromVariantMap apply its own
    // rules, so a record built here and one read from a file are converted the same way.
    const QVariantMap element = {
        {QStringLiteral("name"), name}, {QStringLiteral("type"), dataType}, {QStringLiteral("value"), value}};
    return parameterFromVariantMap(element, parameter);
}

bool isAutoAlgorithmRoiParameter(const QString& name) {
    return name == QLatin1String("AutoSizeY") || name == QLatin1String("AutoSizeX") ||
           name == QLatin1String("AutoOffsetY") || name == QLatin1String("AutoOffsetX");
}

bool containsAutoAlgorithmRoiParameter(const QList<tessel::CAMERA_PARAMETER>& parameters) {
    return containsName(parameters, isAutoAlgorithmRoiParameter);
}

bool isImageRoiParameter(const QString& name) {
    return name == QLatin1String("Height") || name == QLatin1String("Width") ||
           name == QLatin1String("OffsetY") || name == QLatin1String("OffsetX");
}

bool containsImageRoiParameter(const QList<tessel::CAMERA_PARAMETER>& parameters) {
    return containsName(parameters, isImageRoiParameter);
}

int indexOfName(const QStringList& names, const QString& name) {
    return static_cast<int>(names.indexOf(name));
}

QList<QList<tessel::CAMERA_PARAMETER>> splitParameterList(const QList<tessel::CAMERA_PARAMETER>& parameters,
                                                          int n) {
    QList<QList<tessel::CAMERA_PARAMETER>> chunks;
    if (n <= 0) {
        return chunks;
    }
    // Example: 10 records with n = 4 give chunks of 4, 4 and 2, because mid clamps the last chunk
    // to the records that are left.
    for (int first = 0; first < parameters.size(); first += n) {
        chunks.append(parameters.mid(first, n));
    }
    return chunks;
}

} // namespace vela

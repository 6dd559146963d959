/*
 * Converts between camera parameter records and the JSON settings file, and decides which records
 * may be stored or sent. Writing turns each record into a name, type and value element and leaves
 * out types with no JSON form. Reading passes each element of the "parameters" array through
 * parameterFromVariantMap, which parameterFromNameTypeValue also uses. The exclusion list and the
 * writable test together decide what is persistable.
 */
#include "cameras/CameraSettingsFile.h"

#include "cameras/CameraParameters.h"
#include "files/ClientFiles.h"

#include "tessel/TextField.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace vela {

namespace {

Q_LOGGING_CATEGORY(lc, "lumora.cameras.settings")

// Parameters that belong to one camera (its name, its packet size, its table contents) or that the camera
// uses as index and data registers: never stored nor sent to another camera.
constexpr std::array<const char*, 9> kExcludedNames = {
    "CCMIndex",  "CCMValue",       "GevSCPSPacketSize",    "LUTIndex",
    "LUTValue",  "DeviceUserName", "GPI_5_Debounce_Count", "GPI_5_Mode",
    "UartTxData"};

// Returns nullopt for any type outside the five handled, which leaves the record out of the file.
std::optional<QJsonValue> jsonValueOf(const tessel::CAMERA_PARAMETER& parameter) {
    switch (parameter.dataType) {
    case ParamTypeUInt32:
        // Widened to qint64 so that values above 2,147,483,647, such as 4,000,000,000, keep their
        // value in the JSON number.
        return QJsonValue(static_cast<qint64>(parameterValueAs<uint32_t>(parameter)));
    case ParamTypeInt32:
        return QJsonValue(parameterValueAs<int32_t>(parameter));
    case ParamTypeBoolean:
        return QJsonValue(parameter.value[0] != 0);
    case ParamTypeString:
    case ParamTypeEnumeration:
        return QJsonValue(parameterText(parameter));
    default:
        return std::nullopt;
    }
}

} // namespace

std::filesystem::path cameraSettingsFilePath(const QString& serialNumber) {
    return joinPaths({appDataDir().path(), QStringLiteral("cameraSettings"),
                      serialNumber + QStringLiteral(".json")})
        .toStdString();
}

bool writeCameraSettingsFile(const std::filesystem::path& path,
                             const QList<tessel::CAMERA_PARAMETER>& parameters) {
    QJsonArray elements;
    for (const tessel::CAMERA_PARAMETER& parameter : parameters) {
        const std::optional<QJsonValue> value = jsonValueOf(parameter);
        if (!value) {
            continue;
        }
        elements.append(QJsonObject{{QStringLiteral("name"), parameterName(parameter)},
                                    {QStringLiteral("type"), static_cast<int>(parameter.dataType)},
                                    {QStringLiteral("value"), *value}});
    }
    // A filesystem error from writeJsonFile is logged at debug level and turned into false instead
    // of leaving this function.
    try {
        return writeJsonFile(path, QJsonObject{{QStringLiteral("parameters"), elements}});
    } catch (const std::filesystem::filesystem_error& error) {
        qCDebug(lc) << "Camera settings file not written:" << error.what();
        return false;
    }
}

QList<tessel::CAMERA_PARAMETER> readCameraSettingsFile(const std::filesystem::path& path) {
    QList<tessel::CAMERA_PARAMETER> parameters;
    const std::optional<QJsonObject> root = readJsonFile(path);
    if (!root) {
        return parameters;
    }
    // A missing "parameters" key, or a value that is not an array, yields no elements and so an
    // empty list.
    for (const QVariant& element : root->value(QStringLiteral("parameters")).toArray().toVariantList()) {
        tessel::CAMERA_PARAMETER parameter;
        if (parameterFromVariantMap(element, parameter)) {
            parameters.append(parameter);
        } else {
            qCDebug(lc) << "Camera settings element skipped:" << element;
        }
    }
    return parameters;
}

bool parameterFromVariantMap(const QVariant& element, tessel::CAMERA_PARAMETER& parameter) {
    const QVariantMap map = element.toMap();
    const QString name = map.value(QStringLiteral("name")).toString();
    if (name.isEmpty()) {
        return false;
    }
    GeneralUtility::CopyStringToCharArray(name.toLocal8Bit().toStdString(), parameter.name);
    const QVariant value = map.value(QStringLiteral("value"));
    // A missing "type" reads as 0. An unlisted type is rejected after the name has already been
    // copied into the record.
    switch (map.value(QStringLiteral("type"), 0).toInt()) {
    case ParamTypeUInt32:
        parameter.dataType = ParamTypeUInt32;
        // The value passes through a 64-bit integer and is then cut to 32 bits, so -1 stored under
        // the unsigned type becomes 4,294,967,295.
        setParameterValue(parameter, static_cast<uint32_t>(value.toLongLong()));
        return true;
    case ParamTypeInt32:
        parameter.dataType = ParamTypeInt32;
        setParameterValue(parameter, static_cast<int32_t>(value.toLongLong()));
        return true;
    case ParamTypeBoolean:
        parameter.dataType = ParamTypeBoolean;
        // Zeroing first leaves only byte 0 set, which is the byte the Boolean readers look at.
        std::memset(parameter.value, 0, sizeof(parameter.value));
        parameter.value[0] = value.toBool() ? 1 : 0;
        return true;
    case ParamTypeString:
    case ParamTypeEnumeration:
        // The type read from the file is kept, so String and Enumeration stay distinct.
        parameter.dataType = static_cast<PARAM_DATA_TYPE>(map.value(QStringLiteral("type")).toInt());
        GeneralUtility::CopyStringToCharArray(value.toString().toLocal8Bit().toStdString(), parameter.value);
        return true;
    default:
        return false;
    }
}

bool isPersistableParameter(const tessel::CAMERA_PARAMETER& parameter, bool ignoreAccess) {
    const std::string name = tessel::readText(parameter.name);
    // The match is exact and case-sensitive on the name up to its terminator.
    if (std::find(kExcludedNames.begin(), kExcludedNames.end(), name) != kExcludedNames.end()) {
        return false;
    }
    return ignoreAccess || parameter.isWritable();
}

QList<tessel::CAMERA_PARAMETER> filterPersistableParameters(const QList<tessel::CAMERA_PARAMETER>& parameters,
                                                            bool ignoreAccess) {
    QList<tessel::CAMERA_PARAMETER> kept;
    // copy_if keeps the records in their original order.
    std::copy_if(parameters.begin(), parameters.end(), std::back_inserter(kept),
                 [ignoreAccess](const tessel::CAMERA_PARAMETER& parameter) {
                     return isPersistableParameter(parameter, ignoreAccess);
                 });
    return kept;
}

} // namespace vela

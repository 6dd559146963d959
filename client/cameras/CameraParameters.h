#pragma once
// Conversions and tests on parameter records that the camera model uses: a value as text, a record built from
// a name, a type and a value, the names of the image and auto-algorithm regions, and the cutting of a long
// list into requests.

#include "tessel/CameraRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstring>

namespace vela {

// The record's value bytes read as T (uint32_t, int32_t): the value field holds numbers at its start.
template <typename T> T parameterValueAs(const tessel::CAMERA_PARAMETER& parameter) {
    T value{};
    std::memcpy(&value, parameter.value, sizeof(value));
    return value;
}
template <typename T> void setParameterValue(tessel::CAMERA_PARAMETER& parameter, T value) {
    std::memcpy(parameter.value, &value, sizeof(value));
}

// The record's name and value texts (up to their NUL, never beyond their fields).
QString parameterName(const tessel::CAMERA_PARAMETER& parameter);
QString parameterText(const tessel::CAMERA_PARAMETER& parameter);

// By data type: unsigned or signed decimal, "true"/"false", the text of a string or enumeration; empty for
// every other type.
QString parameterValueToString(const tessel::CAMERA_PARAMETER& parameter);
// The settings-file element {"name", "type", "value"} converted as a file's element is; false when it is
// rejected (then `parameter` is left in an unspecified state).
bool parameterFromNameTypeValue(const QString& name, int dataType, const QVariant& value,
                                tessel::CAMERA_PARAMETER& parameter);

// "AutoSizeY", "AutoSizeX", "AutoOffsetY", "AutoOffsetX".
bool isAutoAlgorithmRoiParameter(const QString& name);
bool containsAutoAlgorithmRoiParameter(const QList<tessel::CAMERA_PARAMETER>& parameters);
// "Height", "Width", "OffsetY", "OffsetX".
bool isImageRoiParameter(const QString& name);
bool containsImageRoiParameter(const QList<tessel::CAMERA_PARAMETER>& parameters);

// Position of the first name equal to `name` (case-sensitive); -1 when none.
int indexOfName(const QStringList& names, const QString& name);

// Consecutive lists of at most n records, in order; none when n is 0 or there are no records.
QList<QList<tessel::CAMERA_PARAMETER>> splitParameterList(const QList<tessel::CAMERA_PARAMETER>& parameters,
                                                          int n);

} // namespace vela

#pragma once
// Parameter records as the camera tests build them: a writable, non-cachable parameter unless told otherwise.

#include "tessel/CameraRecords.h"
#include "tessel/TextField.h"

#include <QString>
#include <QStringList>

#include <cstring>
#include <set>

namespace vela::test {

inline tessel::CAMERA_PARAMETER parameterRecord(const char* name, PARAM_DATA_TYPE type, uint32_t value = 0,
                                                int32_t access = tessel::ACCESS_READ_WRITE,
                                                bool cachable = false) {
    tessel::CAMERA_PARAMETER parameter;
    GeneralUtility::CopyStringToCharArray(name, parameter.name);
    parameter.dataType = type;
    std::memcpy(parameter.value, &value, sizeof(value));
    parameter.accessMode = access;
    parameter.isCachable = cachable;
    return parameter;
}

inline tessel::CAMERA_PARAMETER textParameterRecord(const char* name, PARAM_DATA_TYPE type,
                                                    const char* text) {
    tessel::CAMERA_PARAMETER parameter = parameterRecord(name, type);
    GeneralUtility::CopyStringToCharArray(text, parameter.value);
    return parameter;
}

// Poll name lists come in no defined order.
inline std::set<QString> nameSet(const QStringList& names) {
    return {names.begin(), names.end()};
}

} // namespace vela::test

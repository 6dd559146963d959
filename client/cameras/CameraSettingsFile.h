#pragma once
// A camera's settings file: a set of GenICam values kept to be applied again later, on the same camera when
// it opens or on request, or on another camera through export and import. One JSON object
// {"parameters": [{"name", "type", "value"}, ...]} holding only unsigned and signed 32-bit, Boolean, String
// and Enumeration values. Each camera has its own file "cameraSettings/<8-digit serial>.json" in the
// client's data folder; export and import use any file.

#include "tessel/CameraRecords.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <filesystem>

namespace vela {

// The camera's own file under the client's data folder; `serialNumber` is its 8-digit text.
std::filesystem::path cameraSettingsFilePath(const QString& serialNumber);

// Records of other types are left out. Creates missing folders; true when the file was written.
bool writeCameraSettingsFile(const std::filesystem::path& path,
                             const QList<tessel::CAMERA_PARAMETER>& parameters);
// The records of the file's accepted elements, in file order; empty when the file is missing or unusable.
QList<tessel::CAMERA_PARAMETER> readCameraSettingsFile(const std::filesystem::path& path);
// One element: a non-empty "name" (cut to 31 characters), "type" (0 when missing) among 0, 1, 2, 5, 6 and
// its "value" (texts cut to 63 characters). False when the element is rejected.
bool parameterFromVariantMap(const QVariant& element, tessel::CAMERA_PARAMETER& parameter);

// Never for the nine names that must not travel between cameras; otherwise, unless `ignoreAccess`, only a
// writable parameter (records read from a file carry no access mode).
bool isPersistableParameter(const tessel::CAMERA_PARAMETER& parameter, bool ignoreAccess);
QList<tessel::CAMERA_PARAMETER> filterPersistableParameters(const QList<tessel::CAMERA_PARAMETER>& parameters,
                                                            bool ignoreAccess);

} // namespace vela

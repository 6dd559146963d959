/*
 * Builds the record of one camera's recording from the camera after recording, from recovered
 * metadata, or from saved JSON. Each path fills a Fields value and passes it whole to the
 * constructor. toJson writes the same keys fromJson reads, so a record survives a save and load.
 * Status, export name and frame range are derived from the stored fields, and log lines carry the
 * camera's serial number.
 */
#include "takes/RecordCameraData.h"

#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "log/LogMessageList.h"
#include "log/QtFormat.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "takes/JsonFields.h"

#include "tessel/GeneralUtility.h"
#include "tessel/TextField.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vela {

namespace {

int32_t clampedCount(uint64_t count) {
    // Counts above the 32-bit signed range are held at its maximum: 5,000,000,000 becomes
    // 2,147,483,647.
    return static_cast<int32_t>(std::min<uint64_t>(count, std::numeric_limits<int32_t>::max()));
}

} // namespace

RecordCameraData::RecordCameraData(const ApplicationContext& context, Fields fields, QObject* parent)
    : QObject(parent), context_(context), fields_(std::move(fields)) {}

int32_t RecordCameraData::frameRateFromInterval(uint64_t intervalUs) {
    // Rounds one second divided by the average interval in microseconds to the nearest whole rate.
    // 16,667 gives 59 with remainder 16,647, at least half the interval, so 60. 33,333 gives 30
    // with remainder 10, so 30. A zero interval gives 0.
    if (intervalUs == 0) {
        return 0;
    }
    const uint64_t whole = 1'000'000 / intervalUs;
    const uint64_t remainder = 1'000'000 % intervalUs;
    return clampedCount(remainder >= intervalUs / 2 ? whole + 1 : whole);
}

RecordCameraData::Fields RecordCameraData::identityOf(Camera* camera) {
    Fields fields;
    fields.cameraSerialNumber = camera->serialNumber();
    fields.cameraDisplayName = camera->info()->displayName();
    fields.serverAddress = camera->host()->hostIp();
    fields.serverPort = camera->serverPort();
    fields.storageDeviceName = camera->recordingStorageDeviceName();
    return fields;
}

QString RecordCameraData::applyResult(Fields& fields, const tessel::RecordingMetadata& result) {
    // An unknown extension makes the name lookup throw. Its message is returned rather than
    // logged, because the record that logs it does not exist yet; an empty result means the name
    // was found.
    QString unknownExtension;
    try {
        fields.recordingFileExtension =
            QString::fromStdString(GeneralUtility::RecordingFileExtensionName(result.recordingExtension));
    } catch (const std::logic_error& error) {
        // Kept empty: a later export or playback then treats the recording as one of unknown kind.
        fields.recordingFileExtension.clear();
        unknownExtension = QString::fromUtf8(error.what());
    }
    fields.totalFrames = clampedCount(result.countFrames);
    fields.badFrames = clampedCount(result.badFrames);
    fields.frameRate = frameRateFromInterval(result.averageTimestampDelta);
    return unknownExtension;
}

RecordCameraData* RecordCameraData::fromCamera(const ApplicationContext& context, Camera* camera,
                                               bool success, QObject* parent) {
    Fields fields = identityOf(camera);
    fields.success = success;
    QString unknownExtension;
    // Without success the record keeps only the camera's identity and the flag; with it, the
    // camera's last recording info must exist, as it is dereferenced.
    if (success) {
        const Camera::RecordingInfo& recording = *camera->lastRecordingInfo();
        fields.recordPath = QString::fromStdString(tessel::readText(recording.directory));
        unknownExtension = applyResult(fields, recording.result);
    }
    auto* data = new RecordCameraData(context, std::move(fields), parent);
    if (!unknownExtension.isEmpty()) {
        data->log(LogLevel::Warning,
                  fmt::format("Recording file extension not stored. {}", unknownExtension));
    }
    return data;
}

RecordCameraData* RecordCameraData::interrupted(const ApplicationContext& context, Camera* camera,
                                                QObject* parent) {
    // Keeps the identity and the folder of the camera's last recording, with no counts or
    // extension.
    Fields fields = identityOf(camera);
    fields.recordPath = QString::fromStdString(tessel::readText(camera->lastRecordingInfo()->directory));
    return new RecordCameraData(context, std::move(fields), parent);
}

RecordCameraData* RecordCameraData::recovered(const tessel::RecordingMetadata& metadata,
                                              QObject* parent) const {
    // Starts from this record's fields and replaces extension, counts and rate; this record is
    // left as it is.
    Fields fields = fields_;
    const QString unknownExtension = applyResult(fields, metadata);
    // A recording of which no frame could be saved keeps its folder and counts, but is no success.
    fields.success = metadata.countFrames > metadata.badFrames;
    // 100 frames with 100 bad give no success; 101 frames with 100 bad give success.
    auto* data = new RecordCameraData(context_, std::move(fields), parent);
    if (!unknownExtension.isEmpty()) {
        data->log(LogLevel::Warning,
                  fmt::format("Recording file extension not stored. {}", unknownExtension));
    }
    return data;
}

RecordCameraData* RecordCameraData::fromJson(const ApplicationContext& context, const QJsonObject& object,
                                             QObject* parent) {
    // Reads the keys toJson writes: the folder is stored as "subDirectory" and the storage device
    // as "storageDevice". Missing keys take the json helpers' defaults, and the port takes the
    // explicit one given here.
    Fields fields;
    fields.cameraSerialNumber = json::text(object, "cameraSerialNumber");
    fields.cameraDisplayName = json::text(object, "cameraDisplayName");
    fields.serverAddress = json::text(object, "serverAddress");
    fields.serverPort = json::number(object, "serverPort", 6666);
    fields.storageDeviceName = json::text(object, "storageDevice");
    fields.recordPath = json::text(object, "subDirectory");
    fields.recordingFileExtension = json::text(object, "recordingFileExtension");
    fields.totalFrames = json::number(object, "numTotalFrames");
    fields.badFrames = json::number(object, "numBadFrames");
    fields.frameRate = json::number(object, "frameRate");
    fields.success = json::flag(object, "success");
    return new RecordCameraData(context, std::move(fields), parent);
}

QJsonObject RecordCameraData::toJson() const {
    return QJsonObject{
        {"cameraSerialNumber", fields_.cameraSerialNumber},
        {"cameraDisplayName", fields_.cameraDisplayName},
        {"serverAddress", fields_.serverAddress},
        {"serverPort", fields_.serverPort},
        {"storageDevice", fields_.storageDeviceName},
        {"subDirectory", fields_.recordPath},
        {"recordingFileExtension", fields_.recordingFileExtension},
        {"numTotalFrames", fields_.totalFrames},
        {"numBadFrames", fields_.badFrames},
        {"frameRate", fields_.frameRate},
        {"success", fields_.success},
    };
}

QList<RecordCameraData*> RecordCameraData::listFromJson(const ApplicationContext& context,
                                                        const QJsonArray& array, QObject* parent) {
    // Each element is built by fromJson under the same parent.
    return json::objectList<RecordCameraData>(
        context, array, "camera-data element",
        [&](const QJsonObject& o) { return fromJson(context, o, parent); });
}

QJsonArray RecordCameraData::listToJson(const QList<RecordCameraData*>& list) {
    QJsonArray array;
    for (const RecordCameraData* data : list) {
        array.append(data->toJson());
    }
    return array;
}

StatusSeverityLevel::Level RecordCameraData::status() const {
    // Failure outranks bad frames: no success is an error, any bad frame a warning, and otherwise
    // the recording is acceptable.
    if (!fields_.success) {
        return StatusSeverityLevel::StatusError;
    }
    return fields_.badFrames > 0 ? StatusSeverityLevel::StatusWarning : StatusSeverityLevel::StatusAcceptable;
}

bool RecordCameraData::isCompressedRecording(QString fileExtensionName) {
    // An extension name that cannot be read is logged as an error and counted as compressed.
    try {
        return GeneralUtility::IsEncodedRecording(
            GeneralUtility::RecordingFileExtensionFromName(fileExtensionName.toStdString()));
    } catch (const std::logic_error& error) {
        log(LogLevel::Error,
            fmt::format("Error trying to verify if recording is compressed. {}", error.what()));
        return true;
    }
}

QString RecordCameraData::exportName() const {
    // Falls back to the serial number when no display name is stored.
    return fields_.cameraDisplayName.isEmpty() ? fields_.cameraSerialNumber : fields_.cameraDisplayName;
}

std::pair<uint32_t, uint32_t> RecordCameraData::frameRange() const {
    // Starts at 0 and ends at the frame count, with a negative count read as 0.
    return {0, static_cast<uint32_t>(std::max(fields_.totalFrames, 0))};
}

void RecordCameraData::log(LogLevel level, const std::string& message) const {
    // Without a log list the message is dropped.
    if (context_.logList != nullptr) {
        context_.logList->addLog(level,
                                 fmt::format("[cameraData:{}] {}", fields_.cameraSerialNumber, message));
    }
}

} // namespace vela

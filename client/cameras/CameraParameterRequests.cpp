// The camera's GenICam parameters: setting one or a list (in an order the camera accepts), reading them back,
// the full list and its broadcast, keeping the image region, the auto-algorithm region and the device
// description in step with them, the auto-algorithm region drawn on the live image, the look-up-table answer
// and line reordering.

#include "cameras/Camera.h"

#include "cameras/CThumbnailPainterLive.h"
#include "cameras/CameraParameters.h"
#include "cameras/CameraSettingsFile.h"
#include "settings/AppSettings.h"

#include <algorithm>
#include <cstdlib>

namespace vela {

namespace {

// The names that must be written before the others, last-moved first: the sensor layout decides what the
// other values may be.
const char* const kSentFirst[] = {"PixelFormat", "AutoOffsetX",      "AutoOffsetY", "AutoSizeY",
                                  "AutoSizeX",   "OffsetY",          "OffsetX",     "Height",
                                  "Width",       "ShortExposureMode"};

// The frame rate a camera accepts is bounded by its exposure; an exposure this short lets any rate through
// before the real exposure is written after it.
constexpr uint32_t kShortestExposure = 2;

// Position of the first record with this name, or -1 when there is none; later duplicates are
// never found.
int indexOfParameter(const QList<tessel::CAMERA_PARAMETER>& list, const QString& name) {
    for (int i = 0; i < list.size(); ++i) {
        if (parameterName(list[i]) == name) {
            return i;
        }
    }
    return -1;
}

void moveToFront(QList<tessel::CAMERA_PARAMETER>& list, const QString& name) {
    const int index = indexOfParameter(list, name);
    // Index 0 needs no move and -1 means absent, so only a positive index moves; the other records
    // keep their relative order.
    if (index > 0) {
        list.move(index, 0);
    }
}

bool containsName(const QList<tessel::CAMERA_PARAMETER>& list, const QString& name) {
    return indexOfParameter(list, name) >= 0;
}

// A region's four values as the camera's parameters hold them: corners from an offset and a (possibly
// negative) size.
RegionOfInterestData<int> regionFromOffsetAndSize(int x, int y, int w, int h) {
    // Min and max turn a negative size into a corner on the other side: x 10 with w -4 gives left
    // 6 and right 10.
    RegionOfInterestData<int> region;
    region.topLeft = {std::min(x, x + w), std::min(y, y + h)};
    region.bottomRight = {std::max(x, x + w), std::max(y, y + h)};
    return region;
}

// A fresh record with this name and an unsigned 32-bit value, filled by
// parameterFromNameTypeValue.
tessel::CAMERA_PARAMETER uint32Parameter(const char* name, uint32_t value) {
    tessel::CAMERA_PARAMETER parameter;
    parameterFromNameTypeValue(QString::fromLatin1(name), ParamTypeUInt32, QVariant::fromValue(value),
                               parameter);
    return parameter;
}

} // namespace

void Camera::setLutApplying(bool applying) {
    status_->setLutApplying(applying);
}

void Camera::userGetFullParameterList() {
    emit fullParameterListRequestSend(CQmlCameraParameter::NO_BROADCAST);
}

void Camera::userGetParamListForBroadcast(vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType) {
    emit fullParameterListRequestSend(broadcastType);
}

// True while a set of this name has been sent and its reply has not yet arrived.
bool Camera::userIsSettingParameter(QString name) {
    return settingParameterNames_.contains(name);
}

void Camera::userSetParameter(vela::CQmlCameraParameter* parameter) {
    if (parameter != nullptr) {
        setParameter(parameter->record());
    }
}

void Camera::setParameter(const tessel::CAMERA_PARAMETER& parameter) {
    // A list, not a set: two pending sets of one name need two replies before
    // userIsSettingParameter turns false.
    settingParameterNames_.append(parameterName(parameter));
    emit setParameterRequestSend(parameter);
}

// Changing Bin while lines are being reordered on a stream flags a reopen; any other name, or no
// stream, never does.
bool Camera::requiresReopenAfterSet(const tessel::CAMERA_PARAMETER& parameter) const {
    return parameterName(parameter) == QLatin1String("Bin") && info_->supportsLineReorder() &&
           info_->reorderLines() && streamSetting_ != NoStream;
}

void Camera::setParameterReplyRecv(bool success, tessel::CAMERA_PARAMETER parameter,
                                   std::vector<std::string> invalidParameters) {
    const QString name = parameterName(parameter);
    if (success) {
        sendToLog(LogLevel::Debug, "[setting:{}] [value:{}] Set", name, parameterValueToString(parameter));
        // Names the reply marks invalid are read again, so their objects show the camera's values.
        readBackInvalid(invalidParameters);
        if (requiresReopenAfterSet(parameter)) {
            status_->setReopenRequired(true);
        }
    } else {
        sendToLog(LogLevel::Warning, "[setting:{}] [value:{}] Problem Setting", name,
                  parameterValueToString(parameter));
    }
    // Removed on failure too, so a failed set does not leave the name marked as pending.
    settingParameterNames_.removeOne(name);
}

void Camera::readBackInvalid(const std::vector<std::string>& invalidParameters) {
    // An empty list sends no request.
    if (invalidParameters.empty()) {
        return;
    }
    QStringList names;
    for (const std::string& name : invalidParameters) {
        names << QString::fromStdString(name);
    }
    emit getParameterListRequestSend(names);
}

QList<tessel::CAMERA_PARAMETER>
Camera::orderParametersForSending(QList<tessel::CAMERA_PARAMETER> list) const {
    moveToFront(list, QStringLiteral("Exposure"));
    // A frame-rate change is wrapped in exposures. With a current Exposure known, [Gain,
    // FrameRate, Width] becomes [Width, Exposure 2, FrameRate, Exposure current, Gain]: the short
    // exposure widens the allowed rates, the rate is set, then the real exposure is written back.
    if (containsName(list, QStringLiteral("FrameRate")) ||
        containsName(list, QStringLiteral("FrameRatemHz"))) {
        bool exposureInvolved = true;
        if (!containsName(list, QStringLiteral("Exposure"))) {
            const auto current = qmlParamerterList_->findParameter(QStringLiteral("Exposure"));
            if (current.has_value()) {
                list.insert(0, *current);
            } else {
                // With no Exposure known at all, the short exposure is left out too, since nothing
                // would write the real one back after it.
                exposureInvolved = false;
            }
        }
        moveToFront(list, QStringLiteral("FrameRatemHz"));
        // FrameRate is moved last, so it ends ahead of FrameRatemHz when both are present.
        moveToFront(list, QStringLiteral("FrameRate"));
        if (exposureInvolved) {
            list.insert(0, uint32Parameter("Exposure", kShortestExposure));
        }
    }
    // This pass runs last, so these names end up in front of even the short exposure.
    for (const char* name : kSentFirst) {
        moveToFront(list, QString::fromLatin1(name));
    }
    return list;
}

// The list goes out in the order from orderParametersForSending, not in the caller's order.
void Camera::sendParameterList(const QList<tessel::CAMERA_PARAMETER>& parameters) {
    emit setParameterListRequestSend(orderParametersForSending(parameters));
}

void Camera::setParameterListReplyRecv(bool success, QList<tessel::CAMERA_PARAMETER> parameterList,
                                       std::vector<std::string> invalidParameters) {
    // On failure no name is logged, no read-back is asked and no reopen is flagged.
    if (!success) {
        sendToLog(LogLevel::Error, "problem applying parameter list");
        return;
    }
    for (const tessel::CAMERA_PARAMETER& parameter : parameterList) {
        sendToLog(LogLevel::Debug, "[setting:{}] [value:{}] Set", parameterName(parameter),
                  parameterValueToString(parameter));
    }
    readBackInvalid(invalidParameters);
    // One matching Bin record in the list is enough to flag a reopen; the check uses the
    // line-reorder and stream state at the time of the reply.
    const bool reopen =
        std::any_of(parameterList.begin(), parameterList.end(),
                    [this](const tessel::CAMERA_PARAMETER& p) { return requiresReopenAfterSet(p); });
    if (reopen) {
        status_->setReopenRequired(true);
    }
}

void Camera::getParameterReplyRecv(bool success, tessel::CAMERA_PARAMETER parameter) {
    if (!success) {
        return;
    }
    // A record whose name is not in the list is not applied, but its name still decides the region
    // syncs below.
    qmlParamerterList_->updateParameter(parameter);
    const QString name = parameterName(parameter);
    if (isImageRoiParameter(name)) {
        syncImageRoi();
    }
    if (isAutoAlgorithmRoiParameter(name)) {
        syncAutoAlgorithmRegion();
    }
}

void Camera::getParameterListReplyRecv(QList<tessel::CAMERA_PARAMETER> parameterList) {
    // Applied as a batch before the region checks, so a sync sees every new value of the answer.
    qmlParamerterList_->updateParameters(parameterList);
    if (containsImageRoiParameter(parameterList)) {
        syncImageRoi();
    }
    if (containsAutoAlgorithmRoiParameter(parameterList)) {
        syncAutoAlgorithmRegion();
    }
}

void Camera::fullParameterListReplyRecv(QList<tessel::CAMERA_PARAMETER> fullParameterList,
                                        vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType) {
    // Emitted before the old objects are replaced; parameterListUpdated follows only after the
    // regions and device info are taken from the new objects.
    emit parameterListAboutToUpdate();
    // Without settings nothing is pinned, and a broadcast then carries an empty list.
    const std::vector<std::string> pinned =
        context_.settings != nullptr ? context_.settings->visibleGenICamSettings : std::vector<std::string>{};
    qmlParamerterList_->replaceParameters(fullParameterList, pinned);
    syncImageRoi();
    syncAutoAlgorithmRegion();
    syncDeviceInfo();
    emit parameterListUpdated();
    if (broadcastType != CQmlCameraParameter::NO_BROADCAST) {
        // Only the pinned, persistable records of the full list go out, in the server's order.
        emit broadcastParameterList(this, selectListedParameters(fullParameterList, pinned), broadcastType);
    }
}

QList<tessel::CAMERA_PARAMETER>
Camera::selectListedParameters(const QList<tessel::CAMERA_PARAMETER>& parameters,
                               const std::vector<std::string>& names) {
    QList<tessel::CAMERA_PARAMETER> selected;
    for (const tessel::CAMERA_PARAMETER& parameter : parameters) {
        const std::string name = parameterName(parameter).toStdString();
        // A linear scan of the names for each record; the record must be named and must pass
        // isPersistableParameter with false.
        if (std::find(names.begin(), names.end(), name) != names.end() &&
            isPersistableParameter(parameter, false)) {
            selected << parameter;
        }
    }
    return selected;
}

void Camera::userBroadcastParameter(vela::CQmlCameraParameter* parameter,
                                    vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType) {
    if (parameter != nullptr) {
        emit broadcastParameter(this, parameter->record(), broadcastType);
    }
}

void Camera::syncImageRoi() {
    const auto height = qmlParamerterList_->findParameter(QStringLiteral("Height"));
    const auto width = qmlParamerterList_->findParameter(QStringLiteral("Width"));
    const auto offsetX = qmlParamerterList_->findParameter(QStringLiteral("OffsetX"));
    // If any of these three is missing, the previous region stays; only OffsetY may be absent.
    if (!height || !width || !offsetX) {
        return;
    }
    const auto offsetY = qmlParamerterList_->findParameter(QStringLiteral("OffsetY"));
    // For example, Height 480 with a maximum of 1024 and no OffsetY gives y = (1024 - 480) / 2 =
    // 272.
    const int h = static_cast<int>(parameterValueAs<uint32_t>(*height));
    // Without a vertical offset the camera centres its lines on the sensor.
    const int y = offsetY ? static_cast<int>(parameterValueAs<uint32_t>(*offsetY))
                          : (static_cast<int>(height->max) - h) / 2;
    info_->setImageRoi(regionFromOffsetAndSize(static_cast<int>(parameterValueAs<uint32_t>(*offsetX)), y,
                                               static_cast<int>(parameterValueAs<uint32_t>(*width)), h));
}

void Camera::syncAutoAlgorithmRegion() {
    const auto sizeY = qmlParamerterList_->findParameter(QStringLiteral("AutoSizeY"));
    const auto sizeX = qmlParamerterList_->findParameter(QStringLiteral("AutoSizeX"));
    const auto offsetX = qmlParamerterList_->findParameter(QStringLiteral("AutoOffsetX"));
    const auto offsetY = qmlParamerterList_->findParameter(QStringLiteral("AutoOffsetY"));
    // Unlike the image region, all four values are required; otherwise the previous region stays.
    if (!sizeY || !sizeX || !offsetX || !offsetY) {
        return;
    }
    info_->setAutoAlgorithmRoi(regionFromOffsetAndSize(static_cast<int>(parameterValueAs<uint32_t>(*offsetX)),
                                                       static_cast<int>(parameterValueAs<uint32_t>(*offsetY)),
                                                       static_cast<int>(parameterValueAs<uint32_t>(*sizeX)),
                                                       static_cast<int>(parameterValueAs<uint32_t>(*sizeY))));
}

void Camera::syncDeviceInfo() {
    // Without a firmware record the stored firmware text is kept, while the model name below is
    // cleared when either part is missing.
    if (const auto firmware = qmlParamerterList_->findParameter(QStringLiteral("DeviceFirmwareVersion"))) {
        info_->setFirmwareVersion(parameterText(*firmware));
    }
    const auto vendor = qmlParamerterList_->findParameter(QStringLiteral("DeviceVendorName"));
    const auto model = qmlParamerterList_->findParameter(QStringLiteral("DeviceModelName"));
    info_->setModelName(vendor && model
                            ? QStringLiteral("%1 %2").arg(parameterText(*vendor), parameterText(*model))
                            : QString());
    if (const auto lutIndex = qmlParamerterList_->findParameter(QStringLiteral("LUTIndex"))) {
        // The depth comes from the largest index the camera allows, not from the current index.
        info_->setLutDepth(static_cast<int>(lutIndex->max));
    }
}

void Camera::applyAutoAlgorithmROI(vela::RegionOfInterestData<int> region, bool showOnDisplay) {
    const auto& [topLeft, bottomRight] = region;
    // A corner with any coordinate unset gives sizes of 0; the offsets still use the coordinates
    // that are set, with 0 for the unset ones.
    const bool complete = topLeft.x && topLeft.y && bottomRight.x && bottomRight.y;
    const int left = topLeft.x.value_or(0);
    const int top = topLeft.y.value_or(0);
    const int right = bottomRight.x.value_or(0);
    const int bottom = bottomRight.y.value_or(0);
    // For example, left 100, right 40, top 20 and bottom 80 give AutoSizeX 60, AutoSizeY 60,
    // AutoOffsetX 40 and AutoOffsetY 20.
    const QList<tessel::CAMERA_PARAMETER> parameters = {
        uint32Parameter("AutoSizeX", complete ? static_cast<uint32_t>(std::abs(right - left)) : 0),
        uint32Parameter("AutoSizeY", complete ? static_cast<uint32_t>(std::abs(bottom - top)) : 0),
        uint32Parameter("AutoOffsetX", static_cast<uint32_t>(std::min(left, right))),
        uint32Parameter("AutoOffsetY", static_cast<uint32_t>(std::min(top, bottom))),
    };
    // The ordering puts the four in front as AutoSizeX, AutoSizeY, AutoOffsetY, AutoOffsetX;
    // unlike setParameter, no name is marked as pending.
    emit setParameterListRequestSend(orderParametersForSending(parameters));
    // The region is shown only on request and only when a live painter exists.
    if (showOnDisplay && thumbnailPainter_ != nullptr) {
        thumbnailPainter_->setShowAutoAlgorithmRegion(true);
    }
}

void Camera::applyLutReplyRecv(bool success) {
    if (!success) {
        sendToLog(LogLevel::Error, "Problem applying lut");
        return;
    }
    tessel::CAMERA_PARAMETER enable;
    // After a successful upload the table is switched on through setParameter, so the enable is
    // tracked as pending like a user's set.
    parameterFromNameTypeValue(QStringLiteral("LUTEnable"), ParamTypeBoolean, true, enable);
    setParameter(enable);
    sendToLog(LogLevel::Info, "Lut applied");
}

void Camera::userSetLineReorder(bool reorder) {
    // Only the stored flag changes; requiresReopenAfterSet reads it when the next Bin reply
    // arrives.
    info_->setReorderLines(reorder);
}

void Camera::setLineReorderReplyRecv(tessel::Error error) {
    // Only a failure is logged; success changes nothing here.
    if (error != tessel::SUCCESS) {
        sendToLog(LogLevel::Error, "Problem setting line reordering");
    }
}

} // namespace vela

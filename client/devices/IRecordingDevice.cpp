/*
 * Creates the two graph locations with the device as their owner, and reads or writes them under
 * fixed keys of a device's JSON object.
 */
#include "devices/IRecordingDevice.h"

#include "devices/PointOfInterest.h"

namespace vela {

IRecordingDevice::IRecordingDevice(QObject* parent)
    : QObject(parent), sysGraphLocation_(new PointOfInterest(this)),
      dataGraphLocation_(new PointOfInterest(this)) {}

void IRecordingDevice::graphLocationsFromJson(const QJsonObject& object) {
    // A missing key hands PointOfInterest::fromJson an empty object.
    sysGraphLocation_->fromJson(object.value(QLatin1String("sysGraphLocation")).toObject());
    dataGraphLocation_->fromJson(object.value(QLatin1String("dataGraphLocation")).toObject());
}

void IRecordingDevice::graphLocationsToJson(QJsonObject& object) const {
    object.insert(QLatin1String("sysGraphLocation"), sysGraphLocation_->toJson());
    object.insert(QLatin1String("dataGraphLocation"), dataGraphLocation_->toJson());
}

} // namespace vela

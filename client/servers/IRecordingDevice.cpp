/*
 * Gives every recording device two child points of interest for its graph locations.
 */
#include "servers/IRecordingDevice.h"

#include "cameras/PointOfInterest.h"

namespace vela {

IRecordingDevice::IRecordingDevice(QObject* parent)
    : QObject(parent), sysGraphLocation_(new PointOfInterest(this)),
      dataGraphLocation_(new PointOfInterest(this)) {}

} // namespace vela

/*
 * Stores an RTMP endpoint's name and URL, parented like any recording device.
 */
#include "servers/RtmpEndpoint.h"

namespace vela {

RtmpEndpoint::RtmpEndpoint(QObject* parent, const QString& name, const QString& url)
    : IRecordingDevice(parent), name_(name), url_(url) {}

} // namespace vela

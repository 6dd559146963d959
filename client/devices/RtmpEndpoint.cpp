/*
 * Keeps an RTMP streaming target's name and URL, and saves and restores them as JSON together with
 * the base class's graph locations. Name changes are also reported as device-name changes.
 */
#include "devices/RtmpEndpoint.h"

namespace vela {

RtmpEndpoint::RtmpEndpoint(QObject* parent, const QString& name, const QString& url)
    : IRecordingDevice(parent), name_(name), url_(url) {
    // Forwards nameChanged because deviceName() returns the same name.
    connect(this, &RtmpEndpoint::nameChanged, this, &IRecordingDevice::deviceNameChanged);
}

RtmpEndpoint* RtmpEndpoint::fromJson(const QJsonObject& object, QObject* parent) {
    auto* endpoint = new RtmpEndpoint(parent, object.value(QLatin1String("name")).toString(),
                                      object.value(QLatin1String("url")).toString());
    // The graph locations are read from the same object that holds name and URL.
    endpoint->graphLocationsFromJson(object);
    return endpoint;
}

QJsonObject RtmpEndpoint::toJson() const {
    QJsonObject object;
    object.insert(QLatin1String("name"), name_);
    object.insert(QLatin1String("url"), url_);
    // Written into the same object, next to name and url.
    graphLocationsToJson(object);
    return object;
}

void RtmpEndpoint::setName(const QString& name) {
    name_ = name;
    emit nameChanged();
}

void RtmpEndpoint::setUrl(const QString& url) {
    url_ = url;
    emit urlChanged();
}

// Entries are converted in order; null pointers are not skipped.
QJsonArray rtmpEndpointsToJson(const std::vector<RtmpEndpoint*>& endpoints) {
    QJsonArray array;
    for (const RtmpEndpoint* endpoint : endpoints) {
        array.append(endpoint->toJson());
    }
    return array;
}

} // namespace vela

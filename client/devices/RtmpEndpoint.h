#pragma once
// An RTMP server that encoded video of a capture server can be streamed to: a recording target with a name
// and a URL, which the capture server's encoder uses when a recording starts (it refuses unusable URLs
// then; nothing is checked here). Lives on the GUI thread; a child of its server.

#include "devices/IRecordingDevice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace vela {

class RtmpEndpoint : public IRecordingDevice {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)

public:
    // What a new endpoint streams to: an RTMP server on the capture server's own machine.
    static constexpr const char* kDefaultUrl = "rtmp://127.0.0.1:1935/live/stream";

    RtmpEndpoint(QObject* parent, const QString& name, const QString& url);
    // An endpoint from one element of a server's "rtmpEndpoints" array; missing keys read as empty texts.
    static RtmpEndpoint* fromJson(const QJsonObject& object, QObject* parent);
    QJsonObject toJson() const;

    Type getRecordingDeviceType() const override { return IRecordingDevice::RtmpEndpoint; }
    QString deviceName() const override { return name_; }
    QString name() const { return name_; }
    QString url() const { return url_; }
    // Each stores and announces the text, also when it is unchanged.
    void setName(const QString& name);
    void setUrl(const QString& url);

signals:
    void nameChanged();
    void urlChanged();

private:
    QString name_;
    QString url_;
};

// One object per endpoint, in list order.
QJsonArray rtmpEndpointsToJson(const std::vector<RtmpEndpoint*>& endpoints);

} // namespace vela

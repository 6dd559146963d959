#pragma once
// An RTMP server that encoded video of a capture server can be streamed to: a recording target with a name
// and a URL. Lives on the GUI thread; a child of its server.

#include "servers/IRecordingDevice.h"

#include <QString>

namespace vela {

class RtmpEndpoint : public IRecordingDevice {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)

public:
    RtmpEndpoint(QObject* parent, const QString& name, const QString& url);

    Type getRecordingDeviceType() const override { return IRecordingDevice::RtmpEndpoint; }
    QString deviceName() const override { return name_; }
    QString name() const { return name_; }
    QString url() const { return url_; }

private:
    QString name_;
    QString url_;
};

} // namespace vela

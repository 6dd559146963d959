#pragma once
// What the client knows about one capture server apart from its run state: how to reach it, the start
// settings it applies when it starts or configures the server, and the host facts the server reports about
// its machine after connecting. The server session owns it (as a Qt child) and QML reads it as a server's
// `info`. Lives on the GUI thread.

#include "devices/PointOfInterest.h"

#include "tessel/SystemRecords.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <cstdint>

namespace vela {

class ServerInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString ip READ ip NOTIFY ipChanged)
    Q_PROPERTY(int port READ port NOTIFY portChanged)
    Q_PROPERTY(bool isLocal READ isLocal NOTIFY ipChanged)
    Q_PROPERTY(QString username READ username NOTIFY usernameChanged)
    // Whether an SSH password is held; the password itself is never handed to a view.
    Q_PROPERTY(bool hasPassword READ hasPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool autoConfigureCpus READ autoConfigureCpus NOTIFY autoConfigureCpusChanged)
    Q_PROPERTY(bool isUnix READ isUnix NOTIFY hostInfoChanged)
    Q_PROPERTY(int cpuCoreCount READ cpuCoreCount NOTIFY hostInfoChanged)
    Q_PROPERTY(int numNumaNodes READ numNumaNodes NOTIFY hostInfoChanged)
    Q_PROPERTY(bool cudaDetected READ cudaDetected NOTIFY hostInfoChanged)
    Q_PROPERTY(bool isDirectIO READ isDirectIO NOTIFY directIOChanged)
    // Follows the host kind, which the first host facts (or the SSH probe) settle.
    Q_PROPERTY(QString rootDir READ rootDir NOTIFY hostInfoChanged)
    Q_PROPERTY(QString serverAlias READ serverAlias NOTIFY serverAliasChanged)
    Q_PROPERTY(int initialStreamSetting READ initialStreamSetting WRITE setInitialStreamSetting NOTIFY
                   cameraInitialStreamSettingChanged)
    Q_PROPERTY(int mellanoxRingbuffFactor READ mellanoxRingbuffFactor WRITE setMellanoxRingbuffFactor NOTIFY
                   mellanoxRingbuffFactorChanged)
    Q_PROPERTY(int frameOffset READ frameOffset WRITE setFrameOffset NOTIFY frameOffsetChanged)
    Q_PROPERTY(
        int ptpSyncThreshUs READ ptpSyncThreshUs WRITE setPtpSyncThreshUs NOTIFY ptpSyncThreshUsChanged)
    Q_PROPERTY(bool cpuPerformanceScaling READ cpuPerformanceScaling WRITE setCpuPerformanceScaling NOTIFY
                   cpuPerformanceScalingChanged)
    Q_PROPERTY(bool autoMount READ autoMount WRITE setAutoMount NOTIFY autoMountChanged)
    Q_PROPERTY(vela::PointOfInterest* sysGraphLocation READ sysGraphLocation CONSTANT)

public:
    static constexpr int kDefaultPort = 6666;
    // The cameras' stream settings: 0 stream with thumbnails, 1 stream without, 2 no stream.
    static constexpr int kStreamWithThumbnail = 0;
    static constexpr int kNoStream = 2;
    static constexpr int kDefaultRingbuffFactor = 18;
    static constexpr int kMaxFrameOffset = 100;
    static constexpr int kDefaultPtpSyncThreshUs = 50;

    explicit ServerInfo(QObject* parent = nullptr);

    QString ip() const { return address_.toString(); }
    QHostAddress hostAddress() const { return address_; }
    int port() const { return port_; }
    // Only 127.0.0.1 itself: the machine's other addresses reach it over the network like a remote host.
    bool isLocal() const;
    QString username() const { return username_; }
    // For the SSH login and sudo only; kept in memory, never written to a file (ServerSecret).
    QString password() const { return password_; }
    bool hasPassword() const { return !password_.isEmpty(); }
    QString serverAlias() const { return serverAlias_; }
    bool isDirectIO() const { return directIO_; }
    bool autoConfigureCpus() const { return autoConfigureCpus_; }
    int initialStreamSetting() const { return initialStreamSetting_; }
    int mellanoxRingbuffFactor() const { return mellanoxRingbuffFactor_; }
    int frameOffset() const { return frameOffset_; }
    int ptpSyncThreshUs() const { return ptpSyncThreshUs_; }
    bool cpuPerformanceScaling() const { return cpuPerformanceScaling_; }
    bool autoMount() const { return autoMount_; }
    // The server's place in the system graph; unset until the operator or the system file places it.
    PointOfInterest* sysGraphLocation() const { return sysGraphLocation_; }

    // Host facts; zero or empty until the first host-information reply.
    const tessel::ServerHostInfo& hostInfo() const { return hostInfo_; }
    bool isUnix() const { return hostInfo_.isUnix; }
    int cpuCoreCount() const { return hostInfo_.coreCount; }
    int numNumaNodes() const { return static_cast<int>(hostInfo_.numaNodes.size()); }
    bool cudaDetected() const { return hostInfo_.cudaDetected; }
    QString homeDirectory() const;
    // "/" for a Unix host, else "C:\".
    QString rootDir() const;

    // The node's core ids as runs: three or more consecutive ids as "first-last", shorter runs id by id,
    // all joined by ", " ("0, 1, 4-6, 9"). Empty for an index outside the nodes and for a node without ids.
    Q_INVOKABLE QString numaCoreMappingStr(int numaIdx) const;

    // Each stores the value and emits its notify signal only when the value changed.
    void setIp(const QHostAddress& address);
    void setIp(const QString& address); // a text that does not parse gives the null address
    void setPort(int port);
    void setUsername(const QString& username);
    void setPassword(const QString& password);
    void setServerAlias(const QString& alias);
    void setDirectIO(bool directIO);
    void setAutoConfigureCpus(bool autoConfigureCpus);
    // A value that is no stream setting is ignored.
    void setInitialStreamSetting(int setting);
    void setPtpSyncThreshUs(int microseconds);
    void setCpuPerformanceScaling(bool enabled);
    void setAutoMount(bool enabled);
    // Taken as an unsigned 16-bit number; above 100 it becomes 0. Emits on any new value, even when the
    // result equals the held one.
    void setFrameOffset(int offset);
    // 0 or less is ignored; any positive value emits, also an unchanged one.
    void setMellanoxRingbuffFactor(int factor);
    // The host kind learnt before the first host facts (over SSH); emits hostInfoChanged on change.
    void setIsUnix(bool isUnix);
    // Copies the whole record and always emits hostInfoChanged.
    void setHostInfo(const tessel::ServerHostInfo& hostInfo);

signals:
    void ipChanged();
    void portChanged();
    void usernameChanged();
    void passwordChanged();
    void autoConfigureCpusChanged();
    void hostInfoChanged();
    void directIOChanged();
    void serverAliasChanged();
    void cameraInitialStreamSettingChanged();
    void mellanoxRingbuffFactorChanged();
    void frameOffsetChanged();
    void ptpSyncThreshUsChanged();
    void cpuPerformanceScalingChanged();
    void autoMountChanged();

private:
    QHostAddress address_;
    int32_t port_ = kDefaultPort;
    QString username_;
    QString password_;
    QString serverAlias_;
    bool directIO_ = true;
    bool autoConfigureCpus_ = true;
    tessel::ServerHostInfo hostInfo_{};
    int32_t initialStreamSetting_ = kNoStream;
    int32_t mellanoxRingbuffFactor_ = kDefaultRingbuffFactor;
    uint16_t frameOffset_ = 0;
    int32_t ptpSyncThreshUs_ = kDefaultPtpSyncThreshUs;
    bool cpuPerformanceScaling_ = true;
    bool autoMount_ = true;
    PointOfInterest* sysGraphLocation_; // child
};

} // namespace vela

#pragma once
// One network adapter of a capture server that the operator added to the system, usually one with cameras
// behind it. It keeps two IPv4 entries: the current one as the server last reported it, and the saved one,
// the address the adapter should have (stored in systemInfo.json). It flags a suspect configuration, offers
// the operator's fixes (each one NIC configuration request through the server), and gives its cameras
// their addresses. Lives on the GUI thread; a child of its server.

#include "devices/PointOfInterest.h"
#include "log/LogLevel.h"
#include "log/QtFormat.h"
#include "settings/ApplicationContext.h"

#include "platform/graph/ObjectList.h"
#include "tessel/SystemRecords.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAddressEntry>
#include <QObject>
#include <QString>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vela {

class Camera;
class Nic;
class Server;

// One adapter's part of a NIC configuration request. The texts are written zero-filled, cut to 15
// characters and terminated.
struct NicConfigChange {
    NicConfigChange() = default;
    NicConfigChange(Nic* adapter, const QString& address, const QString& mask, int32_t mtuBytes);

    Nic* nic = nullptr;
    char ip[16] = {};
    char netmask[16] = {};
    int32_t mtu = 0;
};

class Nic : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString ip READ ip NOTIFY currentAddressChanged)
    Q_PROPERTY(QString savedIp READ savedIp NOTIFY savedAddressChanged)
    Q_PROPERTY(QString macAddress READ macAddress CONSTANT)
    Q_PROPERTY(QString subnetMask READ subnetMask NOTIFY currentAddressChanged)
    Q_PROPERTY(QString savedSubnetMask READ savedSubnetMask NOTIFY savedAddressChanged)
    Q_PROPERTY(vela::Nic::NicState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool isDiscovered READ isDiscovered NOTIFY stateChanged)
    Q_PROPERTY(QAbstractItemModel* cameras READ camerasModel CONSTANT)
    Q_PROPERTY(bool hasMtuWarning READ hasMtuWarning NOTIFY statusChanged)
    Q_PROPERTY(bool hasIpWarning READ hasIpWarning NOTIFY statusChanged)
    Q_PROPERTY(uint mtu READ mtu NOTIFY mtuChanged)
    Q_PROPERTY(bool isZytNic READ isZytNic NOTIFY isZytNicChanged)
    Q_PROPERTY(int numaNode READ numaNode NOTIFY numaNodeChanged)
    Q_PROPERTY(int temp READ temp NOTIFY tempChanged)
    Q_PROPERTY(int bandwidthKbps READ bandwidthKbps NOTIFY bandwidthKbpsChanged)
    Q_PROPERTY(bool isValidCurrentAddress READ isValidCurrentAddress NOTIFY currentAddressChanged)
    Q_PROPERTY(
        bool currentVsSavedAddressConflict READ currentVsSavedAddressConflict NOTIFY reCheckAddressConflict)
    Q_PROPERTY(vela::PointOfInterest* sysGraphLocation READ sysGraphLocation CONSTANT)

public:
    enum NicState {
        NicStateNotFound = 0,
        NicStateUnkown = 1,
        NicStateConfiguring = 2,
        NicStateDown = 3,
        NicStateUp = 4,
    };
    Q_ENUM(NicState)

    // The jumbo-frame MTU the fixes apply; anything from 1 below it warns.
    static constexpr uint32_t kDefaultMtu = 9000;

    // `server` becomes the parent.
    Nic(const ApplicationContext& context, const QString& macAddress, Server* server);

    QString name() const { return name_; }
    QString ip() const;
    QString subnetMask() const;
    QString savedIp() const;
    QString savedSubnetMask() const;
    QString macAddress() const { return macAddress_; }
    NicState state() const { return state_; }
    bool isDiscovered() const { return state_ == NicStateDown || state_ == NicStateUp; }
    QAbstractItemModel* camerasModel();
    bool hasMtuWarning() const;
    bool hasIpWarning() const { return isDiscovered() && currentVsSavedAddressConflict(); }
    uint mtu() const { return mtu_; }
    bool isZytNic() const { return isZytNic_; }
    int numaNode() const { return numaNode_; }
    int temp() const { return temp_; }
    int bandwidthKbps() const { return bandwidthKbps_; }
    bool isValidCurrentAddress() const;
    // Both entries valid and differing in address or netmask.
    bool currentVsSavedAddressConflict() const;

    const QNetworkAddressEntry& current() const { return current_; }
    const QNetworkAddressEntry& saved() const { return saved_; }
    Server* server() const { return server_; }
    PointOfInterest* sysGraphLocation() const { return sysGraphLocation_; }

    Q_INVOKABLE void userAutoConfigureCameras();
    Q_INVOKABLE void userSetSavedToCurrent();
    Q_INVOKABLE void userRestoreSavedSettings();
    Q_INVOKABLE void userApplyDefaultMtu();
    Q_INVOKABLE void userChangeNicConfiguration(QString newIp, QString newSubnet, uint newMtu);

    // The new adapter is a child of `server`.
    static Nic* fromJson(const ApplicationContext& context, const QJsonObject& object, Server* server);
    QJsonObject toJson() const;
    static QJsonArray listToJson(const std::vector<Nic*>& nics);

    // Each field of the server's record, each change with its own signal.
    void updateFromNicInfo(const tessel::NicInfo& info);
    void markNotFound() { setState(NicStateNotFound); }
    void setStateUnknown() { setState(NicStateUnkown); }
    void setConfiguring() { setState(NicStateConfiguring); }
    void setSavedAddress(const QNetworkAddressEntry& entry);
    // Emits bandwidthKbpsChanged every time: the views redraw at each status reply.
    void setBandwidthKbps(int kbps);

    // The attached cameras, in insertion order; each must belong to this adapter's server.
    const platform::graph::ObjectList<Camera>& cameras() const { return cameras_; }
    void addCamera(Camera* camera);
    void removeCamera(Camera* camera);
    // The model is empty before the first cameraRemoved is emitted.
    void removeAllCameras();
    void closeAllCameras();
    bool containsCamera(const Camera* camera) const;

    // Saved addresses for the attached cameras, counting up from the entry's network + 1 with the entry's
    // netmask, skipping the adapter's own address and every address the server refuses for a camera.
    void autoAssignCameraAddresses(const QNetworkAddressEntry& entry);
    // The attached cameras ready to open, each given its target address; empty while the adapter is not up
    // with a valid address that agrees with the saved one.
    std::vector<Camera*> camerasToConfigure();

signals:
    void nameChanged();
    void currentAddressChanged();
    void savedAddressChanged();
    void mtuChanged();
    void stateChanged();
    void isZytNicChanged();
    void numaNodeChanged();
    void tempChanged();
    void reCheckAddressConflict();
    void statusChanged();
    void cameraAdded(vela::Camera* cam);
    void cameraRemoved(vela::Camera* cam);
    void bandwidthKbpsChanged();

private:
    void setState(NicState state);
    void setName(const QString& name);
    // One configuration request for this adapter through the server, without camera configuration.
    void requestConfiguration(const QString& ip, const QString& netmask, uint32_t mtu);
    // The line "[server:{address}] [interface:{name}] {message}" in the application log.
    template <typename... Args> void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
        writeLog(level, fmt::format(format, std::forward<Args>(args)...));
    }
    void writeLog(LogLevel level, const std::string& message);

    ApplicationContext context_;
    Server* server_;
    QString name_;
    QString macAddress_;
    QNetworkAddressEntry current_;
    QNetworkAddressEntry saved_;
    platform::graph::ObjectList<Camera> cameras_;
    uint32_t mtu_ = 0;
    NicState state_ = NicStateNotFound;
    bool isZytNic_ = false;
    int32_t numaNode_ = -1;
    int32_t temp_ = -1;
    int32_t bandwidthKbps_ = 0;
    PointOfInterest* sysGraphLocation_; // child
};

} // namespace vela

Q_DECLARE_METATYPE(vela::Nic*)

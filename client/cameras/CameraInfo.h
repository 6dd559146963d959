#pragma once
// What identifies one camera and how the client reaches and places it: the serial id and its 8-digit text,
// the operator's display name, three address entries (discovered: what the camera has now; saved: what the
// operator fixed, kept in systemInfo.json; target: what the camera is to have when it opens), the CPUs the
// capture server runs the camera's threads on, facts the camera reports about itself, the per-camera
// options stored with it, and four position objects. It holds data only and sends nothing.
//
// The camera creates one as its Qt child and shows it to QML as `info`. Lives on the GUI thread.

#include "cameras/Lut.h"
#include "devices/PointOfInterest.h"
#include "devices/RegionOfInterest.h"

#include "tessel/CameraRecords.h"
#include "tessel/Protocol.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

namespace vela {

class CameraInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString serialNumber READ serialNumber CONSTANT)
    Q_PROPERTY(bool isDiscovered READ isDiscovered NOTIFY discoveredAddressChanged)
    Q_PROPERTY(bool hasSavedIp READ hasSavedIp NOTIFY savedAddressChanged)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString screenName READ screenName NOTIFY displayNameChanged)
    Q_PROPERTY(QString ip READ ip NOTIFY discoveredAddressChanged)
    Q_PROPERTY(QString subnetMask READ subnetMask NOTIFY discoveredAddressChanged)
    Q_PROPERTY(QString savedIp READ savedIp NOTIFY savedAddressChanged)
    Q_PROPERTY(QString savedSubnetMask READ savedSubnetMask NOTIFY savedAddressChanged)
    Q_PROPERTY(QString macAddress READ macAddress NOTIFY macAddressChanged)
    Q_PROPERTY(int streamCpu READ streamCpu WRITE setStreamCpu NOTIFY streamCpuChanged)
    Q_PROPERTY(int thumbnailCpu READ thumbnailCpu WRITE setThumbnailCpu NOTIFY thumbnailCpuChanged)
    Q_PROPERTY(int saveCpu READ saveCpu WRITE setSaveCpu NOTIFY saveCpuChanged)
    Q_PROPERTY(QString currentFirmwareVersion READ currentFirmwareVersion NOTIFY firmwareVersionChanged)
    Q_PROPERTY(QString modelName READ modelName NOTIFY modelNameChanged)
    Q_PROPERTY(vela::Lut::LutDepth lutDepth READ lutDepth NOTIFY lutDepthChanged)
    Q_PROPERTY(bool loadSettingsOnStart READ loadSettingsOnStart NOTIFY loadSettingsFromFileOnStartChanged)
    Q_PROPERTY(vela::RegionOfInterest* imageRoi READ imageRoi CONSTANT)
    Q_PROPERTY(vela::PointOfInterest* sysGraphLocation READ sysGraphLocation CONSTANT)
    Q_PROPERTY(vela::PointOfInterest* dataGraphLocation READ dataGraphLocation CONSTANT)

public:
    // An IPv4 address with its netmask; both null until known.
    struct AddressEntry {
        QHostAddress ip;
        QHostAddress netmask;
    };

    explicit CameraInfo(tessel::serial_id_t serialId, QObject* parent = nullptr);

    tessel::serial_id_t serialId() const { return serialId_; }
    // The serial id as eight decimal digits, zero-filled; longer numbers are not cut.
    QString serialNumber() const;

    QString displayName() const { return displayName_; }
    void setDisplayName(const QString& name);
    // The display name, or the serial number while it is empty.
    QString screenName() const;

    // Valid: the address is a non-zero IPv4 address and the netmask a non-zero contiguous mask.
    bool isDiscovered() const;
    QString ip() const { return discovered_.ip.toString(); }
    QString subnetMask() const { return discovered_.netmask.toString(); }
    QHostAddress discoveredAddress() const { return discovered_.ip; }
    // Replaces both and signals once when either differs.
    void setDiscoveredAddress(const QHostAddress& ip, const QHostAddress& netmask);
    // From the address and netmask texts of a discovery record; a text that does not parse gives a null
    // address.
    void updateDiscoveredAddress(const tessel::CameraDiscoveryInfo& record);
    void clearDiscoveredAddress();

    bool hasSavedIp() const;
    QString savedIp() const { return saved_.ip.toString(); }
    QString savedSubnetMask() const { return saved_.netmask.toString(); }
    void setSavedIp(const QHostAddress& ip);
    void setSavedSubnetMask(const QHostAddress& netmask);
    // Address, then netmask: savedAddressChanged once for each part that was set.
    void clearSavedAddress();

    QHostAddress targetAddress() const { return target_.ip; }
    QHostAddress targetSubnetMask() const { return target_.netmask; }
    void setTargetIp(const QHostAddress& ip);
    void setTargetSubnetMask(const QHostAddress& netmask);
    // Address, then netmask, each signalling when it differs.
    void setTargetAddress(const AddressEntry& entry);
    void setTargetToDiscovered() { setTargetAddress(discovered_); }
    void setTargetToSaved() { setTargetAddress(saved_); }
    // The target differs from the discovered address in the address or, the addresses being equal, in the
    // netmask: the camera must then be given the target before it opens.
    bool targetDiffersFromDiscovered() const;
    // Whether the address is this camera's saved, discovered or target address (netmasks not compared).
    bool hasAddress(const QHostAddress& address) const;

    QString macAddress() const { return macAddress_; }
    void setMacAddress(const QString& mac);

    // The CPUs take effect only when the camera opens again: each change also emits reopenRequired.
    int streamCpu() const { return streamCpu_; }
    int thumbnailCpu() const { return thumbnailCpu_; }
    int saveCpu() const { return saveCpu_; }
    void setStreamCpu(int cpu);
    void setThumbnailCpu(int cpu);
    void setSaveCpu(int cpu);
    void setCpuAssignment(int streamCpu, int thumbnailCpu, int saveCpu);

    QString currentFirmwareVersion() const { return firmwareVersion_; }
    void setFirmwareVersion(const QString& version);
    QString modelName() const { return modelName_; }
    void setModelName(const QString& name);
    Lut::LutDepth lutDepth() const { return lutDepth_; }
    // From the largest table index the camera reports: 1023 is a 10-bit table, anything else 12-bit.
    void setLutDepth(int largestLutIndex);

    // The camera's capability; its change is announced by the camera model.
    bool supportsLineReorder() const { return supportsLineReorder_; }
    void setSupportsLineReorder(bool supported) { supportsLineReorder_ = supported; }
    // The operator's choice. Always signals (and so asks for a reopen), also with the current value.
    bool reorderLines() const { return reorderLines_; }
    void setReorderLines(bool reorder);

    bool loadSettingsOnStart() const { return loadSettingsOnStart_; }
    void setLoadSettingsOnStart(bool load);

    // Read from systemInfo.json and resolved to objects by the server model; not interpreted here.
    QString storageDeviceName() const { return storageDeviceName_; }
    void setStorageDeviceName(const QString& name) { storageDeviceName_ = name; }
    QStringList cudaTaskIds() const { return cudaTaskIds_; }
    void setCudaTaskIds(const QStringList& ids) { cudaTaskIds_ = ids; }

    // The position objects are children of this object.
    RegionOfInterest* imageRoi() const { return imageRoi_; }
    void setImageRoi(const RegionOfInterestData<int>& region) { imageRoi_->setFromData(region); }
    RegionOfInterest* autoAlgorithmRoi() const { return autoAlgorithmRoi_; }
    void setAutoAlgorithmRoi(const RegionOfInterestData<int>& region) {
        autoAlgorithmRoi_->setFromData(region);
    }
    PointOfInterest* sysGraphLocation() const { return sysGraphLocation_; }
    PointOfInterest* dataGraphLocation() const { return dataGraphLocation_; }

signals:
    void discoveredAddressChanged();
    void targetAddressChanged();
    void savedAddressChanged();
    void streamCpuChanged();
    void thumbnailCpuChanged();
    void saveCpuChanged();
    void displayNameChanged();
    void firmwareVersionChanged();
    void modelNameChanged();
    void lutDepthChanged();
    void reorderLinesChanged();
    void imageROIChanged();
    void loadSettingsFromFileOnStartChanged();
    void reopenRequired();
    void macAddressChanged();

private:
    // Stores `value` in `member` and emits `notify` when it differs.
    template <typename T> void assign(T& member, const T& value, void (CameraInfo::*notify)());

    const tessel::serial_id_t serialId_;
    QString displayName_;
    AddressEntry discovered_;
    AddressEntry saved_;
    AddressEntry target_;
    QString macAddress_;
    int streamCpu_ = 0;
    int thumbnailCpu_ = 0;
    int saveCpu_ = 0;
    QString firmwareVersion_;
    QString modelName_;
    Lut::LutDepth lutDepth_ = Lut::Depth10;
    bool supportsLineReorder_ = false;
    bool reorderLines_ = true;
    bool loadSettingsOnStart_ = false;
    QString storageDeviceName_;
    QStringList cudaTaskIds_;
    RegionOfInterest* imageRoi_;         // child
    RegionOfInterest* autoAlgorithmRoi_; // child
    PointOfInterest* sysGraphLocation_;  // child
    PointOfInterest* dataGraphLocation_; // child
};

} // namespace vela

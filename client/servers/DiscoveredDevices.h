#pragma once
// What one capture server's discovery replies reported that is not part of the system yet: cameras, network
// adapters, storage devices and GPUs. The server session replaces the lists from each reply (with only the
// records that match no device of the system) and removes an entry when the operator adds it to the system.
// QML reads it as a server's `discoveredDevices`. Lives on the GUI thread.

#include "servers/DiscoveredDeviceTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <vector>

namespace vela {

class DiscoveredDevices : public QObject {
    Q_OBJECT
    // Lists of the value types, each read a copy.
    Q_PROPERTY(QVariantList cameras READ camerasForQml NOTIFY camerasChanged)
    Q_PROPERTY(QVariantList nics READ nicsForQml NOTIFY nicsChanged)
    Q_PROPERTY(QVariantList storage READ storageForQml NOTIFY storageChanged)
    Q_PROPERTY(QVariantList cudaDevices READ cudaDevicesForQml NOTIFY cudaDevicesChanged)

public:
    explicit DiscoveredDevices(QObject* parent = nullptr);

    QList<DiscoveredCamera> cameras() const { return cameras_; }
    QList<DiscoveredNic> nics() const { return nics_; }
    QList<DiscoveredStorage> storage() const { return storage_; }
    QList<DiscoveredCudaDevice> cudaDevices() const { return cudaDevices_; }

    // Cameras and adapters are kept in numeric address order, GPUs by index; each of these emits even when
    // the list is the same as before.
    void setCameras(const std::vector<tessel::CameraDiscoveryInfo>& records);
    void setNics(const std::vector<tessel::NicInfo>& records);
    void setCudaDevices(const std::vector<GpuDeviceInfo>& records);
    // Kept in device-path order; replaced, with storageChanged, only when an entry differs from the held
    // one, so a poll that finds the same devices does not redraw the views.
    void setStorage(std::vector<DiscoveredStorage> devices);

    // Each removes the first matching entry and emits; no match changes nothing and emits nothing.
    void removeCamera(tessel::serial_id_t serial);
    void removeNic(const QString& mac);
    void removeStorage(const QString& device);
    // By DiscoveredCudaDevice::uuidText.
    void removeCudaDevice(const QString& uuidText);

signals:
    void camerasChanged();
    void nicsChanged();
    void storageChanged();
    void cudaDevicesChanged();

private:
    QVariantList camerasForQml() const;
    QVariantList nicsForQml() const;
    QVariantList storageForQml() const;
    QVariantList cudaDevicesForQml() const;

    QList<DiscoveredCamera> cameras_;
    QList<DiscoveredNic> nics_;
    QList<DiscoveredStorage> storage_;
    QList<DiscoveredCudaDevice> cudaDevices_;
};

} // namespace vela

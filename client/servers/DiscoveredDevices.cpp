/*
 * Keeps four per-server lists of discovered entries. The setters rebuild a list from the records
 * (or, for storage, from ready entries), sort it and notify. The removers drop one entry by its
 * key, and the ForQml readers wrap copies in QVariants. Helpers in the anonymous namespace share
 * the sorting, conversion and removal steps.
 */
#include "servers/DiscoveredDevices.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace vela {

namespace {

// The first four dot-separated parts as numbers (missing or unreadable parts count 0), so 10.0.0.5 sorts
// before 192.168.1.3 and that before 192.168.1.20.
std::array<int, 4> addressKey(const QString& address) {
    // Zero-initialised, so "10.0" keys as {10,0,0,0}. Parts beyond the fourth are ignored, so
    // "1.2.3.4.5" keys as {1,2,3,4}.
    std::array<int, 4> key{};
    const QStringList parts = address.split(QLatin1Char('.'));
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        key[static_cast<std::size_t>(i)] = parts[i].toInt();
    }
    return key;
}

template <typename Entry> void sortByAddress(QList<Entry>& entries) {
    // The sort is stable, so entries with equal keys keep their reply order. Entries with an empty
    // address key as all zeros and come first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return addressKey(a.ip()) < addressKey(b.ip()); });
}

template <typename Entry, typename Record> QList<Entry> entriesOf(const std::vector<Record>& records) {
    QList<Entry> entries;
    entries.reserve(static_cast<int>(records.size()));
    for (const auto& record : records) {
        entries.append(Entry(record));
    }
    return entries;
}

template <typename Entry> QVariantList variants(const QList<Entry>& entries) {
    QVariantList list;
    list.reserve(entries.size());
    for (const auto& entry : entries) {
        list.append(QVariant::fromValue(entry));
    }
    return list;
}

template <typename Entry, typename Matches> bool removeFirst(QList<Entry>& entries, Matches matches) {
    // Only the first match is erased; any later duplicates stay in the list.
    const auto it = std::find_if(entries.begin(), entries.end(), matches);
    if (it == entries.end()) {
        return false;
    }
    entries.erase(it);
    return true;
}

} // namespace

DiscoveredDevices::DiscoveredDevices(QObject* parent) : QObject(parent) {}

void DiscoveredDevices::setCameras(const std::vector<tessel::CameraDiscoveryInfo>& records) {
    cameras_ = entriesOf<DiscoveredCamera>(records);
    sortByAddress(cameras_);
    emit camerasChanged();
}

void DiscoveredDevices::setNics(const std::vector<tessel::NicInfo>& records) {
    nics_ = entriesOf<DiscoveredNic>(records);
    sortByAddress(nics_);
    emit nicsChanged();
}

void DiscoveredDevices::setCudaDevices(const std::vector<GpuDeviceInfo>& records) {
    cudaDevices_ = entriesOf<DiscoveredCudaDevice>(records);
    // GPUs sort by index, and equal indices keep their reply order.
    std::stable_sort(cudaDevices_.begin(), cudaDevices_.end(),
                     [](const auto& a, const auto& b) { return a.id() < b.id(); });
    emit cudaDevicesChanged();
}

void DiscoveredDevices::setStorage(std::vector<DiscoveredStorage> devices) {
    // Sorting before comparing makes the check independent of reply order, because storage_ was
    // stored sorted the same way.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const auto& a, const auto& b) { return a.device() < b.device(); });
    // Sizes are checked first because this std::equal reads as many held entries as there are new
    // ones.
    const bool same =
        static_cast<int>(devices.size()) == storage_.size() &&
        std::equal(devices.begin(), devices.end(), storage_.begin(),
                   [](const DiscoveredStorage& a, const DiscoveredStorage& b) { return a.sameAs(b); });
    if (same) {
        return;
    }
    storage_ = QList<DiscoveredStorage>(devices.begin(), devices.end());
    emit storageChanged();
}

void DiscoveredDevices::removeCamera(tessel::serial_id_t serial) {
    // Entries match by serial id alone.
    if (removeFirst(cameras_, [serial](const auto& camera) { return camera.serial() == serial; })) {
        emit camerasChanged();
    }
}

void DiscoveredDevices::removeNic(const QString& mac) {
    if (removeFirst(nics_, [&mac](const auto& nic) { return nic.mac() == mac; })) {
        emit nicsChanged();
    }
}

void DiscoveredDevices::removeStorage(const QString& device) {
    if (removeFirst(storage_, [&device](const auto& storage) { return storage.device() == device; })) {
        emit storageChanged();
    }
}

void DiscoveredDevices::removeCudaDevice(const QString& uuidText) {
    // Matches by the hex text, which is distinct for each distinct UUID.
    if (removeFirst(cudaDevices_, [&uuidText](const auto& gpu) { return gpu.uuidText() == uuidText; })) {
        emit cudaDevicesChanged();
    }
}

QVariantList DiscoveredDevices::camerasForQml() const {
    return variants(cameras_);
}

QVariantList DiscoveredDevices::nicsForQml() const {
    return variants(nics_);
}

QVariantList DiscoveredDevices::storageForQml() const {
    return variants(storage_);
}

QVariantList DiscoveredDevices::cudaDevicesForQml() const {
    return variants(cudaDevices_);
}

} // namespace vela

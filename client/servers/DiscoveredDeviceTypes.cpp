/*
 * Decodes the fixed-size fields of the copied discovery records into Qt strings and byte arrays
 * each time a getter is called; nothing is cached.
 */
#include "servers/DiscoveredDeviceTypes.h"

#include "tessel/GeneralUtility.h"
#include "tessel/TextField.h"

#include <cstddef>

namespace vela {

namespace {

// Fixed fields up to their terminating zero, never past their end.
template <std::size_t N> QString text(const char (&field)[N]) {
    return QString::fromStdString(tessel::readText(field));
}

} // namespace

QString DiscoveredCamera::serialNumber() const {
    return QString::fromStdString(GeneralUtility::SerialToString(record_.camera.serial));
}

QString DiscoveredCamera::modelName() const {
    return text(record_.modelName);
}

QString DiscoveredCamera::ip() const {
    return text(record_.camera.ip);
}

QString DiscoveredNic::name() const {
    return text(record_.name);
}

QString DiscoveredNic::ip() const {
    return text(record_.ip);
}

QString DiscoveredNic::netmask() const {
    return text(record_.netmask);
}

QString DiscoveredNic::mac() const {
    return text(record_.mac);
}

QString DiscoveredStorage::device() const {
    return text(record_.mount.device);
}

QString DiscoveredStorage::fsType() const {
    return text(record_.mount.fsType);
}

QString DiscoveredStorage::mountPoint() const {
    return text(record_.mount.mountPoint);
}

bool DiscoveredStorage::sameAs(const DiscoveredStorage& other) const {
    // Compares decoded text, not raw records, so bytes after a field's terminating zero never make
    // two entries differ. isFormatting is compared as well, so a change in formatting state alone
    // counts as a difference.
    return device() == other.device() && fsType() == other.fsType() && mountPoint() == other.mountPoint() &&
           isFormatted() == other.isFormatted() && isFormatting() == other.isFormatting();
}

QString DiscoveredCudaDevice::name() const {
    return text(record_.name);
}

QByteArray DiscoveredCudaDevice::uuid() const {
    // Copies the whole array, zero bytes included, because sizeof spans the entire field.
    return QByteArray(reinterpret_cast<const char*>(record_.uuid), sizeof(record_.uuid));
}

QString DiscoveredCudaDevice::uuidText() const {
    // toHex gives two lower-case hex digits per byte, all ASCII, so reading them as Latin-1 is
    // exact.
    return QString::fromLatin1(uuid().toHex());
}

} // namespace vela

/*
 * Holds a camera's identity, its three address entries, CPU assignment and reported facts. Almost
 * every setter goes through one helper that stores a value and signals only when it differs;
 * setReorderLines signals every time. The constructor wires the three CPU signals and the
 * line-reorder signal to reopenRequired, so one listener learns of every change that needs the
 * camera reopened. The discovered and saved entries are judged valid by the same check.
 */
#include "cameras/CameraInfo.h"

#include "devices/Ipv4Subnets.h"

#include "tessel/TextField.h"

#include <QNetworkAddressEntry>

namespace vela {

namespace {

// Shared by isDiscovered and hasSavedIp, so both entries are judged alike.
bool isValidEntry(const CameraInfo::AddressEntry& entry) {
    // QNetworkAddressEntry drops a netmask that is not contiguous, and the check then refuses the null mask.
    QNetworkAddressEntry networkEntry;
    networkEntry.setIp(entry.ip);
    networkEntry.setNetmask(entry.netmask);
    return hasValidNetmask(networkEntry);
}

QHostAddress parsedAddress(const std::string& text) {
    // QHostAddress gives a null address for text it cannot parse.
    return QHostAddress(QString::fromStdString(text));
}

} // namespace

// The four position objects take this object as parent and are deleted with it.
CameraInfo::CameraInfo(tessel::serial_id_t serialId, QObject* parent)
    : QObject(parent), serialId_(serialId), imageRoi_(new RegionOfInterest(this)),
      autoAlgorithmRoi_(new RegionOfInterest(this)), sysGraphLocation_(new PointOfInterest(this)),
      dataGraphLocation_(new PointOfInterest(this)) {
    // A CPU change or a line-reorder change emits reopenRequired as well.
    connect(this, &CameraInfo::streamCpuChanged, this, &CameraInfo::reopenRequired);
    connect(this, &CameraInfo::thumbnailCpuChanged, this, &CameraInfo::reopenRequired);
    connect(this, &CameraInfo::saveCpuChanged, this, &CameraInfo::reopenRequired);
    connect(this, &CameraInfo::reorderLinesChanged, this, &CameraInfo::reopenRequired);
}

template <typename T> void CameraInfo::assign(T& member, const T& value, void (CameraInfo::*notify)()) {
    // Compared with operator==; the signal fires after the store, so its slots read the new value.
    if (member == value) {
        return;
    }
    member = value;
    emit(this->*notify)();
}

QString CameraInfo::serialNumber() const {
    // Zero-filled to eight decimal digits, e.g. 1234 gives "00001234".
    return QStringLiteral("%1").arg(serialId_, 8, 10, QLatin1Char('0'));
}

void CameraInfo::setDisplayName(const QString& name) {
    assign(displayName_, name, &CameraInfo::displayNameChanged);
}

QString CameraInfo::screenName() const {
    return displayName_.isEmpty() ? serialNumber() : displayName_;
}

bool CameraInfo::isDiscovered() const {
    return isValidEntry(discovered_);
}

void CameraInfo::setDiscoveredAddress(const QHostAddress& ip, const QHostAddress& netmask) {
    if (discovered_.ip == ip && discovered_.netmask == netmask) {
        return;
    }
    discovered_ = {ip, netmask};
    emit discoveredAddressChanged();
}

void CameraInfo::updateDiscoveredAddress(const tessel::CameraDiscoveryInfo& record) {
    setDiscoveredAddress(parsedAddress(tessel::readText(record.camera.ip)),
                         parsedAddress(tessel::readText(record.camera.mask)));
}

void CameraInfo::clearDiscoveredAddress() {
    setDiscoveredAddress(QHostAddress(), QHostAddress());
}

bool CameraInfo::hasSavedIp() const {
    return isValidEntry(saved_);
}

void CameraInfo::setSavedIp(const QHostAddress& ip) {
    // Address and netmask signal separately, so setting both can emit savedAddressChanged twice.
    assign(saved_.ip, ip, &CameraInfo::savedAddressChanged);
}

void CameraInfo::setSavedSubnetMask(const QHostAddress& netmask) {
    assign(saved_.netmask, netmask, &CameraInfo::savedAddressChanged);
}

void CameraInfo::clearSavedAddress() {
    setSavedIp(QHostAddress());
    setSavedSubnetMask(QHostAddress());
}

void CameraInfo::setTargetIp(const QHostAddress& ip) {
    assign(target_.ip, ip, &CameraInfo::targetAddressChanged);
}

void CameraInfo::setTargetSubnetMask(const QHostAddress& netmask) {
    assign(target_.netmask, netmask, &CameraInfo::targetAddressChanged);
}

void CameraInfo::setTargetAddress(const AddressEntry& entry) {
    // A copy: the entry may be one of this object's own.
    const AddressEntry copy = entry;
    // The address is set before the netmask, so a slot on the first targetAddressChanged can see
    // the new address with the old mask.
    setTargetIp(copy.ip);
    setTargetSubnetMask(copy.netmask);
}

bool CameraInfo::targetDiffersFromDiscovered() const {
    return target_.ip != discovered_.ip || target_.netmask != discovered_.netmask;
}

bool CameraInfo::hasAddress(const QHostAddress& address) const {
    // A null address matches any entry that is still null.
    return address == saved_.ip || address == discovered_.ip || address == target_.ip;
}

void CameraInfo::setMacAddress(const QString& mac) {
    assign(macAddress_, mac, &CameraInfo::macAddressChanged);
}

void CameraInfo::setStreamCpu(int cpu) {
    assign(streamCpu_, cpu, &CameraInfo::streamCpuChanged);
}

void CameraInfo::setThumbnailCpu(int cpu) {
    assign(thumbnailCpu_, cpu, &CameraInfo::thumbnailCpuChanged);
}

void CameraInfo::setSaveCpu(int cpu) {
    assign(saveCpu_, cpu, &CameraInfo::saveCpuChanged);
}

void CameraInfo::setCpuAssignment(int streamCpu, int thumbnailCpu, int saveCpu) {
    // Three separate setters, so one call can emit reopenRequired up to three times.
    setStreamCpu(streamCpu);
    setThumbnailCpu(thumbnailCpu);
    setSaveCpu(saveCpu);
}

void CameraInfo::setFirmwareVersion(const QString& version) {
    assign(firmwareVersion_, version, &CameraInfo::firmwareVersionChanged);
}

void CameraInfo::setModelName(const QString& name) {
    assign(modelName_, name, &CameraInfo::modelNameChanged);
}

void CameraInfo::setLutDepth(int largestLutIndex) {
    // Example: 1023 gives Depth10, while 4095 (and also 0) gives Depth12.
    assign(lutDepth_, largestLutIndex == 1023 ? Lut::Depth10 : Lut::Depth12, &CameraInfo::lutDepthChanged);
}

void CameraInfo::setReorderLines(bool reorder) {
    // Bypasses assign, so an equal value still signals and asks for a reopen.
    reorderLines_ = reorder;
    emit reorderLinesChanged();
}

void CameraInfo::setLoadSettingsOnStart(bool load) {
    assign(loadSettingsOnStart_, load, &CameraInfo::loadSettingsFromFileOnStartChanged);
}

} // namespace vela

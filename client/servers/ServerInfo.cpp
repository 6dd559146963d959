/*
 * Implements the server info object: most setters store through a compare-and-store helper so a
 * notify signal fires only on a real change, a few setters check a range first, and the NUMA
 * mapping turns the host record's core ids into compact text runs.
 */
#include "servers/ServerInfo.h"

#include "tessel/TextField.h"

#include <QStringList>

#include <algorithm>
#include <cstddef>

namespace vela {

namespace {

// Stores the value; true when it differed, so the caller emits.
template <typename T> bool assign(T& member, const T& value) {
    if (member == value) {
        return false;
    }
    member = value;
    return true;
}

// Appends one run of consecutive ids: first 4 with length 3 gives the single part "4-6", while
// first 0 with length 2 gives "0" and "1"; length 0 appends nothing.
void appendRun(QStringList& parts, uint32_t first, std::size_t length) {
    if (length >= 3) {
        parts << QStringLiteral("%1-%2").arg(first).arg(first + length - 1);
        return;
    }
    for (std::size_t i = 0; i < length; ++i) {
        parts << QString::number(first + i);
    }
}

} // namespace

ServerInfo::ServerInfo(QObject* parent) : QObject(parent), sysGraphLocation_(new PointOfInterest(this)) {}

bool ServerInfo::isLocal() const {
    // Only an IPv4 address can match; any IPv6 address, ::1 included, fails the protocol check and
    // counts as remote.
    return address_.protocol() == QAbstractSocket::IPv4Protocol &&
           address_.toIPv4Address() == QHostAddress(QHostAddress::LocalHost).toIPv4Address();
}

QString ServerInfo::homeDirectory() const {
    return QString::fromStdString(tessel::readText(hostInfo_.homeDirectory));
}

QString ServerInfo::rootDir() const {
    return isUnix() ? QStringLiteral("/") : QStringLiteral("C:\\");
}

QString ServerInfo::numaCoreMappingStr(int numaIdx) const {
    if (numaIdx < 0 || numaIdx >= numNumaNodes()) {
        return {};
    }
    const NumaNodeInfo& node = hostInfo_.numaNodes[static_cast<std::size_t>(numaIdx)];
    // The count comes from the wire: never read past the node's slots.
    const std::size_t count = std::min<uint64_t>(node.count, std::size(node.coreIds));
    QStringList parts;
    std::size_t runStart = 0;
    // The loop runs to i == count so that the last run is flushed there. For ids 0,1,4,5,6,9 the
    // runs close at i = 2, 5 and 6, giving "0, 1, 4-6, 9". With count 0 the loop never runs and
    // the result is empty.
    for (std::size_t i = 1; i <= count; ++i) {
        // The i < count test comes first, so coreIds[count] is never read.
        const bool extends = i < count && node.coreIds[i] == node.coreIds[runStart] + (i - runStart);
        if (!extends) {
            appendRun(parts, node.coreIds[runStart], i - runStart);
            runStart = i;
        }
    }
    return parts.join(QStringLiteral(", "));
}

void ServerInfo::setIp(const QHostAddress& address) {
    if (assign(address_, address)) {
        emit ipChanged();
    }
}

void ServerInfo::setIp(const QString& address) {
    setIp(QHostAddress(address));
}

void ServerInfo::setPort(int port) {
    if (assign(port_, static_cast<int32_t>(port))) {
        emit portChanged();
    }
}

void ServerInfo::setUsername(const QString& username) {
    if (assign(username_, username)) {
        emit usernameChanged();
    }
}

void ServerInfo::setPassword(const QString& password) {
    if (assign(password_, password)) {
        emit passwordChanged();
    }
}

void ServerInfo::setServerAlias(const QString& alias) {
    if (assign(serverAlias_, alias)) {
        emit serverAliasChanged();
    }
}

void ServerInfo::setDirectIO(bool directIO) {
    if (assign(directIO_, directIO)) {
        emit directIOChanged();
    }
}

void ServerInfo::setAutoConfigureCpus(bool autoConfigureCpus) {
    if (assign(autoConfigureCpus_, autoConfigureCpus)) {
        emit autoConfigureCpusChanged();
    }
}

void ServerInfo::setInitialStreamSetting(int setting) {
    // Checked before the cast, so the stored value is always 0, 1 or 2.
    if (setting < kStreamWithThumbnail || setting > kNoStream) {
        return;
    }
    if (assign(initialStreamSetting_, static_cast<int32_t>(setting))) {
        emit cameraInitialStreamSettingChanged();
    }
}

void ServerInfo::setPtpSyncThreshUs(int microseconds) {
    if (assign(ptpSyncThreshUs_, static_cast<int32_t>(microseconds))) {
        emit ptpSyncThreshUsChanged();
    }
}

void ServerInfo::setCpuPerformanceScaling(bool enabled) {
    if (assign(cpuPerformanceScaling_, enabled)) {
        emit cpuPerformanceScalingChanged();
    }
}

void ServerInfo::setAutoMount(bool enabled) {
    if (assign(autoMount_, enabled)) {
        emit autoMountChanged();
    }
}

void ServerInfo::setFrameOffset(int offset) {
    // The cast wraps: -1 becomes 65535, which is above the maximum and so stores 0. The change
    // test compares the wrapped value before that clamp, so 150 over a held 0 still emits.
    const auto wire = static_cast<uint16_t>(offset);
    if (wire == frameOffset_) {
        return;
    }
    frameOffset_ = wire <= kMaxFrameOffset ? wire : uint16_t{0};
    emit frameOffsetChanged();
}

void ServerInfo::setMellanoxRingbuffFactor(int factor) {
    if (factor <= 0) {
        return;
    }
    mellanoxRingbuffFactor_ = factor;
    emit mellanoxRingbuffFactorChanged();
}

void ServerInfo::setIsUnix(bool isUnix) {
    // Writes into the host record itself, so isUnix and rootDir follow at once; a later
    // setHostInfo replaces the whole record with the reported value.
    if (assign(hostInfo_.isUnix, isUnix)) {
        emit hostInfoChanged();
    }
}

void ServerInfo::setHostInfo(const tessel::ServerHostInfo& hostInfo) {
    hostInfo_ = hostInfo;
    emit hostInfoChanged();
}

} // namespace vela

/*
 * Works on IPv4 entries as unsigned 32-bit numbers: network is address AND netmask, broadcast is
 * address OR NOT netmask, and two entries overlap when their closed ranges meet. findFreeSubnet
 * walks the used entries in ascending network order, moving its candidate past each one it
 * collides with through nextSubnet. nextFreeSubnetEntry turns the result into a /24 interface
 * address. hostMask checks the prefix length of nextSubnet and findFreeSubnet before any shift.
 */
#include "devices/Ipv4Subnets.h"

#include <QRegularExpression>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace vela {

namespace {

// The operators' netmask fields use the same expression (Style.subnetRegExp); the four alternatives put the
// first octet below 255 in the fourth, third, second or first place.
const QRegularExpression& netmaskExpression() {
    static const QRegularExpression expression(QRegularExpression::anchoredPattern(QStringLiteral(
        "^(((255\\.){3}(255|254|252|248|240|224|192|128|0+))|((255\\.){2}(255|254|252|248|240|224|192|128|0+)"
        "\\.0)|((255\\.)(255|254|252|248|240|224|192|128|0+)(\\.0+){2})|((255|254|252|248|240|224|192|128|0+)"
        "(\\.0+){3}))$")));
    return expression;
}

bool isUsableIpv4(const QHostAddress& address) {
    return !address.isNull() && address.protocol() == QAbstractSocket::IPv4Protocol &&
           address.toIPv4Address() != 0;
}

uint32_t ipv4(const QHostAddress& address) {
    return address.toIPv4Address();
}

// Host part of a prefix length 1..32; anything else is a caller's fault that must not shift by 32 or more.
uint32_t hostMask(int prefixLength) {
    if (prefixLength < 1 || prefixLength > 32) {
        throw std::runtime_error(fmt::format("Invalid prefix length {}", prefixLength));
    }
    // 32 is handled apart because shifting a 32-bit value by 32 is undefined; prefix 24 gives
    // 0xFFFFFFFF >> 24 = 0xFF.
    return prefixLength == 32 ? 0u : (0xFFFFFFFFu >> prefixLength);
}

uint32_t network(const QNetworkAddressEntry& entry) {
    return ipv4(entry.ip()) & ipv4(entry.netmask());
}
uint32_t broadcast(const QNetworkAddressEntry& entry) {
    return ipv4(entry.ip()) | ~ipv4(entry.netmask());
}

} // namespace

bool isValidIpv4Address(const QString& text) {
    return isUsableIpv4(QHostAddress(text));
}

bool isValidNetmask(const QString& text) {
    return netmaskExpression().match(text).hasMatch();
}

bool hasValidNetmask(const QNetworkAddressEntry& entry) {
    const QHostAddress netmask = entry.netmask();
    // The netmask's text is also matched against the netmask expression, so a non-contiguous mask
    // fails.
    return isUsableIpv4(entry.ip()) && !netmask.isNull() && netmask.toIPv4Address() != 0 &&
           isValidNetmask(netmask.toString());
}

QHostAddress networkAddress(const QNetworkAddressEntry& entry) {
    return QHostAddress(network(entry));
}

QHostAddress broadcastAddress(const QNetworkAddressEntry& entry) {
    return QHostAddress(broadcast(entry));
}

QNetworkAddressEntry addressEntry(const QString& address, const QString& netmask) {
    QNetworkAddressEntry entry;
    // The netmask is kept only when it is of the address's protocol, so the address goes first.
    entry.setIp(QHostAddress(address));
    entry.setNetmask(QHostAddress(netmask));
    return entry;
}

QNetworkAddressEntry addressEntryWithPrefix(const QHostAddress& address, int prefixLength) {
    QNetworkAddressEntry entry;
    entry.setIp(address);
    entry.setPrefixLength(prefixLength);
    return entry;
}

bool networkAddressLess(const QNetworkAddressEntry& a, const QNetworkAddressEntry& b) {
    return network(a) < network(b);
}

QList<QNetworkAddressEntry> sortedByNetwork(QList<QNetworkAddressEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), networkAddressLess);
    return entries;
}

bool subnetsOverlap(const QNetworkAddressEntry& a, const QNetworkAddressEntry& b) {
    // Closed ranges intersect exactly when each one ends at or after the other starts.
    return broadcast(a) >= network(b) && broadcast(b) >= network(a);
}

QNetworkAddressEntry nextSubnet(const QNetworkAddressEntry& entry, int prefixLength) {
    const uint32_t lastOfBlock = broadcast(entry) | hostMask(prefixLength);
    if (lastOfBlock == 0xFFFFFFFFu) {
        throw std::runtime_error(fmt::format("No valid subnet above {}/{} with a prefix length {}",
                                             entry.ip().toString().toStdString(),
                                             entry.netmask().toString().toStdString(), prefixLength));
    }
    return addressEntryWithPrefix(QHostAddress(lastOfBlock + 1), prefixLength);
}

QNetworkAddressEntry findFreeSubnet(const QNetworkAddressEntry& start, int prefixLength,
                                    const QList<QNetworkAddressEntry>& used) {
    hostMask(prefixLength); // refuses a prefix length that no subnet has
    // The candidate keeps the start's network as its address, so network(candidate) is that
    // address masked to prefixLength.
    QNetworkAddressEntry candidate = addressEntryWithPrefix(networkAddress(start), prefixLength);
    for (const auto& taken : sortedByNetwork(used)) {
        if (broadcast(taken) < network(candidate)) {
            continue; // wholly below the candidate
        }
        if (!subnetsOverlap(candidate, taken)) {
            return candidate; // this one and every later one lie above it
        }
        // After jumping past one used entry, the candidate may still meet later ones; the next
        // iterations move it on again.
        candidate = nextSubnet(taken, prefixLength);
    }
    return candidate;
}

QNetworkAddressEntry nextFreeSubnetEntry(const QNetworkAddressEntry& start,
                                         const QList<QNetworkAddressEntry>& used) {
    const QNetworkAddressEntry free = findFreeSubnet(start, 24, used);
    QNetworkAddressEntry entry;
    entry.setIp(QHostAddress(network(free) + 100));
    entry.setNetmask(free.netmask());
    return entry;
}

} // namespace vela

#pragma once
// IPv4 interface entries (an address with its netmask) as the capture servers' network adapters and cameras
// use them: validity tests for what an operator types or a server reports, network and broadcast addresses,
// and the search for a free camera subnet above the networks a machine already has.
//
// All arithmetic runs on the 32-bit value of the address, most significant octet first. An entry covers the
// closed range [network, broadcast].

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>

namespace vela {

// Parses as an IPv4 address that is neither null nor 0.0.0.0 (an IPv6 text is refused).
bool isValidIpv4Address(const QString& text);
// A contiguous netmask in dotted text: leading 255s, one of 255, 254, 252, 248, 240, 224, 192, 128 or zeros,
// then zeros. "0.0.0.0" passes; hasValidNetmask refuses it for an interface.
bool isValidNetmask(const QString& text);
// The entry's address passes isValidIpv4Address and its netmask is set, not 0.0.0.0 and contiguous.
bool hasValidNetmask(const QNetworkAddressEntry& entry);

QHostAddress networkAddress(const QNetworkAddressEntry& entry);   // address AND netmask
QHostAddress broadcastAddress(const QNetworkAddressEntry& entry); // address OR NOT netmask

// A text that does not parse gives a null address; a netmask that is not contiguous gives a null netmask.
QNetworkAddressEntry addressEntry(const QString& address, const QString& netmask);
QNetworkAddressEntry addressEntryWithPrefix(const QHostAddress& address, int prefixLength);

// Compares the network addresses as unsigned 32-bit numbers.
bool networkAddressLess(const QNetworkAddressEntry& a, const QNetworkAddressEntry& b);
// Ascending by network address; entries with equal networks keep their order.
QList<QNetworkAddressEntry> sortedByNetwork(QList<QNetworkAddressEntry> entries);
bool subnetsOverlap(const QNetworkAddressEntry& a, const QNetworkAddressEntry& b);

// The subnet of the prefix length directly above the entry's block. Throws std::runtime_error
// "No valid subnet above {address}/{netmask} with a prefix length {p}" when that block ends at
// 255.255.255.255, and for a prefix length outside 1 to 32.
QNetworkAddressEntry nextSubnet(const QNetworkAddressEntry& entry, int prefixLength);
// The lowest subnet of the prefix length, from the network of `start` upwards, that overlaps none of `used`.
// Throws as nextSubnet does when the search runs past the top of the address space.
QNetworkAddressEntry findFreeSubnet(const QNetworkAddressEntry& start, int prefixLength,
                                    const QList<QNetworkAddressEntry>& used);
// The interface address for the first free /24 from `start` upwards: its network + 100, netmask
// 255.255.255.0. Throws as findFreeSubnet does.
QNetworkAddressEntry nextFreeSubnetEntry(const QNetworkAddressEntry& start,
                                         const QList<QNetworkAddressEntry>& used);

} // namespace vela

// Discovery acknowledges of real GigE Vision devices as the SDK's device records, the serial mapping of their
// serial-number texts, and the rig's "aravis" key.

#include "aravis/GvcpDiscovery.h"

#include <quorvane_sim/SimRig.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using Quorvane::detail::HostInterface;
using Quorvane::detail::parseDiscoveryAck;

// Writes value big-endian, most significant byte first, which is why 0xC0A80A0B reads back as
// 192.168.10.11.
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<uint8_t>(value);
}

// Copies the characters without a terminator. The zero-filled acknowledge ends any shorter text,
// but a text that fills its field has no end marker.
void putText(std::vector<uint8_t>& bytes, size_t at, const std::string& text) {
    std::memcpy(bytes.data() + at, text.data(), text.size());
}

// A discovery acknowledge as a device sends it: 8 header bytes, then the 248-byte bootstrap identity.
std::vector<uint8_t> ack(uint32_t ip, uint32_t mask, const std::string& serial) {
    std::vector<uint8_t> bytes(8 + 0xF8, 0);
    // Byte 3 gives the answer kind and byte 5 the payload length, 0xF8. Bytes 0 and 1 stay zero,
    // the success status that the failed-status case changes.
    bytes[3] = 0x03;
    bytes[5] = 0xF8;
    uint8_t* p = bytes.data() + 8;
    p[1] = 2; // GigE Vision 2.0
    const uint8_t mac[6] = {0x00, 0x11, 0x1c, 0x02, 0x03, 0x04};
    std::memcpy(p + 0x0A, mac, 6);
    put32(bytes, 8 + 0x10, 0x7);       // persistent, DHCP and link-local offered
    put32(bytes, 8 + 0x14, 0x1 | 0x4); // persistent and link-local in use
    // Address, mask and gateway sit at offsets 0x24, 0x34 and 0x44 of the identity. The gateway
    // 0xC0A80A01 reads back as 192.168.10.1.
    put32(bytes, 8 + 0x24, ip);
    put32(bytes, 8 + 0x34, mask);
    put32(bytes, 8 + 0x44, 0xC0A80A01);
    putText(bytes, 8 + 0x48, "Vendor With A Name Of Exactly 32"); // fills its field: no terminator
    putText(bytes, 8 + 0x68, "Model 7");
    // The serial text goes at 0xD8, and short serials such as "1" leave the rest of the field
    // zero.
    putText(bytes, 8 + 0xD8, serial);
    return bytes;
}

HostInterface eth() {
    HostInterface iface;
    iface.name = "eth7";
    iface.address = "192.168.10.1";
    iface.mask = "255.255.255.0";
    iface.mtu = 9000;
    return iface;
}

TEST(GvcpDiscovery, AnAcknowledgeBecomesTheDeviceRecordWithItsInterface) {
    const auto bytes = ack(0xC0A80A0B, 0xFFFFFF00, "00412345");
    const auto device = parseDiscoveryAck(bytes.data(), bytes.size(), eth());
    ASSERT_TRUE(device);
    const auto& info = device->info;
    EXPECT_STREQ(info.IpAddress, "192.168.10.11");
    EXPECT_STREQ(info.SubnetMask, "255.255.255.0");
    EXPECT_STREQ(info.DefaultGateway, "192.168.10.1");
    EXPECT_STREQ(info.MacAddress, "00-11-1c-02-03-04");
    // The 32-byte unterminated field comes back with its last character dropped.
    EXPECT_EQ(std::string(info.ManufacturerName), "Vendor With A Name Of Exactly 3") << "cut to the field";
    EXPECT_STREQ(info.ModelName, "Model 7");
    EXPECT_STREQ(info.SerialNumber, "00412345");
    EXPECT_EQ(device->serialText, "00412345");
    // Major version 2 ends up in the upper 16 bits.
    EXPECT_EQ(info.SpecVersion, 2u << 16);
    // Bit 0 is persistent, bit 1 DHCP and bit 2 link-local, as the bit comments in ack give them.
    EXPECT_EQ(info.IpConfigOptions, ZYT_IPCONFIG_LLA | ZYT_IPCONFIG_DHCP | ZYT_IPCONFIG_PERSISTENT);
    EXPECT_EQ(info.IpConfigCurrent, ZYT_IPCONFIG_LLA | ZYT_IPCONFIG_PERSISTENT);
    EXPECT_STREQ(info.Adapter.Name, "eth7");
    EXPECT_STREQ(info.Adapter.IpAddress, "192.168.10.1");
    EXPECT_EQ(info.Adapter.Mtu, 9000u);
    EXPECT_EQ(info.Adapter.PciInfo, nullptr);
    // The record remembers which interface heard the device.
    EXPECT_EQ(device->interfaceAddress, "192.168.10.1");
    EXPECT_TRUE(device->inInterfaceSubnet);
}

TEST(GvcpDiscovery, SubnetsAndMalformedDatagrams) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool parsed;
        bool inSubnet;
    };
    // Cut to 100 bytes, short of the 256 bytes a full acknowledge has.
    auto shortAck = ack(0xC0A80A0B, 0xFFFFFF00, "1");
    shortAck.resize(100);
    auto wrongAnswer = ack(0xC0A80A0B, 0xFFFFFF00, "1");
    wrongAnswer[3] = 0x81; // a read-register acknowledge
    auto failed = ack(0xC0A80A0B, 0xFFFFFF00, "1");
    failed[1] = 0x01; // a status other than success
    const Case cases[] = {
        {"same subnet", ack(0xC0A80A0B, 0xFFFFFF00, "1"), true, true},
        {"another subnet", ack(0xA9FE0102, 0xFFFF0000, "1"), true, false},
        {"the device's own mask does not matter", ack(0xC0A80A0B, 0, "1"), true, true},
        {"too short", shortAck, false, false},
        {"not a discovery acknowledge", wrongAnswer, false, false},
        {"failed status", failed, false, false},
    };
    for (const auto& c : cases) {
        const auto device = parseDiscoveryAck(c.bytes.data(), c.bytes.size(), eth());
        EXPECT_EQ(device.has_value(), c.parsed) << c.what;
        // inInterfaceSubnet is checked only for datagrams that parsed.
        if (device) {
            EXPECT_EQ(device->inInterfaceSubnet, c.inSubnet) << c.what;
        }
    }
}

TEST(GvcpDiscovery, SerialTextsMapToStableNumbers) {
    struct Case {
        const char* text;
        uint32_t serial;
    };
    // Decimal texts map to their own value with leading zeros dropped, up to 2^32 - 1.
    for (const Case& c :
         {Case{"00412345", 412345}, Case{"4294967295", 4294967295u}, Case{"21000101", 21000101}}) {
        EXPECT_EQ(quorvane_sim::deviceSerialFromText(c.text), c.serial) << c.text;
    }
    // Texts that are no number of 1 .. 2^32-1 get a number of eight digits starting with 9, the same each
    // time.
    for (const char* text : {"GV01", "GV02", "", "0", "4294967296", "12a", " 12"}) {
        const uint32_t serial = quorvane_sim::deviceSerialFromText(text);
        EXPECT_GE(serial, 90000000u) << text;
        EXPECT_LE(serial, 99999999u) << text;
        EXPECT_EQ(serial, quorvane_sim::deviceSerialFromText(text)) << text;
    }
    // Different texts get different numbers here, though only this pair is checked.
    EXPECT_NE(quorvane_sim::deviceSerialFromText("GV01"), quorvane_sim::deviceSerialFromText("GV02"));
}

TEST(GvcpDiscovery, TheRigNamesTheInterfacesToAskAndRefusesBadOnes) {
    const auto rig =
        quorvane_sim::parseRig(R"({ "aravis": { "interfaces": ["lo", "10.0.0.1"], "discoveryMs": 300 } })");
    EXPECT_TRUE(rig.aravis.enabled);
    EXPECT_EQ(rig.aravis.interfaces, (std::vector<std::string>{"lo", "10.0.0.1"}));
    EXPECT_EQ(rig.aravis.discoveryMs, 300u);
    EXPECT_TRUE(rig.cameras.empty());
    // Without the key, discovery stays off.
    EXPECT_FALSE(quorvane_sim::parseRig(R"({ "ports": [], "cameras": [] })").aravis.enabled);
    // Each bad form makes parseRig throw: a non-object value, an empty interface list, a discovery
    // time of 60000, and an empty interface name.
    for (const char* bad : {R"({ "aravis": true })", R"({ "aravis": { "interfaces": [] } })",
                            R"({ "aravis": { "interfaces": ["lo"], "discoveryMs": 60000 } })",
                            R"({ "aravis": { "interfaces": [""] } })"}) {
        EXPECT_THROW(quorvane_sim::parseRig(bad), std::runtime_error) << bad;
    }
}

TEST(GvcpDiscovery, InterfacesAreFoundByNameOrAddress) {
    std::vector<std::string> unknown;
    // Unknown names are collected in unknown rather than thrown. The check relies on the host
    // having a loopback named lo at 127.0.0.1.
    const auto byName = Quorvane::detail::resolveHostInterfaces({"lo", "no-such-if0"}, unknown);
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName[0].address, "127.0.0.1");
    EXPECT_TRUE(byName[0].loopback);
    EXPECT_EQ(unknown, std::vector<std::string>{"no-such-if0"});
    unknown.clear();
    // The address and the name of one interface collapse into a single entry, named lo.
    const auto byAddress = Quorvane::detail::resolveHostInterfaces({"127.0.0.1", "lo"}, unknown);
    ASSERT_EQ(byAddress.size(), 1u) << "one interface named twice is asked once";
    EXPECT_EQ(byAddress[0].name, "lo");
    EXPECT_TRUE(unknown.empty());
}

} // namespace

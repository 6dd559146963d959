/*
 * Checks the protocol name tables. Request-type and error names map valid numeric codes to
 * qualified names and every other code to an empty string. Pixel-format names map both ways to
 * 32-bit codes by exact, case-sensitive match, giving 0 or the empty name for anything unknown.
 */
#include "tessel/Protocol.h"

#include <gtest/gtest.h>

namespace {

TEST(ProtocolNames, RequestTypeNamesCoverOneToFiftyEightOnly) {
    // Values 1 through 58 have names, with 58 being LAST; 0, 59, negative values and INT32_MIN
    // return empty.
    const std::pair<int32_t, std::string> cases[] = {
        {1, "RequestType::GET_TARN_APP_VERSION"},
        {20, "RequestType::GET_TARN_STATUS"},
        {56, "RequestType::START_PIPELINE"},
        {57, "RequestType::STOP_PIPELINE"},
        {58, "RequestType::LAST"},
        {0, ""},
        {59, ""},
        {-1, ""},
        {INT32_MIN, ""},
    };
    for (const auto& [value, name] : cases) {
        EXPECT_EQ(tessel::requestTypeName(value), name) << value;
    }
    for (int32_t id = 1; id <= 58; ++id) {
        // rfind with position 0 can only match at the start, so this asserts that every name in
        // range begins with the prefix.
        EXPECT_EQ(tessel::requestTypeName(id).rfind("RequestType::", 0), 0u) << id;
    }
}

TEST(ProtocolNames, ErrorNamesCoverExactlyTheTwentyFiveCodes) {
    // Error codes are sparse: gaps such as 12, 29 and 126 have no name even though nearby codes
    // do.
    const std::pair<int32_t, std::string> cases[] = {
        {0, "Error::SUCCESS"},
        {2, "Error::OUT_OF_RANGE"},
        {11, "Error::DIRECT_IO"},
        {30, "Error::NIC_IP"},
        {37, "Error::FIRMWARE_UPDATE"},
        {51, "Error::CONNECTION_RESET"},
        {61, "Error::UDP_RECEIVE"},
        {0x7FFFFFFF, "Error::GENERAL"},
        {12, ""},
        {29, ""},
        {126, ""},
        {-1, ""},
    };
    for (const auto& [value, name] : cases) {
        EXPECT_EQ(tessel::errorName(value), name) << value;
    }
    int named = 0;
    // Scanning -5 to 199 must find 24 named codes; GENERAL at 0x7FFFFFFF lies outside the scan and
    // makes the 25th.
    for (int32_t v = -5; v < 200; ++v) {
        named += tessel::errorName(v).empty() ? 0 : 1;
    }
    EXPECT_EQ(named + 1, 25); // GENERAL lies outside the scanned range
}

TEST(ProtocolNames, PixelFormatTableIsExactAndCaseSensitive) {
    // Unknown, miscased, padded or empty names all return code 0.
    const std::pair<const char*, uint32_t> cases[] = {
        {"Mono8", 0x01080001},
        {"Mono12Packed", 0x010C0006},
        {"BayerGR8", 0x01080008},
        {"BayerBG12Packed", 0x010C002D},
        {"RGB12Packed", 0x0230001A},
        {"YUV422Packed", 0x0210001F},
        {"mono8", 0},
        {"MONO8", 0},
        {"BayerRG12Packed", 0},
        {"BayerGR10Packed", 0},
        {"", 0},
        {"Mono8 ", 0},
    };
    for (const auto& [name, code] : cases) {
        EXPECT_EQ(tessel::pixelFormatCode(name), code) << name;
    }
    EXPECT_EQ(tessel::pixelFormatName(0x01080001), "Mono8");
    // A code with no entry yields an empty name.
    EXPECT_EQ(tessel::pixelFormatName(0x12345678), "");
}

TEST(ProtocolNames, PixelFormatBitsPerPixelLiveInBitsSixteenToTwentyThree) {
    const std::pair<const char*, uint32_t> bits[] = {
        {"Mono8", 8},        {"Mono10Packed", 12}, {"Mono12", 16},       {"RGB8Packed", 24},
        {"RGB10Packed", 48}, {"YUV411Packed", 12}, {"YUV422Packed", 16}, {"YUV444Packed", 24},
    };
    for (const auto& [name, bpp] : bits) {
        // Bits 16 to 23 hold the bits per pixel: Mono8's 0x01080001 shifts to 0x0108 and masks to
        // 8.
        EXPECT_EQ((tessel::pixelFormatCode(name) >> 16) & 0xFF, bpp) << name;
    }
}

} // namespace

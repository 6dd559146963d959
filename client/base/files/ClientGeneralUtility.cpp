/*
 * Translates camera pixel-format names into their numeric codes and firmware update types into
 * display names. PixelFormatFromName lowercases the name and searches the fixed table linearly.
 * The two FirmwareUpdateTypeName overloads share their wording: the int overload forwards known
 * values to the enum overload.
 */
#include "files/ClientGeneralUtility.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace GeneralUtility {

namespace {

// GigE Vision codes: bits 16-23 give the bits per pixel, the low 16 bits the format's number. The short
// colour names stand for their packed formats, the only ones the cameras deliver.
constexpr std::array<std::pair<std::string_view, uint32_t>, 40> kPixelFormats{{
    {"mono8", 0x01080001},           {"mono10", 0x01100003},          {"mono10packed", 0x010C0004},
    {"mono12", 0x01100005},          {"mono12packed", 0x010C0006},    {"bayergr8", 0x01080008},
    {"bayergr10", 0x0110000C},       {"bayergr10packed", 0x010C0026}, {"bayergr12", 0x01100010},
    {"bayergr12packed", 0x010C002A}, {"bayerrg8", 0x01080009},        {"bayerrg10", 0x0110000D},
    {"bayerrg10packed", 0x010C0027}, {"bayerrg12", 0x01100011},       {"bayerrg12packed", 0x010C002B},
    {"bayergb8", 0x0108000A},        {"bayergb10", 0x0110000E},       {"bayergb10packed", 0x010C0028},
    {"bayergb12", 0x01100012},       {"bayergb12packed", 0x010C002C}, {"bayerbg8", 0x0108000B},
    {"bayerbg10", 0x0110000F},       {"bayerbg10packed", 0x010C0029}, {"bayerbg12", 0x01100013},
    {"bayerbg12packed", 0x010C002D}, {"rgb8packed", 0x02180014},      {"rgb8", 0x02180014},
    {"rgb10packed", 0x02300018},     {"rgb10", 0x02300018},           {"rgb12packed", 0x0230001A},
    {"rgb12", 0x0230001A},           {"bgr8packed", 0x02180015},      {"bgr8", 0x02180015},
    {"bgr10packed", 0x02300019},     {"bgr10", 0x02300019},           {"bgr12packed", 0x0230001B},
    {"bgr12", 0x0230001B},           {"yuv411packed", 0x020C001E},    {"yuv422packed", 0x0210001F},
    {"yuv444packed", 0x02180020},
}};

} // namespace

uint32_t PixelFormatFromName(const std::string& name) {
    std::string lower = name;
    // Only A to Z are lowered, by hand, so other bytes pass through unchanged and no locale is
    // consulted.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    // A linear search through the table, first match wins. For example, "RGB8Packed" becomes
    // "rgb8packed" and gets the same code as "rgb8".
    for (const auto& [text, code] : kPixelFormats) {
        if (text == lower) {
            return code;
        }
    }
    // 0 marks an unknown or empty name; no table entry has code 0, so callers can test for it.
    return 0;
}

std::string FirmwareUpdateTypeName(tessel::FirmwareUpdateType type) {
    switch (type) {
    // The switch has no default, so an enum value outside these two cases reaches the "Invalid"
    // return below.
    case tessel::FIRMWARE_IMAGE:
        return "Firmware";
    case tessel::FIRMWARE_XML:
        return "XML";
    }
    return "Invalid";
}

std::string FirmwareUpdateTypeName(int type) {
    // The int is cast to the enum only after it matched one of the two enumerators; any other
    // number gives "Invalid" directly.
    switch (type) {
    case tessel::FIRMWARE_IMAGE:
    case tessel::FIRMWARE_XML:
        return FirmwareUpdateTypeName(static_cast<tessel::FirmwareUpdateType>(type));
    default:
        return "Invalid";
    }
}

} // namespace GeneralUtility

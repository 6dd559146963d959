#pragma once
// What the SDK knows about each pixel format: name, sample layout, depth and packing.

#include <cstdint>
#include <string_view>
#include <vector>

namespace Quorvane::detail {

enum class Layout { Mono, Bayer, Rgb, Bgr, Yuv411, Yuv422, Yuv444 };
// Colour of the top-left pixel and the one to its right: GR = green, red / blue, green.
enum class Bayer { None, GR, RG, GB, BG };
// How samples sit in memory: one byte, one little-endian 16-bit word (value in the low bits for camera
// formats, left-aligned for the SDK's own), or two 10/12-bit samples in three bytes.
enum class Packing { Byte, Word, Packed };

struct FormatInfo {
    uint32_t code;
    const char* name; // GenICam entry name; empty for the SDK's own formats
    Layout layout;
    Bayer bayer;
    uint8_t depth; // significant bits per sample
    Packing packing;
    bool leftAligned; // 16-bit words hold the value in their top bits
};

const FormatInfo* formatInfo(uint32_t code);
const FormatInfo* formatByName(std::string_view name);
// The camera formats a simulated camera may offer, in table order.
const std::vector<FormatInfo>& cameraFormats();

int channelsOf(Layout layout);

} // namespace Quorvane::detail

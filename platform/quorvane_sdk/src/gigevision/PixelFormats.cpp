/*
 * Holds two static format tables and looks entries up by numeric code or by name. One table has
 * the GigE Vision camera formats with their GenICam names, and the other has the SDK's own output
 * formats. Lookups return pointers into function-local tables that are built once on first use and
 * live until the program exits, so callers may keep those pointers. Only the camera table can be
 * searched by name or listed for simulated cameras, while a lookup by code sees both tables.
 */
#include "gigevision/PixelFormats.h"

#include "Quorvane/ZytTypes.h"

#include <algorithm>

namespace Quorvane::detail {

namespace {

// Word entries hold the value in the low bits (leftAligned false), and Packed entries put two
// samples in three bytes. These names are the ones a rig file may list under pixelFormats.
const std::vector<FormatInfo>& cameraTable() {
    static const std::vector<FormatInfo> table = {
        {GVSP_PIX_MONO8, "Mono8", Layout::Mono, Bayer::None, 8, Packing::Byte, false},
        {GVSP_PIX_MONO10, "Mono10", Layout::Mono, Bayer::None, 10, Packing::Word, false},
        {GVSP_PIX_MONO10_PACKED, "Mono10Packed", Layout::Mono, Bayer::None, 10, Packing::Packed, false},
        {GVSP_PIX_MONO12, "Mono12", Layout::Mono, Bayer::None, 12, Packing::Word, false},
        {GVSP_PIX_MONO12_PACKED, "Mono12Packed", Layout::Mono, Bayer::None, 12, Packing::Packed, false},
        {GVSP_PIX_MONO16, "Mono16", Layout::Mono, Bayer::None, 16, Packing::Word, false},
        {GVSP_PIX_BAYGR8, "BayerGR8", Layout::Bayer, Bayer::GR, 8, Packing::Byte, false},
        {GVSP_PIX_BAYRG8, "BayerRG8", Layout::Bayer, Bayer::RG, 8, Packing::Byte, false},
        {GVSP_PIX_BAYGB8, "BayerGB8", Layout::Bayer, Bayer::GB, 8, Packing::Byte, false},
        {GVSP_PIX_BAYBG8, "BayerBG8", Layout::Bayer, Bayer::BG, 8, Packing::Byte, false},
        {GVSP_PIX_BAYGR10, "BayerGR10", Layout::Bayer, Bayer::GR, 10, Packing::Word, false},
        {GVSP_PIX_BAYRG10, "BayerRG10", Layout::Bayer, Bayer::RG, 10, Packing::Word, false},
        {GVSP_PIX_BAYGB10, "BayerGB10", Layout::Bayer, Bayer::GB, 10, Packing::Word, false},
        {GVSP_PIX_BAYBG10, "BayerBG10", Layout::Bayer, Bayer::BG, 10, Packing::Word, false},
        {GVSP_PIX_BAYGR12, "BayerGR12", Layout::Bayer, Bayer::GR, 12, Packing::Word, false},
        {GVSP_PIX_BAYRG12, "BayerRG12", Layout::Bayer, Bayer::RG, 12, Packing::Word, false},
        {GVSP_PIX_BAYGB12, "BayerGB12", Layout::Bayer, Bayer::GB, 12, Packing::Word, false},
        {GVSP_PIX_BAYBG12, "BayerBG12", Layout::Bayer, Bayer::BG, 12, Packing::Word, false},
        {GVSP_PIX_BAYGR10_PACKED, "BayerGR10Packed", Layout::Bayer, Bayer::GR, 10, Packing::Packed, false},
        {GVSP_PIX_BAYRG10_PACKED, "BayerRG10Packed", Layout::Bayer, Bayer::RG, 10, Packing::Packed, false},
        {GVSP_PIX_BAYGB10_PACKED, "BayerGB10Packed", Layout::Bayer, Bayer::GB, 10, Packing::Packed, false},
        {GVSP_PIX_BAYBG10_PACKED, "BayerBG10Packed", Layout::Bayer, Bayer::BG, 10, Packing::Packed, false},
        {GVSP_PIX_BAYGR12_PACKED, "BayerGR12Packed", Layout::Bayer, Bayer::GR, 12, Packing::Packed, false},
        {GVSP_PIX_BAYRG12_PACKED, "BayerRG12Packed", Layout::Bayer, Bayer::RG, 12, Packing::Packed, false},
        {GVSP_PIX_BAYGB12_PACKED, "BayerGB12Packed", Layout::Bayer, Bayer::GB, 12, Packing::Packed, false},
        {GVSP_PIX_BAYBG12_PACKED, "BayerBG12Packed", Layout::Bayer, Bayer::BG, 12, Packing::Packed, false},
        {GVSP_PIX_RGB8_PACKED, "RGB8Packed", Layout::Rgb, Bayer::None, 8, Packing::Byte, false},
        {GVSP_PIX_BGR8_PACKED, "BGR8Packed", Layout::Bgr, Bayer::None, 8, Packing::Byte, false},
        {GVSP_PIX_RGB10_PACKED, "RGB10Packed", Layout::Rgb, Bayer::None, 10, Packing::Word, false},
        {GVSP_PIX_BGR10_PACKED, "BGR10Packed", Layout::Bgr, Bayer::None, 10, Packing::Word, false},
        {GVSP_PIX_RGB12_PACKED, "RGB12Packed", Layout::Rgb, Bayer::None, 12, Packing::Word, false},
        {GVSP_PIX_BGR12_PACKED, "BGR12Packed", Layout::Bgr, Bayer::None, 12, Packing::Word, false},
        {GVSP_PIX_YUV411_PACKED, "YUV411Packed", Layout::Yuv411, Bayer::None, 8, Packing::Byte, false},
        {GVSP_PIX_YUV422_PACKED, "YUV422Packed", Layout::Yuv422, Bayer::None, 8, Packing::Byte, false},
        {GVSP_PIX_YUV444_PACKED, "YUV444Packed", Layout::Yuv444, Bayer::None, 8, Packing::Byte, false},
    };
    // The static is initialised once, and since C++11 that first initialisation is thread-safe.
    return table;
}

// The 16-bit Word formats in this table are left-aligned, unlike those in the camera table. These
// entries can be reached only by code, because formatByName searches the camera table alone.
const std::vector<FormatInfo>& sdkTable() {
    static const std::vector<FormatInfo> table = {
        {ZYT_PIX_MONO8, "", Layout::Mono, Bayer::None, 8, Packing::Byte, false},
        {ZYT_PIX_MONO16, "", Layout::Mono, Bayer::None, 16, Packing::Word, true},
        {ZYT_PIX_BAYGR8, "", Layout::Bayer, Bayer::GR, 8, Packing::Byte, false},
        {ZYT_PIX_BAYRG8, "", Layout::Bayer, Bayer::RG, 8, Packing::Byte, false},
        {ZYT_PIX_BAYGB8, "", Layout::Bayer, Bayer::GB, 8, Packing::Byte, false},
        {ZYT_PIX_BAYBG8, "", Layout::Bayer, Bayer::BG, 8, Packing::Byte, false},
        {ZYT_PIX_BAYGR16, "", Layout::Bayer, Bayer::GR, 16, Packing::Word, true},
        {ZYT_PIX_BAYRG16, "", Layout::Bayer, Bayer::RG, 16, Packing::Word, true},
        {ZYT_PIX_BAYGB16, "", Layout::Bayer, Bayer::GB, 16, Packing::Word, true},
        {ZYT_PIX_BAYBG16, "", Layout::Bayer, Bayer::BG, 16, Packing::Word, true},
        {ZYT_PIX_RGB24, "", Layout::Rgb, Bayer::None, 8, Packing::Byte, false},
        {ZYT_PIX_RGB48, "", Layout::Rgb, Bayer::None, 16, Packing::Word, true},
        {ZYT_PIX_BGR24, "", Layout::Bgr, Bayer::None, 8, Packing::Byte, false},
        {ZYT_PIX_BGR48, "", Layout::Bgr, Bayer::None, 16, Packing::Word, true},
    };
    return table;
}

} // namespace

// Searches the camera table first and then the SDK table, each linearly, so a code present in both
// resolves to the camera entry. An unknown code gives nullptr.
const FormatInfo* formatInfo(uint32_t code) {
    // A braced list of the two table addresses lets one loop cover both tables in order.
    for (const auto* table : {&cameraTable(), &sdkTable()}) {
        const auto it =
            std::find_if(table->begin(), table->end(), [&](const FormatInfo& f) { return f.code == code; });
        if (it != table->end()) {
            return &*it;
        }
    }
    return nullptr;
}

// Compares exactly and case-sensitively against camera-table names only: "Mono10Packed" finds its
// entry, while "mono8" gives nullptr.
const FormatInfo* formatByName(std::string_view name) {
    const auto& table = cameraTable();
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const FormatInfo& f) { return name == f.name; });
    return it == table.end() ? nullptr : &*it;
}

// Returns the same static table that formatByName searches, so its order is the declaration order
// above.
const std::vector<FormatInfo>& cameraFormats() {
    return cameraTable();
}

// Mono and Bayer carry one sample per pixel. Every other layout, including the three YUV ones,
// counts as three channels, which matches the one- or three-channel WorkImage.
int channelsOf(Layout layout) {
    return layout == Layout::Mono || layout == Layout::Bayer ? 1 : 3;
}

} // namespace Quorvane::detail

#pragma once
// GigE Vision pixel-format codes the colour conversion and the encoder act on.

#include <cstdint>

namespace pixel_format {

inline constexpr uint32_t kMono8 = 0x01080001;
inline constexpr uint32_t kBayerGR8 = 0x01080008;
inline constexpr uint32_t kBayerRG8 = 0x01080009;
inline constexpr uint32_t kBayerGB8 = 0x0108000A;
inline constexpr uint32_t kBayerBG8 = 0x0108000B;
inline constexpr uint32_t kRGB8Packed = 0x02180014;
inline constexpr uint32_t kBGR8Packed = 0x02180015;

} // namespace pixel_format

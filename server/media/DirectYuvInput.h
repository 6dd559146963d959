#pragma once
// Camera frames straight into the CPU encoders' YUV 4:2:0 planes, for the formats that need no demosaic:
// Mono8 through a table of luma values with constant chroma, RGB8 and BGR8 through one swscale pass from
// the packed pixels. Both skip the intermediate RGB0 image of the general path. The table is what the
// general path's own RGB0 -> YUV converter makes of every grey level, so a Mono8 camera's planes come out
// byte for byte as before.

#include "media/AvHandles.h"

#include <array>
#include <cstdint>
#include <memory>

class DirectYuvInput {
public:
    // Nothing when the format has no direct way or the converter's output of grey cannot be tabled.
    // rgb0ToYuv: the general path's converter for width x height (borrowed for the call; used once here).
    static std::unique_ptr<DirectYuvInput> create(uint32_t pixelFormat, int width, int height,
                                                  SwsContext& rgb0ToYuv);

    // Fills `yuv` (a YUV 4:2:0 frame of the size given at creation, with its buffers) from the camera image
    // `source` (host memory, borrowed for the call, rows `sourceStep` bytes apart). Returns the FFmpeg
    // error of the conversion, 0 on success.
    int fill(const uint8_t* source, int32_t sourceStep, AVFrame& yuv) const;

    // Use create: an input is usable only once set up.
    DirectYuvInput(uint32_t pixelFormat, int width, int height);

private:
    bool tableGreyLevels(SwsContext& rgb0ToYuv);
    bool setUpPackedScaler();

    const uint32_t pixelFormat_;
    const int width_;
    const int height_;
    // Mono8: the luma of each grey level, and the chroma every grey pixel gets.
    std::array<uint8_t, 256> luma_{};
    uint8_t chromaU_ = 128;
    uint8_t chromaV_ = 128;
    // RGB8 and BGR8: the packed pixels' converter.
    SwsContextPtr packedToYuv_;
};

#include "gigevision/TestPattern.h"

#include "gigevision/ImageCodec.h"

#include <algorithm>

namespace Quorvane::detail {

namespace {

// A scene with something in every channel and at every scale: red grows to the right, green downwards, blue
// alternates in 64-pixel squares, and a per-camera shift tells the cameras apart in a preview.
void paintScene(uint32_t seed, uint32_t width, uint32_t height, WorkImage& rgb) {
    rgb.resize(width, height, 3);
    const uint32_t shift = (seed * 37u) % 64u;
    for (uint32_t y = 0; y < height; ++y) {
        uint16_t* row = rgb.row(y);
        const auto green = static_cast<uint16_t>(height > 1 ? uint64_t{y} * 65535 / (height - 1) : 0);
        for (uint32_t x = 0; x < width; ++x) {
            const auto red = static_cast<uint16_t>(width > 1 ? uint64_t{x} * 65535 / (width - 1) : 0);
            const bool square = (((x + shift) / 64) + (y / 64)) % 2 == 0;
            row[size_t{x} * 3 + 0] = red;
            row[size_t{x} * 3 + 1] = green;
            row[size_t{x} * 3 + 2] = square ? 52000 : 9000;
        }
    }
}

} // namespace

std::shared_ptr<const Pattern> makePattern(uint32_t seed, uint32_t format, uint32_t width, uint32_t height,
                                           ZYT_LINE_ORDER order) {
    const FormatInfo* info = formatInfo(format);
    const uint64_t payload = ZYT_PayloadBytes(width, height, format);
    if (info == nullptr || payload == 0) {
        return nullptr;
    }
    const uint64_t rowBytes = packedRowBytes(*info, width);
    auto bytes = std::make_unique<uint8_t[]>(payload);
    if (rowBytes == 0 || rowBytes * height > payload) {
        // A size the format cannot be packed into: deliver a blank frame rather than none.
        std::fill_n(bytes.get(), payload, uint8_t{0});
        return std::make_shared<Pattern>(std::move(bytes), payload);
    }

    WorkImage scene;
    paintScene(seed, width, height, scene);
    WorkImage image;
    if (info->layout == Layout::Mono) {
        lumaOf(scene, image);
    } else if (info->layout == Layout::Bayer) {
        mosaicOf(scene, info->bayer, image);
    } else {
        image = std::move(scene);
    }
    // A sensor with an interleaved read-out delivers image row DestinationRow(y) as its row y.
    if (order != ZYT_LINE_ORDER_NATURAL && CQuorvaneLineReorder::Supports(order, height)) {
        WorkImage delivered;
        delivered.resize(image.width, image.height, image.channels);
        const size_t rowSamples = size_t{width} * static_cast<size_t>(image.channels);
        for (uint32_t y = 0; y < height; ++y) {
            const auto source = static_cast<uint32_t>(CQuorvaneLineReorder::DestinationRow(order, y, height));
            std::copy_n(image.row(source), rowSamples, delivered.row(y));
        }
        image = std::move(delivered);
    }
    if (encodeImage(image, *info, bytes.get(), payload) != ZYT_SUCCESS) {
        std::fill_n(bytes.get(), payload, uint8_t{0});
    }
    return std::make_shared<Pattern>(std::move(bytes), payload);
}

} // namespace Quorvane::detail

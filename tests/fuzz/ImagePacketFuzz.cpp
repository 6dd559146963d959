// The image packets the client assembles, in two modes chosen by the first input byte:
// - even: the rest is a run of datagrams (a 16-bit little-endian length, then that many bytes, up to the end
//   of the input) fed to the receiving rule. Whatever it completes must be consistent: one length per
//   announced packet, each 1..8000, and exactly their sum of pixel bytes.
// - odd: an image (geometry from the next bytes, pixels from the rest) split by the server's packet writer
//   and fed to the receiving rule; it must come out whole and unchanged.

#include "media/ImagePacket.h"
#include "media/Thumbnail.h"
#include "tessel/ImagePacketReceiver.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

using tessel::ImageAssembler;
using tessel::ReceivedImage;

void checkConsistent(const ReceivedImage& image) {
    if (image.packetLengths.size() != image.header.packetCount) {
        std::abort();
    }
    uint64_t total = 0;
    for (const uint64_t length : image.packetLengths) {
        if (length == 0 || length > tessel::kThumbnailPayloadBytes) {
            std::abort();
        }
        total += length;
    }
    if (total != image.pixels.size()) {
        std::abort();
    }
}

void datagrams(const uint8_t* data, std::size_t size) {
    ImageAssembler assembler;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        at += 2;
        // The datagram in a buffer of its own size, as recv hands it over.
        const std::vector<uint8_t> datagram(data + at, data + at + length);
        if (auto image = assembler.accept(datagram.data(), datagram.size())) {
            checkConsistent(*image);
        }
        at += length;
    }
}

void roundTrip(const uint8_t* data, std::size_t size) {
    // Mono8 images of up to 255 x 255 pixels; the writer's packet split is what is under test.
    if (size < 2) {
        return;
    }
    ThumbnailImageInfo info;
    info.width = std::max<uint32_t>(1, data[0]);
    info.height = std::max<uint32_t>(1, data[1]);
    info.pixelFormat = 0x01080001; // Mono8
    std::vector<uint8_t> pixels(info.byteSize());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = size > 2 ? data[2 + i % (size - 2)] : 0;
    }
    ImagePacket packet;
    THUMBNAIL_HEADER::allocatePackets(packet, pixels.size());
    THUMBNAIL_HEADER::fill(packet, pixels.data(), info, 0, 7, 1000, 2, nullptr);

    ImageAssembler assembler;
    auto image = assembler.accept(&packet.header(), sizeof(THUMBNAIL_HEADER));
    for (const auto& dataPacket : packet.usedPackets()) {
        if (image) {
            std::abort(); // complete before its last packet
        }
        image = assembler.accept(&dataPacket, sizeof(dataPacket));
    }
    if (!image || image->pixels != pixels || image->header.width != info.width ||
        image->header.height != info.height || image->header.frameId != 7) {
        std::abort();
    }
    checkConsistent(*image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        datagrams(data + 1, size - 1);
    } else {
        roundTrip(data + 1, size - 1);
    }
    return 0;
}

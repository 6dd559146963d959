#include "ThumbnailBuffer.h"

#include "tessel/ImagePacketRule.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

namespace vela {

namespace {

constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kYuv444Packed = 0x02180020;

struct Conversion {
    int sourceType;
    int code;
};

std::optional<Conversion> conversionFor(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case kMono8:
        return Conversion{CV_8UC1, cv::COLOR_GRAY2BGRA};
    case 0x01080008: // BayerGR8
    case 0x2108400A: // the SDK's 8-bit Bayer GR
        return Conversion{CV_8UC1, cv::COLOR_BayerGB2BGRA};
    case 0x01080009: // BayerRG8
    case 0x2108400C: // the SDK's 8-bit Bayer RG
        return Conversion{CV_8UC1, cv::COLOR_BayerBG2BGRA};
    case 0x0108000A: // BayerGB8
    case 0x21084003: // the SDK's 8-bit Bayer GB
        return Conversion{CV_8UC1, cv::COLOR_BayerGR2BGRA};
    case 0x0108000B: // BayerBG8
        return Conversion{CV_8UC1, cv::COLOR_BayerRG2BGRA};
    case 0x02180014: // RGB8Packed
        return Conversion{CV_8UC3, cv::COLOR_RGB2BGRA};
    case 0x02180015: // BGR8Packed
        return Conversion{CV_8UC3, cv::COLOR_BGR2BGRA};
    default:
        return std::nullopt;
    }
}

uint8_t clampToByte(double value) {
    return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
}

} // namespace

CThumbnailBuffer::CThumbnailBuffer(uint32_t width, uint32_t height, uint32_t pixelFormat)
    : packetCapacity_(
          static_cast<int32_t>(uint64_t{width} * height * 3 / tessel::kThumbnailPayloadBytes + 1)),
      // The slots and the image are sized for a whole camera frame (a camera shown full screen gets its
      // frames undecimated), while a decimated thumbnail fills a sixteenth of them. calloc's fresh zero pages
      // and an image left unwritten until assembly stay unbacked until an image reaches them (the slots'
      // marks below touch one page in two), so 64 receivers do not hold two full frames each in memory.
      packets_(static_cast<THUMBNAIL_DATA_PACKET*>(
          std::calloc(static_cast<std::size_t>(packetCapacity_), sizeof(THUMBNAIL_DATA_PACKET)))),
      imageCapacity_(static_cast<std::size_t>(uint64_t{width} * height * 3)) {
    if (!packets_) {
        throw std::bad_alloc();
    }
    header_.frameId = kNoFrame;
    header_.width = width;
    header_.height = height;
    header_.pixelFormat = pixelFormat;
    header_.packetCount = 0;
    for (int32_t i = 0; i < packetCapacity_; ++i) {
        packets_[static_cast<std::size_t>(i)].magic = tessel::kThumbnailHeaderMagic;
    }
    image_ = std::make_unique_for_overwrite<uint8_t[]>(imageCapacity_);
}

void CThumbnailBuffer::FreeDeleter::operator()(void* memory) const {
    std::free(memory);
}

CThumbnailBuffer::~CThumbnailBuffer() {
    release();
}

void CThumbnailBuffer::resetFrame() {
    header_.frameId = kNoFrame;
    header_.packetCount = 0;
    header_.width = 0;
    header_.height = 0;
    nextPacket_ = packets_.get();
    assembled_ = false;
}

void CThumbnailBuffer::release() {
    packets_.reset();
    image_.reset();
    imageCapacity_ = 0;
    packetCapacity_ = 0;
    resetFrame();
}

THUMBNAIL_DATA_PACKET* CThumbnailBuffer::drop() {
    resetFrame();
    return nextPacket_;
}

THUMBNAIL_DATA_PACKET* CThumbnailBuffer::acceptPacket(int32_t received) {
    if (nextPacket_ == nullptr) {
        return nullptr;
    }
    const tessel::PacketProgress progress{header_.frameId != kNoFrame, header_.frameId, header_.packetCount,
                                          expectedIndex_};
    const tessel::PacketVerdict verdict = tessel::judgePacket(nextPacket_, received, progress);
    const THUMBNAIL_DATA_PACKET head = tessel::packetHead(nextPacket_, received);
    switch (verdict) {
    case tessel::PacketVerdict::TooShort:
        return nextPacket_;
    case tessel::PacketVerdict::Header: {
        // A header datagram is 2872 bytes, well inside the 8024-byte slot it was received into.
        std::memcpy(static_cast<void*>(&header_), nextPacket_, sizeof(header_));
        if (header_.packetCount == 0) {
            return nullptr;
        }
        // A header announcing more than the buffer holds would have its packets written past the slots and
        // joined past the image: treated like a lost frame.
        if (header_.packetCount > static_cast<uint32_t>(packetCapacity_) ||
            header_.imageBytes > imageCapacity_) {
            spdlog::debug("thumbnail header beyond the buffer: packets={} bytes={} capacity={} bytes={}",
                          header_.packetCount, header_.imageBytes, packetCapacity_, imageCapacity_);
            return drop();
        }
        expectedIndex_ = 0;
        nextPacket_ = packets_.get();
        return nextPacket_;
    }
    case tessel::PacketVerdict::Stray:
        return drop();
    case tessel::PacketVerdict::Last:
        return nullptr;
    case tessel::PacketVerdict::Next:
        ++expectedIndex_;
        nextPacket_ = packets_.get() + expectedIndex_;
        return nextPacket_;
    case tessel::PacketVerdict::ShortPacket:
        spdlog::debug("si ");
        return drop();
    case tessel::PacketVerdict::BadLength:
        spdlog::debug("sl {} {} {}", head.packetIndex, head.length, head.frameId);
        return drop();
    case tessel::PacketVerdict::FirstMissing:
    case tessel::PacketVerdict::OutOfOrder:
        spdlog::debug("{}{} {} {} {}", verdict == tessel::PacketVerdict::FirstMissing ? "s0 " : "s1 ",
                      head.packetIndex, static_cast<uint32_t>(expectedIndex_), head.frameId, header_.frameId);
        return drop();
    }
    return drop();
}

bool CThumbnailBuffer::assembleImage() {
    if (!packets_ || header_.packetCount > static_cast<uint32_t>(packetCapacity_)) {
        return false;
    }
    const uint64_t limit = std::min<uint64_t>(imageCapacity_, header_.imageBytes);
    uint64_t joined = 0;
    for (uint32_t i = 0; i < header_.packetCount; ++i) {
        const THUMBNAIL_DATA_PACKET& packet = packets_[i];
        if (packet.length > tessel::kThumbnailPayloadBytes || packet.length > limit - joined) {
            spdlog::debug("thumbnail packet {} of {} bytes overruns the image of {} bytes", i, packet.length,
                          limit);
            return false;
        }
        std::memcpy(image_.get() + joined, packet.payload, packet.length);
        joined += packet.length;
    }
    assembled_ = true;
    return true;
}

bool CThumbnailBuffer::toMat(cv::Mat& out) const {
    const uint64_t rows = header_.height;
    const uint64_t cols = header_.width;
    const auto conversion = conversionFor(header_.pixelFormat);
    const bool yuv = header_.pixelFormat == kYuv444Packed;
    if (!yuv && !conversion) {
        return false;
    }
    const uint64_t bytesPerPixel = yuv || conversion->sourceType == CV_8UC3 ? 3 : 1;
    if (rows * cols * bytesPerPixel > imageCapacity_ || rows > INT32_MAX || cols > INT32_MAX) {
        return false;
    }
    const int height = static_cast<int>(rows);
    const int width = static_cast<int>(cols);
    if (out.rows != height || out.cols != width || out.type() != CV_8UC4) {
        spdlog::debug("Mat original size: {}, {}", out.rows, out.cols);
        spdlog::debug("resizing to size: {}, {}", height, width);
        out.create(height, width, CV_8UC4);
    }
    if (yuv) {
        for (int row = 0; row < height; ++row) {
            const uint8_t* source = image_.get() + static_cast<std::size_t>(row) * cols * 3;
            auto* target = out.ptr<uint8_t>(row);
            for (int column = 0; column < width; ++column, source += 3, target += 4) {
                const double u = source[0] - 128.0;
                const double y = source[1];
                const double v = source[2] - 128.0;
                target[0] = clampToByte(y - std::trunc(u * -1.77));
                target[1] = clampToByte(y - std::trunc(u * 0.344 + v * 0.714));
                target[2] = clampToByte(y - std::trunc(v * -1.403));
                target[3] = 255; // opaque, as the other conversions make it
            }
        }
        return true;
    }
    // Conversions run on the calling thread: the receive threads of many cameras already run side by side.
    cv::setNumThreads(0);
    const cv::Mat source(height, width, conversion->sourceType, image_.get());
    cv::cvtColor(source, out, conversion->code);
    return true;
}

} // namespace vela

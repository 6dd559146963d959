// Thumbnail formats, geometry and the CPU decimator for every camera format. Sources are built in buffers of
// exactly their frame size, so a read past the image shows up under AddressSanitizer.

#include "media/Thumbnail.h"
#include "LogCapture.h"
#include "media/ThumbnailDecimator.h"

#include <Quorvane/ZytTypes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

enum class Family { Pixels, Bayer, Yuv411, Yuv422 };
enum class Storage { Byte, Word, Packed, Yuv };

struct Format {
    const char* name;
    uint32_t code;
    uint32_t thumbnail;
    Family family;
    Storage storage;
    int channels;
    int shift; // bits below the kept 8 in a 16-bit word
};

constexpr uint32_t kMono8 = GVSP_PIX_MONO8;
constexpr uint32_t kGR8 = GVSP_PIX_BAYGR8;
constexpr uint32_t kRG8 = GVSP_PIX_BAYRG8;
constexpr uint32_t kGB8 = GVSP_PIX_BAYGB8;
constexpr uint32_t kBG8 = GVSP_PIX_BAYBG8;
constexpr uint32_t kRGB8 = GVSP_PIX_RGB8_PACKED;
constexpr uint32_t kBGR8 = GVSP_PIX_BGR8_PACKED;
constexpr uint32_t kYUV444 = GVSP_PIX_YUV444_PACKED;

using F = Family;
using S = Storage;

// Every camera format a thumbnail is made from, with the thumbnail format it must map to.
const std::vector<Format> kFormats = {
    {"Mono8", GVSP_PIX_MONO8, kMono8, F::Pixels, S::Byte, 1, 0},
    {"SDK Mono8", ZYT_PIX_MONO8, kMono8, F::Pixels, S::Byte, 1, 0},
    {"Mono10", GVSP_PIX_MONO10, kMono8, F::Pixels, S::Word, 1, 2},
    {"Mono12", GVSP_PIX_MONO12, kMono8, F::Pixels, S::Word, 1, 4},
    {"SDK Mono16", ZYT_PIX_MONO16, kMono8, F::Pixels, S::Word, 1, 8},
    {"Mono10Packed", GVSP_PIX_MONO10_PACKED, kMono8, F::Pixels, S::Packed, 1, 0},
    {"Mono12Packed", GVSP_PIX_MONO12_PACKED, kMono8, F::Pixels, S::Packed, 1, 0},
    {"BayerGR8", GVSP_PIX_BAYGR8, kGR8, F::Bayer, S::Byte, 1, 0},
    {"BayerRG8", GVSP_PIX_BAYRG8, kRG8, F::Bayer, S::Byte, 1, 0},
    {"BayerGB8", GVSP_PIX_BAYGB8, kGB8, F::Bayer, S::Byte, 1, 0},
    {"BayerBG8", GVSP_PIX_BAYBG8, kBG8, F::Bayer, S::Byte, 1, 0},
    {"SDK BayerGR8", ZYT_PIX_BAYGR8, kGR8, F::Bayer, S::Byte, 1, 0},
    {"SDK BayerRG8", ZYT_PIX_BAYRG8, kRG8, F::Bayer, S::Byte, 1, 0},
    {"SDK BayerGB8", ZYT_PIX_BAYGB8, kGB8, F::Bayer, S::Byte, 1, 0},
    {"BayerGR10", GVSP_PIX_BAYGR10, kGR8, F::Bayer, S::Word, 1, 2},
    {"BayerRG10", GVSP_PIX_BAYRG10, kRG8, F::Bayer, S::Word, 1, 2},
    {"BayerGB10", GVSP_PIX_BAYGB10, kGB8, F::Bayer, S::Word, 1, 2},
    {"BayerBG10", GVSP_PIX_BAYBG10, kBG8, F::Bayer, S::Word, 1, 2},
    {"BayerGR12", GVSP_PIX_BAYGR12, kGR8, F::Bayer, S::Word, 1, 4},
    {"BayerRG12", GVSP_PIX_BAYRG12, kRG8, F::Bayer, S::Word, 1, 4},
    {"BayerGB12", GVSP_PIX_BAYGB12, kGB8, F::Bayer, S::Word, 1, 4},
    {"BayerBG12", GVSP_PIX_BAYBG12, kBG8, F::Bayer, S::Word, 1, 4},
    {"SDK BayerGR16", ZYT_PIX_BAYGR16, kGR8, F::Bayer, S::Word, 1, 8},
    {"SDK BayerRG16", ZYT_PIX_BAYRG16, kRG8, F::Bayer, S::Word, 1, 8},
    {"SDK BayerGB16", ZYT_PIX_BAYGB16, kGB8, F::Bayer, S::Word, 1, 8},
    {"BayerGR10Packed", GVSP_PIX_BAYGR10_PACKED, kGR8, F::Bayer, S::Packed, 1, 0},
    {"BayerRG10Packed", GVSP_PIX_BAYRG10_PACKED, kRG8, F::Bayer, S::Packed, 1, 0},
    {"BayerGB10Packed", GVSP_PIX_BAYGB10_PACKED, kGB8, F::Bayer, S::Packed, 1, 0},
    {"BayerBG10Packed", GVSP_PIX_BAYBG10_PACKED, kBG8, F::Bayer, S::Packed, 1, 0},
    {"BayerGR12Packed", GVSP_PIX_BAYGR12_PACKED, kGR8, F::Bayer, S::Packed, 1, 0},
    {"BayerRG12Packed", GVSP_PIX_BAYRG12_PACKED, kRG8, F::Bayer, S::Packed, 1, 0},
    {"BayerGB12Packed", GVSP_PIX_BAYGB12_PACKED, kGB8, F::Bayer, S::Packed, 1, 0},
    {"BayerBG12Packed", GVSP_PIX_BAYBG12_PACKED, kBG8, F::Bayer, S::Packed, 1, 0},
    {"RGB8Packed", GVSP_PIX_RGB8_PACKED, kRGB8, F::Pixels, S::Byte, 3, 0},
    {"BGR8Packed", GVSP_PIX_BGR8_PACKED, kBGR8, F::Pixels, S::Byte, 3, 0},
    {"YUV444Packed", GVSP_PIX_YUV444_PACKED, kYUV444, F::Pixels, S::Byte, 3, 0},
    {"RGB10Packed", GVSP_PIX_RGB10_PACKED, kRGB8, F::Pixels, S::Word, 3, 2},
    {"BGR10Packed", GVSP_PIX_BGR10_PACKED, kBGR8, F::Pixels, S::Word, 3, 2},
    {"RGB12Packed", GVSP_PIX_RGB12_PACKED, kRGB8, F::Pixels, S::Word, 3, 4},
    {"BGR12Packed", GVSP_PIX_BGR12_PACKED, kBGR8, F::Pixels, S::Word, 3, 4},
    {"YUV411Packed", GVSP_PIX_YUV411_PACKED, kYUV444, F::Yuv411, S::Yuv, 1, 0},
    {"YUV422Packed", GVSP_PIX_YUV422_PACKED, kYUV444, F::Yuv422, S::Yuv, 1, 0},
};

uint64_t frameBytes(uint32_t width, uint32_t height, uint32_t format) {
    return uint64_t{width} * height * ((format >> 16) & 0xFF) / 8;
}

// The 8-bit value a thumbnail must show for channel c of source pixel x, y.
uint8_t valueAt(uint64_t x, uint64_t y, uint64_t c) {
    return static_cast<uint8_t>(x * 7 + y * 31 + c * 85 + 1);
}
// Chroma of YUV pixel group g.
uint8_t uOf(uint64_t g) {
    return static_cast<uint8_t>(g * 13 + 5);
}
uint8_t vOf(uint64_t g) {
    return static_cast<uint8_t>(g * 17 + 9);
}

struct YuvLayout {
    uint64_t pixels, bytes, u, v;
    uint64_t y[4];
};
constexpr YuvLayout kYuv411{4, 6, 0, 3, {1, 2, 4, 5}};
constexpr YuvLayout kYuv422{2, 4, 0, 2, {1, 3, 0, 0}};
const YuvLayout& yuvLayout(const Format& f) {
    return f.family == F::Yuv411 ? kYuv411 : kYuv422;
}

// A source image of exactly its frame size in which every pixel carries valueAt in the format's storage, with
// noise in the bits a thumbnail must drop. Bytes of a group that reaches past the frame's end are left out.
std::vector<uint8_t> encodeSource(const Format& f, uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes(frameBytes(width, height, f.code), 0xEE);
    const auto put = [&bytes](uint64_t at, uint8_t value) {
        if (at < bytes.size()) {
            bytes[at] = value;
        }
    };
    for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            const uint64_t p = y * width + x;
            for (uint64_t c = 0; c < static_cast<uint64_t>(f.channels); ++c) {
                const uint8_t v = valueAt(x, y, c);
                switch (f.storage) {
                case S::Byte:
                    put(p * f.channels + c, v);
                    break;
                case S::Word: {
                    // Noise below the kept bits, and above them up to the word's top: a sample is cut to
                    // its 8 bits, never saturated.
                    const uint32_t noise = 0xA5A5u & ((1u << f.shift) - 1);
                    const uint32_t above = 0x5A5Au << (8 + f.shift);
                    const uint32_t word = (uint32_t{v} << f.shift) | noise | above;
                    put((p * f.channels + c) * 2, static_cast<uint8_t>(word));
                    put((p * f.channels + c) * 2 + 1, static_cast<uint8_t>(word >> 8));
                    break;
                }
                case S::Packed:
                    put(p / 2 * 3 + (p % 2 == 0 ? 0 : 2), v);
                    put(p / 2 * 3 + 1, 0x5A); // the low bits of both samples
                    break;
                case S::Yuv: {
                    const YuvLayout& l = yuvLayout(f);
                    const uint64_t start = p / l.pixels * l.bytes;
                    put(start + l.u, uOf(p / l.pixels));
                    put(start + l.v, vOf(p / l.pixels));
                    put(start + l.y[p % l.pixels], v);
                    break;
                }
                }
            }
        }
    }
    return bytes;
}

// The thumbnail's bytes in the order the decimation visits the source: pixels every 2^e; Bayer 2 x 2 cells
// every 2^(e+1), top pixels then bottom pixels of each cell row; YUV pixel groups every 2^(e+2) (4:1:1) or
// 2^(e+1) (4:2:2) in every 2^e-th row. Cell and group positions past the image are 0 (YUV: U 128, Y 0, V
// 128).
std::vector<uint8_t> expectedThumbnail(const Format& f, uint32_t width, uint32_t height, int e) {
    std::vector<uint8_t> out;
    const uint64_t s = uint64_t{1} << e;
    const uint64_t size = frameBytes(width, height, f.code);
    switch (f.family) {
    case F::Pixels:
        for (uint64_t y = 0; y < height; y += s) {
            for (uint64_t x = 0; x < width; x += s) {
                for (uint64_t c = 0; c < static_cast<uint64_t>(f.channels); ++c) {
                    out.push_back(valueAt(x, y, c));
                }
            }
        }
        break;
    case F::Bayer:
        for (uint64_t y = 0; y < height; y += 2 * s) {
            for (uint64_t row : {y, y + 1}) {
                for (uint64_t x = 0; x < width; x += 2 * s) {
                    for (uint64_t column : {x, x + 1}) {
                        out.push_back(row < height && column < width ? valueAt(column, row, 0) : 0);
                    }
                }
            }
        }
        break;
    case F::Yuv411:
    case F::Yuv422: {
        const YuvLayout& l = yuvLayout(f);
        for (uint64_t y = 0; y < height; y += s) {
            for (uint64_t x = 0; x < width; x += s * l.pixels) {
                for (uint64_t column = x; column < x + l.pixels; ++column) {
                    if (column >= width) {
                        out.insert(out.end(), {128, 0, 128});
                        continue;
                    }
                    const uint64_t p = y * width + column;
                    const uint64_t start = p / l.pixels * l.bytes;
                    out.push_back(start + l.u < size ? uOf(p / l.pixels) : 128);
                    out.push_back(start + l.y[p % l.pixels] < size ? valueAt(column, y, 0) : 0);
                    out.push_back(start + l.v < size ? vOf(p / l.pixels) : 128);
                }
            }
        }
        break;
    }
    }
    return out;
}

// Thumbnail sides per family: {source width, height, e, thumbnail width, height}.
struct Sides {
    uint32_t width, height;
    int e;
    uint32_t thumbnailWidth, thumbnailHeight;
};
const std::map<Family, std::vector<Sides>> kSides = {
    {F::Pixels,
     {{640, 480, 0, 640, 480},
      {640, 480, 1, 320, 240},
      {640, 480, 2, 160, 120},
      {13, 7, 0, 13, 7},
      {13, 7, 1, 7, 4},
      {13, 7, 2, 4, 2}}},
    {F::Bayer,
     {{640, 480, 0, 640, 480},
      {640, 480, 1, 320, 240},
      {640, 480, 2, 160, 120},
      {13, 7, 0, 14, 8},
      {13, 7, 1, 8, 4},
      {13, 7, 2, 4, 2}}},
    {F::Yuv411,
     {{640, 480, 0, 640, 480},
      {640, 480, 1, 320, 240},
      {640, 480, 2, 160, 120},
      {13, 7, 0, 16, 7},
      {13, 7, 1, 8, 4},
      {13, 7, 2, 4, 2}}},
    {F::Yuv422,
     {{640, 480, 0, 640, 480},
      {640, 480, 1, 320, 240},
      {640, 480, 2, 160, 120},
      {13, 7, 0, 14, 7},
      {13, 7, 1, 8, 4},
      {13, 7, 2, 4, 2}}},
};

uint32_t thumbnailBytesPerPixel(uint32_t thumbnailFormat) {
    return thumbnailFormat == kRGB8 || thumbnailFormat == kBGR8 || thumbnailFormat == kYUV444 ? 3 : 1;
}

TEST(ThumbnailFormat, EveryCameraFormatMapsToItsThumbnailFormat) {
    for (const Format& f : kFormats) {
        EXPECT_EQ(ConvertToThumbnailFormat(f.code), f.thumbnail) << f.name;
    }
}

TEST(ThumbnailFormat, FormatsWithoutAThumbnailGiveZeroAndAreLogged) {
    testing_support::LogCapture log;
    // The SDK's Bayer BG and RGB formats and Mono16 are camera formats no thumbnail is made from.
    for (uint32_t code : {0u, ZYT_PIX_BAYBG8, ZYT_PIX_RGB24, GVSP_PIX_MONO16}) {
        EXPECT_EQ(ConvertToThumbnailFormat(code), 0u) << code;
        EXPECT_TRUE(log.hasLine("[error] ConvertToThumbnailFormat. No available conversion for format " +
                                std::to_string(code)));
        try {
            thumbnailGeometry({4, 4, code}, 0);
            ADD_FAILURE() << code;
        } catch (const ThumbnailException& e) {
            EXPECT_EQ(std::string(e.what()), "Unsupported pixel format " + std::to_string(code));
        }
    }
}

TEST(ThumbnailGeometry, SidesAndBytesForEveryFormatAtExponentsZeroToTwo) {
    for (const Format& f : kFormats) {
        for (const Sides& sides : kSides.at(f.family)) {
            const ThumbnailImageInfo t = thumbnailGeometry({sides.height, sides.width, f.code}, sides.e);
            const std::string label = std::string(f.name) + " " + std::to_string(sides.width) + "x" +
                                      std::to_string(sides.height) + " e" + std::to_string(sides.e);
            EXPECT_EQ(t.width, sides.thumbnailWidth) << label;
            EXPECT_EQ(t.height, sides.thumbnailHeight) << label;
            EXPECT_EQ(t.pixelFormat, f.thumbnail) << label;
            EXPECT_EQ(t.byteSize(), uint64_t{t.width} * t.height * thumbnailBytesPerPixel(f.thumbnail))
                << label;
        }
    }
    // Byte sizes read the bits per pixel from the code.
    EXPECT_EQ((ThumbnailImageInfo{240, 320, kRGB8}.byteSize()), 230400u);
    EXPECT_EQ((ThumbnailImageInfo{480, 640, GVSP_PIX_RGB12_PACKED}.byteSize()), 1843200u);
    EXPECT_EQ((ThumbnailImageInfo{480, 640, GVSP_PIX_MONO12_PACKED}.byteSize()), 460800u);
    EXPECT_EQ((ThumbnailImageInfo{480, 640, GVSP_PIX_YUV411_PACKED}.byteSize()), 460800u);
}

TEST(ThumbnailGeometry, NegativeExponentsAreRefusedAndHugeOnesKeepTheFirstCell) {
    EXPECT_THROW(thumbnailGeometry({480, 640, kMono8}, -1), ThumbnailException);
    EXPECT_THROW(thumbnailGeometry({480, 640, kMono8}, INT_MIN), ThumbnailException);
    for (int e : {32, 33, 63, 64, 1000, INT_MAX}) {
        EXPECT_EQ(thumbnailGeometry({UINT32_MAX, UINT32_MAX, kMono8}, e), (ThumbnailImageInfo{1, 1, kMono8}))
            << e;
        EXPECT_EQ(thumbnailGeometry({480, 640, kRG8}, e), (ThumbnailImageInfo{2, 2, kRG8})) << e;
        EXPECT_EQ(thumbnailGeometry({480, 640, GVSP_PIX_YUV411_PACKED}, e),
                  (ThumbnailImageInfo{1, 4, kYUV444}))
            << e;
    }
}

// Every format, exponent and a set of even and odd sides: the decimator returns the geometry, writes the
// thumbnail's bytes in visiting order and nothing beyond them. The larger sides have more rows than the
// decimator reads ahead of the row it converts, with odd and even widths, so rows asked for early and the
// last rows of the image (where nothing more lies ahead) are both covered.
TEST(ThumbnailDecimator, DecimatesEveryFormatAtEvenAndOddSides) {
    const std::vector<std::pair<uint32_t, uint32_t>> sides = {{64, 48}, {13, 7},    {6, 4},    {5, 3},
                                                              {2, 1},   {3, 5},     {258, 97}, {257, 101},
                                                              {20, 67}, {1030, 19}, {21, 66}};
    for (const Format& f : kFormats) {
        for (const auto& [width, height] : sides) {
            const std::vector<uint8_t> source = encodeSource(f, width, height);
            for (int e : {0, 1, 2}) {
                const std::string label = std::string(f.name) + " " + std::to_string(width) + "x" +
                                          std::to_string(height) + " e" + std::to_string(e);
                ThumbnailDecimator decimator(width, height);
                const ThumbnailImageInfo info{height, width, f.code};
                const ThumbnailImageInfo result = decimator.decimate(source.data(), info, e);
                ASSERT_EQ(result, thumbnailGeometry(info, e)) << label;

                const std::vector<uint8_t> expected = expectedThumbnail(f, width, height, e);
                ASSERT_EQ(expected.size(), result.byteSize()) << label;
                const uint8_t* buffer = decimator.getBuffer();
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer)) << label;
                EXPECT_TRUE(std::all_of(buffer + expected.size(), buffer + decimator.capacityBytes(),
                                        [](uint8_t b) { return b == 0; }))
                    << label;
            }
        }
    }
}

TEST(ThumbnailDecimator, KeepsMono8AsItIsAndReducesMono12ByFourBits) {
    const uint32_t w = 4, h = 2;
    const std::vector<uint8_t> mono8 = {1, 2, 3, 4, 5, 6, 7, 8};
    ThumbnailDecimator decimator(w, h);
    EXPECT_EQ(decimator.decimate(mono8.data(), {h, w, kMono8}, 0), (ThumbnailImageInfo{h, w, kMono8}));
    EXPECT_TRUE(std::equal(mono8.begin(), mono8.end(), decimator.getBuffer()));

    // Little-endian 12-bit samples 0x0FFF, 0x0123, 0x0800, 0x000F, ...
    const std::vector<uint16_t> samples = {0x0FFF, 0x0123, 0x0800, 0x000F, 0x0010, 0x0ABC, 0x0001, 0x0FF0};
    std::vector<uint8_t> mono12(samples.size() * 2);
    std::memcpy(mono12.data(), samples.data(), mono12.size());
    decimator.decimate(mono12.data(), {h, w, GVSP_PIX_MONO12}, 0);
    const std::vector<uint8_t> reduced = {0xFF, 0x12, 0x80, 0x00, 0x01, 0xAB, 0x00, 0xFF};
    EXPECT_TRUE(std::equal(reduced.begin(), reduced.end(), decimator.getBuffer()));
}

TEST(ThumbnailDecimator, ReducesDeepSamplesToTheirTopEightBits) {
    ThumbnailDecimator decimator(1, 1);
    const uint8_t rgb10[6] = {0xFF, 0x03, 0xFF, 0x03, 0x00, 0x02}; // 0x03FF, 0x03FF, 0x0200
    decimator.decimate(rgb10, {1, 1, GVSP_PIX_RGB10_PACKED}, 0);
    EXPECT_EQ(decimator.getBuffer()[0], 0xFF);
    EXPECT_EQ(decimator.getBuffer()[2], 0x80);
    const uint8_t mono12[2] = {0xFF, 0x0F};
    decimator.decimate(mono12, {1, 1, GVSP_PIX_MONO12}, 0);
    EXPECT_EQ(decimator.getBuffer()[0], 0xFF);
    const uint8_t mono10[2] = {0x00, 0x02};
    decimator.decimate(mono10, {1, 1, GVSP_PIX_MONO10}, 0);
    EXPECT_EQ(decimator.getBuffer()[0], 0x80);
    const uint8_t sdk16[2] = {0x34, 0x12}; // left-aligned: the high byte
    decimator.decimate(sdk16, {1, 1, ZYT_PIX_MONO16}, 0);
    EXPECT_EQ(decimator.getBuffer()[0], 0x12);
}

TEST(ThumbnailDecimator, ExponentOneOnAFourByFourBayerKeepsTheCellAtTheOrigin) {
    std::vector<uint8_t> bayer(16);
    for (std::size_t i = 0; i < bayer.size(); ++i) {
        bayer[i] = static_cast<uint8_t>(i);
    }
    ThumbnailDecimator decimator(4, 4);
    EXPECT_EQ(decimator.decimate(bayer.data(), {4, 4, kRG8}, 1), (ThumbnailImageInfo{2, 2, kRG8}));
    const std::vector<uint8_t> cell = {0, 1, 4, 5};
    EXPECT_TRUE(std::equal(cell.begin(), cell.end(), decimator.getBuffer()));
}

TEST(ThumbnailDecimator, Mono10PackedTakesTheHighBytesOfItsGroups) {
    // 4 x 2 pixels in four groups of three bytes: bytes 0 and 2 hold the high bits, byte 1 the low bits.
    const std::vector<uint8_t> packed = {10, 0xFF, 11, 12, 0xFF, 13, 20, 0xFF, 21, 22, 0xFF, 23};
    ThumbnailDecimator decimator(4, 2);
    decimator.decimate(packed.data(), {2, 4, GVSP_PIX_MONO10_PACKED}, 0);
    const std::vector<uint8_t> every = {10, 11, 12, 13, 20, 21, 22, 23};
    EXPECT_TRUE(std::equal(every.begin(), every.end(), decimator.getBuffer()));
    EXPECT_EQ(decimator.decimate(packed.data(), {2, 4, GVSP_PIX_MONO10_PACKED}, 1),
              (ThumbnailImageInfo{1, 2, kMono8}));
    EXPECT_EQ(decimator.getBuffer()[0], 10);
    EXPECT_EQ(decimator.getBuffer()[1], 12);
}

TEST(ThumbnailDecimator, Yuv411AtExponentOneTakesRunsOfFourEveryEightPixelsOfEverySecondRow) {
    const Format& yuv411 = *std::find_if(kFormats.begin(), kFormats.end(),
                                         [](const Format& f) { return f.code == GVSP_PIX_YUV411_PACKED; });
    const std::vector<uint8_t> source = encodeSource(yuv411, 640, 480);
    ThumbnailDecimator decimator(640, 480);
    ASSERT_EQ(decimator.decimate(source.data(), {480, 640, GVSP_PIX_YUV411_PACKED}, 1),
              (ThumbnailImageInfo{240, 320, kYUV444}));
    const uint8_t* out = decimator.getBuffer();
    for (uint64_t ty = 0; ty < 240; ++ty) {
        for (uint64_t tx = 0; tx < 320; ++tx) {
            const uint64_t x = tx / 4 * 8 + tx % 4;
            const uint64_t y = ty * 2;
            const uint64_t group = (y * 640 + x) / 4;
            const uint8_t* pixel = out + (ty * 320 + tx) * 3;
            ASSERT_EQ(pixel[0], uOf(group)) << tx << "," << ty;
            ASSERT_EQ(pixel[1], valueAt(x, y, 0)) << tx << "," << ty;
            ASSERT_EQ(pixel[2], vOf(group)) << tx << "," << ty;
        }
    }
}

TEST(ThumbnailDecimator, RefusesWhatItCannotConvertBeforeWritingAnything) {
    ThumbnailDecimator decimator(8, 8);
    const std::vector<uint8_t> image(16 * 16 * 3, 0x77); // the largest source below
    EXPECT_THROW(decimator.decimate(image.data(), {8, 8, ZYT_PIX_RGB24}, 0), ThumbnailException);
    EXPECT_THROW(decimator.decimate(image.data(), {8, 8, kMono8}, -1), ThumbnailException);
    // A thumbnail larger than the buffer the decimator was made for: a 16 x 16 RGB image kept whole needs
    // 768 bytes of the 384; at exponent 1 it fits.
    EXPECT_THROW(decimator.decimate(image.data(), {16, 16, kRGB8}, 0), ThumbnailException);
    // A one-pixel-wide YUV 4:1:1 image rounds up to a group of four pixels, more than six bytes a pixel.
    ThumbnailDecimator narrow(1, 1);
    EXPECT_THROW(narrow.decimate(image.data(), {1, 1, GVSP_PIX_YUV411_PACKED}, 0), ThumbnailException);
    const uint8_t* buffer = decimator.getBuffer();
    EXPECT_TRUE(std::all_of(buffer, buffer + decimator.capacityBytes(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(decimator.decimate(image.data(), {16, 16, kRGB8}, 1), (ThumbnailImageInfo{8, 8, kRGB8}));
}

TEST(ThumbnailDecimator, HugeExponentsKeepTheFirstPixel) {
    const Format& rgb12 = *std::find_if(kFormats.begin(), kFormats.end(),
                                        [](const Format& f) { return f.code == GVSP_PIX_RGB12_PACKED; });
    const std::vector<uint8_t> source = encodeSource(rgb12, 13, 7);
    ThumbnailDecimator decimator(13, 7);
    for (int e : {31, 32, 64, INT_MAX}) {
        EXPECT_EQ(decimator.decimate(source.data(), {7, 13, GVSP_PIX_RGB12_PACKED}, e),
                  (ThumbnailImageInfo{1, 1, kRGB8}));
        EXPECT_EQ(decimator.getBuffer()[0], valueAt(0, 0, 0));
        EXPECT_EQ(decimator.getBuffer()[2], valueAt(0, 0, 2));
    }
}

} // namespace

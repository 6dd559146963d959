/*
 * Exercises frame conversion and row reordering in the Quorvane SDK. OwnedFrame wraps a vector the
 * test owns in a CQuorvaneFrame, so CQuorvaneFrame::Convert and ZYT_FrameConvert write into known
 * bytes that the tests read back byte by byte or as little-endian words. The tests check
 * conversions from packed and unpacked mono, Bayer, YUV and RGB sources, and check refused
 * conversions for their error codes. CQuorvaneLineReorder::DestinationRow is checked first as a
 * row map and then as the map a reordering copy follows. The last test reorders a frame from a
 * simulated interleaved sensor and compares it with the same camera reloaded with a natural
 * read-out.
 */
#include "SimTestSupport.h"

#include <cstring>
#include <numeric>

namespace {

using namespace sim_test;
using Quorvane::CQuorvaneFrame;
using Quorvane::CQuorvaneLineReorder;

// A frame over memory the test owns.
struct OwnedFrame {
    // Holds the pixels. frame keeps a raw pointer into this vector, and since members are
    // destroyed in reverse order, frame goes first.
    std::vector<uint8_t> bytes;
    CQuorvaneFrame frame;

    // Takes the data by value and moves it into bytes before SetFrame runs, so the pointer handed
    // to the frame is the vector's final storage and the image size covers the whole vector.
    OwnedFrame(uint32_t format, uint32_t width, uint32_t height, std::vector<uint8_t> data)
        : bytes(std::move(data)) {
        frame.SetFrame(format, width, height, bytes.data(), bytes.size());
        frame.SetImageSize(bytes.size());
        frame.SetBufferHandle(nullptr, ZYT_BUFFER_FOREIGN);
    }
    // An output frame where only the capacity matters. Convert replaces the placeholder RGB12
    // format and 0 × 0 size, as the pixel-type checks after each call show. Too small a capacity
    // gives ZYT_ERR_BUFFER_TOO_SMALL.
    explicit OwnedFrame(size_t capacity) : bytes(capacity) {
        frame.SetFrame(GVSP_PIX_RGB12, 0, 0, bytes.data(), bytes.size());
    }
    // Reads 16-bit sample number index in little-endian order, so the bytes C0 AB give 0xABC0.
    uint16_t word(size_t index) const {
        return static_cast<uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
    }
};

TEST(FrameConvert, PackedSamplesUnpackToLeftAlignedWordsOrToTheirTopEightBits) {
    // Two 12-bit samples 0xABC, 0x123 and two 10-bit samples 0x2AB, 0x1CD, each pair in three bytes.
    OwnedFrame mono12(GVSP_PIX_MONO12_PACKED, 2, 1, {0xAB, 0x3C, 0x12});
    // In the 10-bit pair the middle byte 0x13 holds the low two bits of both samples: 0xAA << 2 |
    // (0x13 & 3) = 0x2AB, and 0x73 << 2 | (0x13 >> 4 & 3) = 0x1CD.
    OwnedFrame mono10(GVSP_PIX_MONO10_PACKED, 2, 1, {0xAA, 0x13, 0x73});
    OwnedFrame out(64);
    // In the 12-bit pair the middle byte 0x3C splits into nibbles, giving 0xAB << 4 | 0xC = 0xABC
    // and 0x12 << 4 | 0x3 = 0x123. Depth 0 puts each sample into a 16-bit word shifted to the top,
    // so 0xABC becomes 0xABC0.
    ASSERT_EQ(out.frame.Convert(mono12.frame, ZYT_COLOR_MONO, 0), ZYT_SUCCESS);
    EXPECT_EQ(out.frame.GetPixelType(), ZYT_PIX_MONO16);
    EXPECT_EQ(out.word(0), 0xABC0);
    EXPECT_EQ(out.word(1), 0x1230);
    // Depth 8 keeps the top eight bits of each 12-bit sample (0xABC becomes 0xAB), and the image
    // size shrinks to one byte per pixel.
    ASSERT_EQ(out.frame.Convert(mono12.frame, ZYT_COLOR_MONO, 8), ZYT_SUCCESS);
    EXPECT_EQ(out.frame.GetPixelType(), ZYT_PIX_MONO8);
    EXPECT_EQ(out.frame.GetImageSize(), 2u);
    EXPECT_EQ(out.bytes[0], 0xAB);
    EXPECT_EQ(out.bytes[1], 0x12);
    // A 10-bit sample moves up six places to fill 16 bits.
    ASSERT_EQ(out.frame.Convert(mono10.frame, ZYT_COLOR_MONO, 16), ZYT_SUCCESS);
    EXPECT_EQ(out.word(0), 0x2AB << 6);
    EXPECT_EQ(out.word(1), 0x1CD << 6);

    // Unpacked 12-bit data is one little-endian word per pixel: BC 0A is 0x0ABC, which widens to
    // 0xABC0 just as the packed form does.
    OwnedFrame mono12Words(GVSP_PIX_MONO12, 1, 1, {0xBC, 0x0A});
    ASSERT_EQ(out.frame.Convert(mono12Words.frame, ZYT_COLOR_MONO, 0), ZYT_SUCCESS);
    EXPECT_EQ(out.word(0), 0xABC0);
}

// A Bayer mosaic of one colour everywhere: each site holds its own channel's value.
std::vector<uint8_t> uniformMosaic(const char* pattern, uint32_t w, uint32_t h, int r, int g, int b) {
    // pattern names the four sites of a 2 × 2 tile row by row, and (y & 1) * 2 + (x & 1) picks one
    // of them. For "RGGB", pixel (1, 0) is 'G' and pixel (1, 1) is 'B'.
    std::vector<uint8_t> bytes(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const char site = pattern[(y & 1) * 2 + (x & 1)];
            bytes[size_t{y} * w + x] = static_cast<uint8_t>(site == 'R' ? r : site == 'G' ? g : b);
        }
    }
    return bytes;
}

TEST(FrameConvert, AUniformMosaicDemosaicsToItsColourForEveryPattern) {
    // Each Bayer format is paired with the tile layout that uniformMosaic must build for it.
    const std::pair<uint32_t, const char*> patterns[] = {{GVSP_PIX_BAYRG8, "RGGB"},
                                                         {GVSP_PIX_BAYGR8, "GRBG"},
                                                         {GVSP_PIX_BAYGB8, "GBRG"},
                                                         {GVSP_PIX_BAYBG8, "BGGR"}};
    for (const auto& [format, pattern] : patterns) {
        OwnedFrame mosaic(format, 6, 4, uniformMosaic(pattern, 6, 4, 200, 100, 50));
        // Room for 24 pixels of six bytes each, which is enough for three 16-bit channels.
        OwnedFrame out(6 * 4 * 6);
        ASSERT_EQ(out.frame.Convert(mosaic.frame, ZYT_COLOR_BGR, 8), ZYT_SUCCESS) << pattern;
        EXPECT_EQ(out.frame.GetPixelType(), ZYT_PIX_BGR24);
        // With one colour everywhere, every interpolated pixel, border pixels included, must equal
        // that colour exactly, in blue, green, red byte order.
        for (size_t i = 0; i < 24; ++i) {
            ASSERT_EQ(out.bytes[i * 3 + 0], 50) << pattern << " pixel " << i;
            ASSERT_EQ(out.bytes[i * 3 + 1], 100) << pattern << " pixel " << i;
            ASSERT_EQ(out.bytes[i * 3 + 2], 200) << pattern << " pixel " << i;
        }
        // RAW at depth 16 keeps the mosaic but multiplies each 8-bit sample by 257, which repeats
        // the byte in both halves: 200 becomes 51400, or 0xC8C8.
        ASSERT_EQ(out.frame.Convert(mosaic.frame, ZYT_COLOR_RAW, 16), ZYT_SUCCESS);
        EXPECT_EQ(out.word(0), pattern[0] == 'R' ? 200 * 257 : pattern[0] == 'G' ? 100 * 257 : 50 * 257);
    }
}

TEST(FrameConvert, YuvAndRgbSourcesBecomeBgr) {
    // U Y V Y: grey 128, and a strong red.
    OwnedFrame grey(GVSP_PIX_YUV422_PACKED, 2, 1, {128, 128, 128, 128});
    OwnedFrame red(GVSP_PIX_YUV444_PACKED, 1, 1, {85, 76, 255});
    OwnedFrame rgb(GVSP_PIX_RGB8_PACKED, 1, 1, {10, 20, 30});
    OwnedFrame out(64);
    // In 4:2:2 two pixels share one U and one V, so four source bytes yield two BGR pixels, six
    // bytes in all.
    ASSERT_EQ(out.frame.Convert(grey.frame, ZYT_COLOR_BGR, 8), ZYT_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin(), out.bytes.begin() + 6),
              (std::vector<uint8_t>{128, 128, 128, 128, 128, 128}));
    ASSERT_EQ(out.frame.Convert(red.frame, ZYT_COLOR_BGR, 8), ZYT_SUCCESS);
    // The test allows three levels of rounding per channel for the YUV to RGB step.
    EXPECT_LE(out.bytes[0], 3);
    EXPECT_LE(out.bytes[1], 3);
    EXPECT_GE(out.bytes[2], 252);
    // Depth 0 on an 8-bit source yields 8-bit BGR, and only the channel order flips.
    ASSERT_EQ(out.frame.Convert(rgb.frame, ZYT_COLOR_BGR, 0), ZYT_SUCCESS);
    EXPECT_EQ(out.frame.GetPixelType(), ZYT_PIX_BGR24);
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin(), out.bytes.begin() + 3),
              (std::vector<uint8_t>{30, 20, 10}));
}

TEST(FrameConvert, ConversionsItCannotDoAreRefused) {
    OwnedFrame yuv(GVSP_PIX_YUV422_PACKED, 2, 1, {128, 128, 128, 128});
    OwnedFrame unknown(0x01080099, 2, 1, {1, 2});
    OwnedFrame mono(GVSP_PIX_MONO8, 4, 4, std::vector<uint8_t>(16, 7));
    OwnedFrame small(8);
    OwnedFrame out(256);
    // From YUV only BGR output is accepted here, and RAW is refused.
    EXPECT_EQ(out.frame.Convert(yuv.frame, ZYT_COLOR_RAW, 0), ZYT_ERR_NOT_SUPPORTED);
    // A pixel format code the converter does not know is refused.
    EXPECT_EQ(out.frame.Convert(unknown.frame, ZYT_COLOR_BGR, 8), ZYT_ERR_NOT_SUPPORTED);
    // A depth of 12 is an invalid argument for BGR, unlike the 0 and 8 accepted above.
    EXPECT_EQ(out.frame.Convert(mono.frame, ZYT_COLOR_BGR, 12), ZYT_ERR_INVALID_ARGUMENT);
    // A 4 × 4 mono frame as BGR needs 48 bytes, more than the 8 that small holds.
    EXPECT_EQ(small.frame.Convert(mono.frame, ZYT_COLOR_BGR, 8), ZYT_ERR_BUFFER_TOO_SMALL);
    // With a reorder handle, the row count must be one its order can map, and 4 rows is not.
    const CQuorvaneLineReorder reorder(ZYT_LINE_ORDER_GSPINT4521);
    EXPECT_EQ(ZYT_FrameConvert(&mono.frame, &out.frame, 0, 0, &reorder), ZYT_ERR_NOT_SUPPORTED)
        << "4 rows are no GSPINT4521 frame";
}

TEST(LineOrder, RowMapsPutEachSourceRowOnItsImageRow) {
    struct Case {
        ZYT_LINE_ORDER order;
        uint32_t rows;
        std::vector<std::pair<uint32_t, int64_t>> moves;
    };
    // Each move pairs a source row with its destination. For GSPINT4521 at 32 rows, odd rows fill
    // rows 0, 4, 8 and 12 from the top and even rows fill 31 and 27 from the bottom. The binned
    // order sends source rows 0 and 1 to the bottom and rows 2 and 3 to the top. A result of -1
    // marks a row count the order cannot map, and NATURAL leaves rows in place.
    const Case cases[] = {
        {ZYT_LINE_ORDER_GSPINT4521, 32, {{1, 0}, {3, 4}, {5, 8}, {7, 12}, {0, 31}, {2, 27}}},
        {ZYT_LINE_ORDER_GSPINT4521_BIN, 32, {{0, 31}, {1, 27}, {2, 0}, {3, 4}}},
        {ZYT_LINE_ORDER_IMX661, 8, {{0, 3}, {1, 7}, {2, 2}, {3, 6}, {4, 1}, {5, 5}, {6, 0}, {7, 4}}},
        {ZYT_LINE_ORDER_GSPINT4521, 48, {{0, -1}}},
        {ZYT_LINE_ORDER_IMX661, 7, {{0, -1}}},
        {ZYT_LINE_ORDER_NATURAL, 5, {{3, 3}}},
    };
    for (const auto& c : cases) {
        for (const auto& [y, row] : c.moves) {
            EXPECT_EQ(CQuorvaneLineReorder::DestinationRow(c.order, y, c.rows), row)
                << "order " << c.order << " rows " << c.rows << " y " << y;
        }
    }
    // Every mappable order must be a permutation that hits each destination row exactly once. A -1
    // cast to size_t, or any row past the end, makes at() throw, which fails the test.
    for (const ZYT_LINE_ORDER order :
         {ZYT_LINE_ORDER_GSPINT4521, ZYT_LINE_ORDER_GSPINT4521_BIN, ZYT_LINE_ORDER_IMX661}) {
        for (const uint32_t rows : {32u, 64u, 1088u}) {
            std::vector<int> hits(rows, 0);
            for (uint32_t y = 0; y < rows; ++y) {
                ++hits.at(static_cast<size_t>(CQuorvaneLineReorder::DestinationRow(order, y, rows)));
            }
            EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), static_cast<long>(rows))
                << order << " " << rows;
        }
    }
}

TEST(LineOrder, ACopyWithTheHandleMovesWholeRowsPaddingIncluded) {
    const uint32_t rows = 32;
    const uint32_t width = 3;
    const uint32_t padding = 2;
    std::vector<uint8_t> data(size_t{rows} * (width + padding));
    // Rows are five bytes apart (three pixels plus two bytes of padding), and every byte of a row
    // holds its source row index, so each byte shows where it came from.
    for (uint32_t y = 0; y < rows; ++y) {
        std::fill_n(data.begin() + y * (width + padding), width + padding, static_cast<uint8_t>(y));
    }
    OwnedFrame source(GVSP_PIX_MONO8, width, rows, data);
    // Padding is set after construction; the image size already covers it because it comes from
    // the whole vector.
    source.frame.SetPaddingX(padding);
    source.frame.SetFrameId(42);
    OwnedFrame target(data.size());
    const CQuorvaneLineReorder reorder(ZYT_LINE_ORDER_GSPINT4521);
    // With the two zero arguments and a reorder handle, the call is a plain row copy that keeps
    // MONO8 and carries over the frame id.
    ASSERT_EQ(ZYT_FrameConvert(&source.frame, &target.frame, 0, 0, &reorder), ZYT_SUCCESS);
    EXPECT_EQ(target.frame.GetPixelType(), GVSP_PIX_MONO8);
    EXPECT_EQ(target.frame.GetFrameId(), 42);
    EXPECT_EQ(target.frame.GetImage(), target.bytes.data()) << "the target keeps its own buffer";
    for (uint32_t y = 0; y < rows; ++y) {
        const auto row =
            static_cast<size_t>(CQuorvaneLineReorder::DestinationRow(ZYT_LINE_ORDER_GSPINT4521, y, rows));
        for (uint32_t x = 0; x < width + padding; ++x) {
            // Padding bytes are checked too, so the copy must move whole strides, not only width
            // bytes.
            ASSERT_EQ(target.bytes[row * (width + padding) + x], y) << "source row " << y;
        }
    }
}

TEST(FrameConvert, AScratchFrameKeepsItsConversionBufferAcrossCallsAndSharesItWithCopies) {
    OwnedFrame mosaic(GVSP_PIX_BAYRG8, 6, 4, uniformMosaic("RGGB", 6, 4, 90, 60, 30));
    CQuorvaneFrame scratch;
    // SetFrame and SetConversionSettings are called before AllocateFrameBufferConversion, which
    // gives the frame a buffer of its own at GetImage.
    scratch.SetFrame(GVSP_PIX_RGB12, 6, 4);
    scratch.SetConversionSettings(ZYT_COLOR_BGR, 8);
    ASSERT_EQ(scratch.AllocateFrameBufferConversion(), ZYT_SUCCESS);
    uint8_t* buffer = scratch.GetImage();
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(scratch.Convert(mosaic.frame, ZYT_COLOR_BGR, 8, 1), ZYT_SUCCESS);
    EXPECT_EQ(scratch.GetPixelType(), ZYT_PIX_BGR24);
    // Byte 2 of the first BGR pixel is its red channel, 90 in this mosaic.
    EXPECT_EQ(scratch.GetImage()[2], 90);

    // The copy is taken before the release, so it still refers to the buffer when scratch lets go
    // of it.
    CQuorvaneFrame copy = scratch;
    scratch.SetFrame(GVSP_PIX_RGB12, 6, 4);
    ASSERT_EQ(scratch.AllocateFrameBufferConversion(), ZYT_SUCCESS);
    EXPECT_EQ(scratch.GetImage(), buffer) << "a large enough conversion buffer is reused";
    scratch.ReleaseFrameBufferConversion();
    EXPECT_EQ(copy.GetImage()[2], 90) << "the copy keeps the shared buffer alive";

    // The settings stored in a frame drive ZYT_FrameConvert when it is told to apply them.
    CQuorvaneFrame target;
    target.SetFrame(GVSP_PIX_RGB12, 6, 4);
    target.SetConversionSettings(ZYT_COLOR_MONO, 16);
    ASSERT_EQ(target.AllocateFrameBufferConversion(), ZYT_SUCCESS);
    // The target's stored MONO 16 settings decide the output, which gives MONO16 from a Bayer
    // source.
    ASSERT_EQ(ZYT_FrameConvert(&mosaic.frame, &target, 1, 1, nullptr), ZYT_SUCCESS);
    EXPECT_EQ(target.GetPixelType(), ZYT_PIX_MONO16);
    // UpdateFrame takes the source's pixel type, here BAYRG8.
    target.UpdateFrame(mosaic.frame);
    EXPECT_EQ(target.GetConversionColor(), ZYT_COLOR_MONO) << "UpdateFrame leaves the conversion settings";
    EXPECT_EQ(target.GetPixelType(), GVSP_PIX_BAYRG8);
}

class SensorReadout : public SimRigTest {};

// One frame of a camera, copied out of its buffer.
std::vector<uint8_t> grabFrame(uint32_t serial, CQuorvaneFrame& frame,
                               Quorvane::CQuorvaneLineReorder** reorder) {
    // cam lives only inside this call, so before returning the image is copied out and any reorder
    // order is copied into a static object.
    StreamingCamera cam(serial, 2);
    // These use EXPECT rather than ASSERT, because ASSERT macros can only be used in functions
    // that return void.
    EXPECT_EQ(cam.result, ZYT_SUCCESS);
    EXPECT_EQ(cam.start(), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_CameraGetFrame(&cam.camera, &frame, 2000), ZYT_SUCCESS);
    // The bytes are copied while the frame is still held, before it is queued back below.
    std::vector<uint8_t> bytes(frame.GetImage(), frame.GetImage() + frame.GetImageSize());
    // Static so that the pointer handed out stays valid after cam is gone. Each call that finds a
    // LineReorder overwrites its order.
    static CQuorvaneLineReorder handle;
    // A null reorder argument skips the lookup. Otherwise the result stays null unless the camera
    // has a LineReorder.
    if (reorder != nullptr) {
        *reorder = nullptr;
        if (cam.camera.LineReorder != nullptr) {
            handle.SetOrder(cam.camera.LineReorder->Order());
            *reorder = &handle;
        }
    }
    ZYT_CameraQueueFrame(&cam.camera, &frame);
    return bytes;
}

TEST_F(SensorReadout, ReorderingAnInterleavedSensorsFrameGivesTheImageANaturalSensorDelivers) {
    CQuorvaneFrame frame;
    Quorvane::CQuorvaneLineReorder* reorder = nullptr;
    auto interleaved = grabFrame(kReorder, frame, &reorder);
    ASSERT_NE(reorder, nullptr);
    // The grabbed bytes are wrapped again, so the source owns its memory apart from the camera's
    // frame.
    OwnedFrame source(frame.GetPixelType(), frame.GetWidth(), frame.GetHeight(), interleaved);
    // Same byte count as the source, since reordering only moves rows.
    OwnedFrame pool(interleaved.size());
    ASSERT_EQ(ZYT_FrameConvert(&source.frame, &pool.frame, 0, 0, reorder), ZYT_SUCCESS);

    // The same camera with a natural read-out.
    quorvane_sim::loadRigJson(R"({ "ports": [{ "deviceId": 1, "port": 1, "address": "10.10.2.1" }],
        "cameras": [{ "serial": 31000003, "model": "QV-0800M", "adapter": { "deviceId": 1, "port": 1 },
                      "ip": "10.10.2.13", "sensor": [128, 128], "frameRate": 100, "maxFrameRate": 1000 }] })");
    const auto natural = grabFrame(kReorder, frame, nullptr);
    ASSERT_EQ(natural.size(), pool.bytes.size());
    // Both carry their stamp in the first bytes of source row 0, which the reorder puts on the last row.
    const size_t row = frame.GetWidth();
    const size_t stampRow =
        static_cast<size_t>(CQuorvaneLineReorder::DestinationRow(reorder->Order(), 0, 128));
    for (size_t y = 0; y < 128; ++y) {
        // Row 0 and stampRow each hold a stamp in one image or the other, so both rows are
        // compared only after the stamp's bytes.
        const size_t skip = y == 0 || y == stampRow ? sizeof(quorvane_sim::FrameStamp) : 0;
        ASSERT_TRUE(std::equal(natural.begin() + static_cast<long>(y * row + skip),
                               natural.begin() + static_cast<long>((y + 1) * row),
                               pool.bytes.begin() + static_cast<long>(y * row + skip)))
            << "row " << y;
    }
}

} // namespace

/*
 * Tests the pixel-format helpers on frames built over bytes the test owns. It covers the class
 * predicates, wrapFrame's header over a frame's own pixels, convertToMono and convertToBgr at
 * 8-bit and full depth, and the code and text of each FormatConvertException. OwnedFrame keeps the
 * vector alive for as long as the frame that points into it, words builds 16-bit buffers,
 * uniformMosaic builds one-colour Bayer mosaics, and refusal captures an exception. Expected
 * values are worked samples or OpenCV run directly on the same data. Several checks compare result
 * pointers to show which buffer the result lives in: the source, the reused scratch frame, or a
 * caller's target Mat.
 */
#include "pixels/PixelConversion.h"

#include "tessel/Protocol.h"

#include <Quorvane/ZytTypes.h>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

using namespace FormatConversion;
using Quorvane::CQuorvaneFrame;

namespace {

// A frame over bytes the test owns.
struct OwnedFrame {
    // Declared before frame, so the vector already holds the moved-in data when the constructor
    // body hands bytes.data() to SetFrame.
    std::vector<uint8_t> bytes;
    CQuorvaneFrame frame;

    OwnedFrame(uint32_t format, uint32_t width, uint32_t height, std::vector<uint8_t> data)
        : bytes(std::move(data)) {
        frame.SetFrame(format, width, height, bytes.data(), bytes.size());
    }
};

// Copies the words' bytes as they lie in memory, so on a little-endian host 0xABC0 becomes {0xC0,
// 0xAB}, the 16-bit layout the frames expect.
std::vector<uint8_t> words(const std::vector<uint16_t>& values) {
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// A mosaic of one colour everywhere: each site holds its own channel's value. pattern names the 2x2 block row
// by row ("RGGB" for BayerRG). 16-bit samples are stored as little-endian words.
std::vector<uint8_t> uniformMosaic(const char* pattern, uint32_t width, uint32_t height, int bytesPerSample,
                                   int red, int green, int blue) {
    std::vector<uint8_t> bytes(size_t{width} * height * static_cast<size_t>(bytesPerSample));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The low bits of y and x pick the row and column in the 2x2 block. For "RGGB", x 1, y
            // 0 gives index 1 ('G'), and x 1, y 1 gives index 3 ('B').
            const char site = pattern[(y & 1) * 2 + (x & 1)];
            const int value = site == 'R' ? red : site == 'G' ? green : blue;
            const size_t at = (size_t{y} * width + x) * static_cast<size_t>(bytesPerSample);
            // Low byte first. For example, a red of 200 * 256 = 51200 is stored as 0x00, 0xC8.
            bytes[at] = static_cast<uint8_t>(value & 0xFF);
            if (bytesPerSample == 2) {
                bytes[at + 1] = static_cast<uint8_t>(value >> 8);
            }
        }
    }
    return bytes;
}

// Runs the call and returns the code and text of the exception it must raise.
std::pair<int32_t, std::string> refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const FormatConvertException& e) {
        return {e.code, e.what()};
    }
    // Returning {SUCCESS, ""} after recording the failure makes the caller's comparison fail too,
    // so the missing exception is reported twice rather than passing silently.
    ADD_FAILURE() << "no FormatConvertException";
    return {tessel::SUCCESS, {}};
}

TEST(PixelFormatClasses, EachCodeBelongsToExactlyTheExpectedClass) {
    // M mono, B Bayer, R RGB, G BGR, Y YUV, - none.
    // clang-format off
    const std::pair<uint32_t, char> table[] = {
        {GVSP_PIX_MONO8, 'M'},          {GVSP_PIX_MONO10, 'M'},         {GVSP_PIX_MONO10_PACKED, 'M'},
        {GVSP_PIX_MONO12, 'M'},         {GVSP_PIX_MONO12_PACKED, 'M'},  {GVSP_PIX_MONO16, '-'},
        {GVSP_PIX_BAYGR8, 'B'},         {GVSP_PIX_BAYRG8, 'B'},         {GVSP_PIX_BAYGB8, 'B'},
        {GVSP_PIX_BAYBG8, 'B'},         {GVSP_PIX_BAYGR10, 'B'},        {GVSP_PIX_BAYRG10, 'B'},
        {GVSP_PIX_BAYGB10, 'B'},        {GVSP_PIX_BAYBG10, 'B'},        {GVSP_PIX_BAYGR12, 'B'},
        {GVSP_PIX_BAYRG12, 'B'},        {GVSP_PIX_BAYGB12, 'B'},        {GVSP_PIX_BAYBG12, 'B'},
        {GVSP_PIX_BAYGR10_PACKED, 'B'}, {GVSP_PIX_BAYRG10_PACKED, 'B'}, {GVSP_PIX_BAYGB10_PACKED, 'B'},
        {GVSP_PIX_BAYBG10_PACKED, 'B'}, {GVSP_PIX_BAYGR12_PACKED, 'B'}, {GVSP_PIX_BAYRG12_PACKED, 'B'},
        {GVSP_PIX_BAYGB12_PACKED, 'B'}, {GVSP_PIX_BAYBG12_PACKED, 'B'}, {GVSP_PIX_RGB8_PACKED, 'R'},
        {GVSP_PIX_BGR8_PACKED, 'G'},    {GVSP_PIX_RGB10_PACKED, 'R'},   {GVSP_PIX_BGR10_PACKED, 'G'},
        {GVSP_PIX_RGB12_PACKED, 'R'},   {GVSP_PIX_BGR12_PACKED, 'G'},   {GVSP_PIX_YUV411_PACKED, 'Y'},
        {GVSP_PIX_YUV422_PACKED, 'Y'},  {GVSP_PIX_YUV444_PACKED, 'Y'},  {ZYT_PIX_MONO8, 'M'},
        {ZYT_PIX_MONO16, 'M'},          {ZYT_PIX_BAYGB8, 'B'},          {ZYT_PIX_BAYGB16, 'B'},
        {ZYT_PIX_BAYGR8, 'B'},          {ZYT_PIX_BAYGR16, 'B'},         {ZYT_PIX_BAYRG8, 'B'},
        {ZYT_PIX_BAYRG16, 'B'},         {ZYT_PIX_BAYBG8, '-'},          {ZYT_PIX_BAYBG16, '-'},
        {ZYT_PIX_RGB24, 'R'},           {ZYT_PIX_RGB48, 'R'},           {ZYT_PIX_BGR24, 'G'},
        {ZYT_PIX_BGR48, 'G'},           {0, '-'},                       {0x7FFFFFFF, '-'},
    };
    // clang-format on
    for (const auto& [code, expected] : table) {
        const auto format = static_cast<int32_t>(code);
        // Each predicate adds its own letter, so a code claimed by two classes yields two letters
        // and fails, just as a code in the wrong class does.
        const std::string classes =
            std::string(isMonoPixelFormat(format) ? "M" : "") + (isBayerPixelFormat(format) ? "B" : "") +
            (isRgbPixelFormat(format) ? "R" : "") + (isBgrPixelFormat(format) ? "G" : "") +
            (isYuvPixelFormat(format) ? "Y" : "");
        EXPECT_EQ(classes, expected == '-' ? "" : std::string(1, expected)) << std::hex << code;
    }
}

TEST(WrapFrame, IsAHeaderOverTheFramesOwnPixelsOfTheFormatsElementType) {
    const std::pair<uint32_t, int> table[] = {
        {GVSP_PIX_MONO8, CV_8UC1},   {GVSP_PIX_BAYBG8, CV_8UC1},      {ZYT_PIX_BAYGR8, CV_8UC1},
        {ZYT_PIX_MONO8, CV_8UC1},    {GVSP_PIX_RGB8_PACKED, CV_8UC3}, {GVSP_PIX_BGR8_PACKED, CV_8UC3},
        {ZYT_PIX_RGB24, CV_8UC3},    {ZYT_PIX_BGR24, CV_8UC3},        {ZYT_PIX_MONO16, CV_16UC1},
        {ZYT_PIX_BAYRG16, CV_16UC1}, {ZYT_PIX_RGB48, CV_16UC3},       {ZYT_PIX_BGR48, CV_16UC3},
    };
    // 72 bytes cover a 4x3 frame at the widest entry in the table: 16-bit three-channel data at
    // six bytes per pixel.
    std::vector<uint8_t> pixels(4 * 3 * 6);
    for (const auto& [format, type] : table) {
        CQuorvaneFrame frame;
        frame.SetFrame(format, 4, 3, pixels.data(), pixels.size());
        const cv::Mat image = wrapFrame(frame);
        EXPECT_EQ(image.type(), type) << std::hex << format;
        EXPECT_EQ(image.rows, 3);
        EXPECT_EQ(image.cols, 4);
        // Equal data pointers show that wrapFrame copies nothing. The Mat is only a header over
        // the frame's buffer.
        EXPECT_EQ(image.data, pixels.data());
        EXPECT_TRUE(image.isContinuous());
    }

    CQuorvaneFrame packed;
    packed.SetFrame(GVSP_PIX_MONO12_PACKED, 4, 3, pixels.data(), pixels.size());
    // Packed mono has no matching element type, so wrapFrame refuses it with NOT_SUPPORTED. The
    // text carries the format code in decimal.
    EXPECT_EQ(refusal([&] { wrapFrame(packed); }),
              std::make_pair(int32_t{tessel::NOT_SUPPORTED},
                             std::string("Pixel type (17563654) not supported for frame conversion")));
}

TEST(ConvertToMono, UnpackedMonoIsWrappedInPlaceAndScaledToEightBitsOnlyWhenDeeper) {
    CQuorvaneFrame scratch;
    OwnedFrame mono8(ZYT_PIX_MONO8, 2, 1, {7, 250});
    // 8-bit mono comes back as a header over the frame's own bytes, even when 8 bits are asked
    // for, and scratch is left alone.
    const cv::Mat same = convertToMono(mono8.frame, scratch, true);
    EXPECT_EQ(same.data, mono8.bytes.data());
    EXPECT_EQ(same.type(), CV_8UC1);

    // Left-aligned words: the top byte is the 8-bit value, rounded to the nearest.
    OwnedFrame mono16(ZYT_PIX_MONO16, 3, 1, words({0xABC0, 0x0080, 0xFFFF}));
    const cv::Mat deep = convertToMono(mono16.frame, scratch, false);
    EXPECT_EQ(deep.data, mono16.bytes.data());
    EXPECT_EQ(deep.type(), CV_16UC1);
    const cv::Mat scaled = convertToMono(mono16.frame, scratch, true);
    ASSERT_EQ(scaled.type(), CV_8UC1);
    // Scaling divides by 256 and rounds. 0xABC0 is 171.75, which gives 172 (0xAC). 0x0080 is
    // exactly 0.5, which gives 0. 0xFFFF is about 255.996, which rounds to 256 and saturates to
    // 255.
    EXPECT_EQ(scaled.at<uint8_t>(0, 0), 0xAC);
    EXPECT_EQ(scaled.at<uint8_t>(0, 1), 0);
    EXPECT_EQ(scaled.at<uint8_t>(0, 2), 255);
    // Scaling writes into a new Mat, so the frame's words keep their values.
    EXPECT_EQ(mono16.bytes, words({0xABC0, 0x0080, 0xFFFF})) << "the source must stay as it was";
}

TEST(ConvertToMono, CameraMonoGoesThroughTheSdkIntoTheReusedScratchFrame) {
    // Two 12-bit samples 0xABC and 0x123 packed into three bytes.
    OwnedFrame packed(GVSP_PIX_MONO12_PACKED, 2, 1, {0xAB, 0x3C, 0x12});
    CQuorvaneFrame scratch;
    const cv::Mat eight = convertToMono(packed.frame, scratch, true);
    ASSERT_EQ(eight.type(), CV_8UC1);
    // The SDK unpacks into scratch, and the result is a header over scratch's image rather than
    // over the source. The 8-bit output keeps each sample's top eight bits: 0xAB from 0xABC and
    // 0x12 from 0x123.
    EXPECT_EQ(eight.data, scratch.GetImage());
    EXPECT_EQ(eight.at<uint8_t>(0, 0), 0xAB);
    EXPECT_EQ(eight.at<uint8_t>(0, 1), 0x12);
    uint8_t* const buffer = scratch.GetImage();

    const cv::Mat deep = convertToMono(packed.frame, scratch, false);
    ASSERT_EQ(deep.type(), CV_16UC1);
    // At full depth the 12 bits are left-aligned in 16, so 0xABC becomes 0xABC0. The pointer check
    // shows that scratch keeps its buffer between calls.
    EXPECT_EQ(deep.data, buffer) << "the scratch frame's buffer is reused";
    EXPECT_EQ(deep.at<uint16_t>(0, 0), 0xABC0);
    EXPECT_EQ(deep.at<uint16_t>(0, 1), 0x1230);

    OwnedFrame mono8(GVSP_PIX_MONO8, 2, 1, {3, 200});
    for (const bool eightBit : {true, false}) {
        const cv::Mat plain = convertToMono(mono8.frame, scratch, eightBit);
        ASSERT_EQ(plain.type(), CV_8UC1);
        EXPECT_EQ(plain.data, mono8.bytes.data()) << "8-bit mono needs no conversion";
    }
}

TEST(FormatConversion, RefusesFormatsOutsideEachConversion) {
    CQuorvaneFrame scratch;
    std::vector<uint8_t> pixels(64);
    // Each frame points at the shared 64-byte buffer, which is more than any 2x2 format used here
    // needs.
    const auto frameOf = [&](uint32_t format) {
        CQuorvaneFrame frame;
        frame.SetFrame(format, 2, 2, pixels.data(), pixels.size());
        return frame;
    };
    const auto notSupported = [](const std::string& text) {
        return std::make_pair(int32_t{tessel::NOT_SUPPORTED}, text);
    };
    // Each conversion refuses formats outside its classes: mono to BGR, Bayer to mono, and
    // GVSP_PIX_MONO16, which is in no class, in both directions. colorConvertToBgr also refuses a
    // mono code.
    EXPECT_EQ(refusal([&] { convertToBgr(frameOf(GVSP_PIX_MONO8), scratch, true); }),
              notSupported("Unsupported conversion from pixel type (17301505) to BGR"));
    EXPECT_EQ(refusal([&] { convertToBgr(frameOf(ZYT_PIX_MONO8), scratch, false); }),
              notSupported("Unsupported conversion from pixel type (554188801) to BGR"));
    EXPECT_EQ(refusal([&] { convertToMono(frameOf(GVSP_PIX_BAYRG8), scratch, true); }),
              notSupported("Unsupported conversion from pixel type (17301513) to mono"));
    EXPECT_EQ(refusal([&] { convertToMono(frameOf(GVSP_PIX_MONO16), scratch, true); }),
              notSupported("Unsupported conversion from pixel type (17825799) to mono"));
    EXPECT_EQ(refusal([&] { convertToBgr(frameOf(GVSP_PIX_MONO16), scratch, false); }),
              notSupported("Unsupported conversion from pixel type (17825799) to BGR"));
    EXPECT_EQ(refusal([&] { colorConvertToBgr(cv::Mat(2, 2, CV_8UC1), int32_t{GVSP_PIX_MONO8}); }),
              notSupported("Pixel type (17301505) not supported for frame conversion to BGR"));
}

TEST(FormatConversion, FailuresOfTheSdkAndOfOpenCvAreGeneralFailures) {
    CQuorvaneFrame scratch;
    CQuorvaneFrame noPixels;
    // Null pixels make the SDK conversion itself fail, which convertWithSdk reports as GENERAL
    // with the SDK's status in parentheses.
    noPixels.SetFrame(GVSP_PIX_BAYRG8, 4, 4, nullptr);
    EXPECT_EQ(refusal([&] { convertWithSdk(noPixels, scratch, ZYT_COLOR_BGR, true); }),
              std::make_pair(int32_t{tessel::GENERAL}, std::string("Convert failed (2)")));

    CQuorvaneFrame empty;
    uint8_t byte = 0;
    // A 0x0 frame fails earlier, when the scratch buffer is allocated. This is also GENERAL.
    empty.SetFrame(GVSP_PIX_BAYRG8, 0, 0, &byte, 1);
    EXPECT_EQ(
        refusal([&] { convertWithSdk(empty, scratch, ZYT_COLOR_BGR, true); }),
        std::make_pair(int32_t{tessel::GENERAL}, std::string("Conversion buffer allocation failed: 2")));

    // A mosaic must have one channel.
    const auto [code, text] =
        refusal([] { colorConvertToBgr(cv::Mat(4, 4, CV_8UC3), int32_t{GVSP_PIX_BAYRG8}); });
    EXPECT_EQ(code, tessel::GENERAL);
    // OpenCV's own message follows the fixed prefix and is not pinned down. The test checks only
    // that the text starts with the prefix (rfind at position 0) and that something follows it.
    EXPECT_EQ(text.rfind("Color conversion from pixel type (17301513) to BGR failed: ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("Color conversion from pixel type (17301513) to BGR failed: ").size());
}

struct MosaicCase {
    uint32_t format;
    const char* pattern;
    int bytesPerSample;
};

// Every Bayer order of the SDK's unpacked mosaics and of the cameras' 8-bit ones must put red, green and blue
// where they belong.
TEST(ConvertToBgr, EveryBayerOrderComesOutInItsOwnColours) {
    const MosaicCase cases[] = {
        {ZYT_PIX_BAYGR8, "GRBG", 1},  {ZYT_PIX_BAYRG8, "RGGB", 1},  {ZYT_PIX_BAYGB8, "GBRG", 1},
        {ZYT_PIX_BAYGR16, "GRBG", 2}, {ZYT_PIX_BAYRG16, "RGGB", 2}, {ZYT_PIX_BAYGB16, "GBRG", 2},
        {GVSP_PIX_BAYGR8, "GRBG", 1}, {GVSP_PIX_BAYRG8, "RGGB", 1}, {GVSP_PIX_BAYGB8, "GBRG", 1},
        {GVSP_PIX_BAYBG8, "BGGR", 1},
    };
    const int red = 200, green = 120, blue = 40;
    for (const auto& c : cases) {
        // 16-bit mosaics store each colour times 256. After dividing by 256, inside the conversion
        // for 8-bit output or in the check for deep output, every case is compared against the
        // same 200/120/40.
        const int scale = c.bytesPerSample == 2 ? 256 : 1;
        OwnedFrame mosaic(
            c.format, 8, 8,
            uniformMosaic(c.pattern, 8, 8, c.bytesPerSample, red * scale, green * scale, blue * scale));
        for (const bool eightBit : {true, false}) {
            CQuorvaneFrame scratch;
            const cv::Mat bgr = convertToBgr(mosaic.frame, scratch, eightBit);
            const bool deep = c.bytesPerSample == 2 && !eightBit;
            ASSERT_EQ(bgr.type(), deep ? CV_16UC3 : CV_8UC3) << std::hex << c.format;
            cv::Mat centre;
            // The 4x4 centre keeps the demosaic's border pixels out of the mean. The mean is taken
            // in double precision, and because the output is BGR, index 0 is blue, 1 is green and
            // 2 is red.
            bgr(cv::Rect(2, 2, 4, 4)).convertTo(centre, CV_64FC3, deep ? 1.0 / 256.0 : 1.0);
            const cv::Scalar mean = cv::mean(centre);
            EXPECT_NEAR(mean[0], blue, 1.0) << std::hex << c.format << " eightBit " << eightBit;
            EXPECT_NEAR(mean[1], green, 1.0) << std::hex << c.format << " eightBit " << eightBit;
            EXPECT_NEAR(mean[2], red, 1.0) << std::hex << c.format << " eightBit " << eightBit;
        }
    }
}

TEST(ConvertToBgr, UnpackedMosaicIsScaledBeforeDemosaicingAsOpenCvDoesIt) {
    std::vector<uint16_t> samples(6 * 4);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The largest sample, 23 * 2731 + 17 = 62830, still fits in 16 bits, so the values spread
        // over the range without wrapping.
        samples[i] = static_cast<uint16_t>(i * 2731 + 17);
    }
    OwnedFrame mosaic(ZYT_PIX_BAYGR16, 6, 4, words(samples));
    const cv::Mat source(4, 6, CV_16UC1, samples.data());
    CQuorvaneFrame scratch;

    cv::Mat scaled, expected;
    // The expected 8-bit image is scaled first and demosaiced second. Comparing a BAYGR16 frame
    // with COLOR_BayerGB2BGR pins down which OpenCV code the conversion must use for this order.
    source.convertTo(scaled, CV_8U, 1.0 / 256.0);
    cv::cvtColor(scaled, expected, cv::COLOR_BayerGB2BGR);
    const cv::Mat eight = convertToBgr(mosaic.frame, scratch, true);
    ASSERT_EQ(eight.type(), CV_8UC3);
    // A NORM_INF of 0 means that no pixel differs in any channel, so the result is exactly
    // OpenCV's.
    EXPECT_EQ(cv::norm(eight, expected, cv::NORM_INF), 0.0);

    // The deep expectation demosaics the 16-bit samples directly, with no scaling.
    cv::cvtColor(source, expected, cv::COLOR_BayerGB2BGR);
    const cv::Mat deep = convertToBgr(mosaic.frame, scratch, false);
    ASSERT_EQ(deep.type(), CV_16UC3);
    EXPECT_EQ(cv::norm(deep, expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(mosaic.bytes, words(samples)) << "the source must stay as it was";
}

TEST(ConvertToBgr, EightBitCameraMosaicIsOpenCvsDemosaicIntoTheCallersReusedBuffer) {
    std::vector<uint8_t> samples(10 * 6);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The uint8_t cast wraps i * 37 + 5 modulo 256, giving an irregular mosaic.
        samples[i] = static_cast<uint8_t>(i * 37 + 5);
    }
    cv::Mat expected;
    // A BAYBG8 frame is checked against COLOR_BayerRG2BGR, which fixes the OpenCV code this order
    // maps to.
    cv::cvtColor(cv::Mat(6, 10, CV_8UC1, samples.data()), expected, cv::COLOR_BayerRG2BGR);
    OwnedFrame mosaic(GVSP_PIX_BAYBG8, 10, 6, samples);
    CQuorvaneFrame scratch;
    cv::Mat target;
    // Passing &target makes the conversion write into the caller's Mat, so the result shares
    // target's data.
    const cv::Mat first = convertToBgr(mosaic.frame, scratch, true, &target);
    ASSERT_EQ(first.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(first, expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(first.data, target.data);
    const uint8_t* const buffer = target.data;

    const cv::Mat second = convertToBgr(mosaic.frame, scratch, false, &target);
    // The source is already 8-bit, so asking for full depth gives the same image. Because the size
    // is unchanged, target keeps its allocation.
    EXPECT_EQ(second.data, buffer) << "a frame of the same size reuses the buffer";
    EXPECT_EQ(cv::norm(second, expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(mosaic.bytes, samples) << "the source must stay as it was";
}

TEST(ConvertToBgr, ColourFormatsGoThroughTheSdkInBgrOrderAtTheRequestedDepth) {
    CQuorvaneFrame scratch;
    OwnedFrame rgb8(GVSP_PIX_RGB8_PACKED, 1, 1, {10, 20, 30});
    // Even without eightBit, 8-bit RGB stays CV_8UC3. The SDK writes into scratch and swaps 10,
    // 20, 30 into BGR order as 30, 20, 10.
    const cv::Mat swapped = convertToBgr(rgb8.frame, scratch, false);
    ASSERT_EQ(swapped.type(), CV_8UC3);
    EXPECT_EQ(swapped.data, scratch.GetImage());
    EXPECT_EQ(swapped.at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));

    // 12-bit samples in 16-bit words.
    OwnedFrame rgb12(GVSP_PIX_RGB12_PACKED, 1, 1, words({0xA00, 0x500, 0x200}));
    const cv::Mat deep = convertToBgr(rgb12.frame, scratch, false);
    ASSERT_EQ(deep.type(), CV_16UC3);
    // Samples are shifted up by four bits and reordered. Red 0xA00 lands in channel 2 as 0xA000
    // and blue 0x200 lands in channel 0 as 0x2000. The 8-bit result keeps the top bytes 0x20, 0x50
    // and 0xA0.
    EXPECT_EQ(deep.at<cv::Vec3w>(0, 0), cv::Vec3w(0x2000, 0x5000, 0xA000));
    const cv::Mat eight = convertToBgr(rgb12.frame, scratch, true);
    ASSERT_EQ(eight.type(), CV_8UC3);
    EXPECT_EQ(eight.at<cv::Vec3b>(0, 0), cv::Vec3b(0x20, 0x50, 0xA0));

    OwnedFrame bgr8(GVSP_PIX_BGR8_PACKED, 1, 1, {30, 20, 10});
    EXPECT_EQ(convertToBgr(bgr8.frame, scratch, true).at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));

    // Mid grey in YUV 4:2:2 (U Y0 V Y1).
    OwnedFrame yuv(GVSP_PIX_YUV422_PACKED, 2, 1, {128, 128, 128, 128});
    // With Y at 128 and both chroma values at the neutral 128, every channel comes out within 2 of
    // 128.
    const cv::Mat grey = convertToBgr(yuv.frame, scratch, true);
    ASSERT_EQ(grey.type(), CV_8UC3);
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(grey.at<cv::Vec3b>(0, 1)[channel], 128, 2);
    }
}

} // namespace

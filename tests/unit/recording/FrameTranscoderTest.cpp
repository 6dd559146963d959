/*
 * Unit tests for CFrameTranscoder, which reads a raw frame file described by a TranscodeItem's
 * metadata and writes it as a DNG, TIFF or JPEG, or copies it unchanged. It records a tessel error
 * code in the item and logs each outcome. The fixture's item() writes the source bytes into a
 * temporary recording and export layout and fills in the metadata. run() passes the item through a
 * fresh transcoder and checks that its boolean result agrees with the error. Outputs are read back
 * independently: DNG tags and rows through libtiff, TIFF and JPEG through OpenCV, and DNG colour
 * through the dcraw program, started with posix_spawn when it is on PATH.
 */
#include "recording/FrameTranscoder.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "tessel/GeneralUtility.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

// posix_spawn passes this process's environment to the child through environ.
extern char** environ;

namespace fs = std::filesystem;
using recording::TranscodeItem;
using testing_support::LogCapture;

namespace {

constexpr int32_t kMono8 = 0x01080001;
constexpr int32_t kMono12 = 0x01100005;
constexpr int32_t kMono16 = 0x01100007;
constexpr int32_t kBayerGR8 = 0x01080008;
constexpr int32_t kBayerRG8 = 0x01080009;
constexpr int32_t kBayerGB8 = 0x0108000A;
constexpr int32_t kBayerBG8 = 0x0108000B;
constexpr int32_t kBayerRG12 = 0x01100011;
constexpr int32_t kRgb8 = 0x02180014;
// kSdkMono8, kSdkBayerGB8, kSdkBayerGR8, kSdkBayerRG8 and kSdkRgb8 are expected to give the same
// DNG tags as their plain counterparts in the tables below.
constexpr int32_t kSdkMono8 = 0x21084001;
constexpr int32_t kSdkBayerGB8 = 0x21084003;
constexpr int32_t kSdkBayerGR8 = 0x2108400A;
constexpr int32_t kSdkBayerRG8 = 0x2108400C;
constexpr int32_t kSdkBayerBG8 = 0x2108400E;
constexpr int32_t kSdkRgb8 = 0x23088005;

// unique_ptr never calls its deleter on a null handle, so a failed TIFFOpen is not passed to
// TIFFClose.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// A file that cannot be opened reads as empty.
std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary ofstream truncates any existing file and closes at the end of the statement.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Distinct bytes, so a shifted or reordered row shows.
std::vector<uint8_t> counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // 7 is odd, so i * 7 + 3 repeats only every 256 bytes: 0 gives 3, 1 gives 10, and 37 gives
        // 262, which is cut to 6.
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// A mosaic of one colour everywhere: each site holds its own channel's value. pattern names the 2x2 block row
// by row ("RGGB" for BayerRG); 16-bit samples go little-endian.
std::vector<uint8_t> uniformMosaic(const char* pattern, uint32_t width, uint32_t height, int bytesPerSample,
                                   int red, int green, int blue) {
    std::vector<uint8_t> bytes(size_t{width} * height * static_cast<size_t>(bytesPerSample));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Parity picks the block position: in "RGGB", x 1 y 0 is index 1, G, and x 1 y 1 is
            // index 3, B.
            const char site = pattern[(y & 1) * 2 + (x & 1)];
            const int value = site == 'R' ? red : site == 'G' ? green : blue;
            const size_t at = (size_t{y} * width + x) * static_cast<size_t>(bytesPerSample);
            // Low byte first; 8-bit mosaics keep only the low byte, so their values must fit in 0
            // to 255.
            bytes[at] = static_cast<uint8_t>(value & 0xFF);
            if (bytesPerSample == 2) {
                bytes[at + 1] = static_cast<uint8_t>(value >> 8);
            }
        }
    }
    return bytes;
}

// Where the program of that name is found on PATH; nothing when it is not installed.
std::optional<fs::path> findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    // Using <= gives an empty last entry after a trailing colon its turn, and npos from find is
    // clamped to the string's size. Empty entries are then skipped by the end > start test.
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / program;
        // X_OK asks whether this process may execute the candidate.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Runs the program with an argument vector (no shell), its standard output into `output`; returns its exit
// status, or -1 when it could not be started.
int runProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& output) {
    std::vector<char*> argv;
    std::string name = program.filename().string();
    argv.push_back(name.data());
    // argv needs mutable char*, so the arguments are copied; the copies and name outlive the
    // posix_spawn call that uses them.
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes into the output file, created or truncated, and standard error is
    // thrown away so the program's messages stay out of the test's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawn reports failure by returning an error number, so any nonzero value means the
    // program never started.
    const int started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    // waitpid is called again whenever a signal interrupts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal also gives -1, the same as one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A binary PPM (P6, 8 bits) as an RGB image; empty when the file is not one.
struct Ppm {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Averages each channel over a size × size square starting at x0, y0; the caller keeps the
    // square inside the image.
    std::array<double, 3> mean(int x0, int y0, int size) const {
        std::array<double, 3> sum{};
        for (int y = y0; y < y0 + size; ++y) {
            for (int x = x0; x < x0 + size; ++x) {
                for (int c = 0; c < 3; ++c) {
                    sum[static_cast<size_t>(c)] +=
                        rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                                3 +
                            static_cast<size_t>(c)];
                }
            }
        }
        for (auto& channel : sum) {
            channel /= size * size;
        }
        return sum;
    }
};

Ppm readPpm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Ppm ppm;
    in >> magic >> ppm.width >> ppm.height >> maximum;
    // The header is read as whitespace-separated fields, and get() then consumes the single
    // whitespace byte before the binary pixels.
    in.get();
    if (magic != "P6" || maximum != 255 || ppm.width <= 0 || ppm.height <= 0) {
        return {};
    }
    ppm.rgb.resize(static_cast<size_t>(ppm.width) * static_cast<size_t>(ppm.height) * 3);
    in.read(reinterpret_cast<char*>(ppm.rgb.data()), static_cast<std::streamsize>(ppm.rgb.size()));
    // A short pixel section fails the stream and yields an empty Ppm, the same as a wrong header.
    return in ? ppm : Ppm{};
}

class Transcoder : public ::testing::Test {
protected:
    testing_support::TempDir dir_;
    LogCapture log_;

    // An item for a frame file holding `bytes`, written under the recording's name for frame 0.
    TranscodeItem item(ExportFormat format, int32_t pixelFormat, uint32_t width, uint32_t height,
                       const std::vector<uint8_t>& bytes, const char* vendor = "Quorvane",
                       const char* model = "QX-2048C") {
        TranscodeItem result;
        // Every item uses frame 0's source name, so each call overwrites the previous item's
        // source file.
        fs::create_directories(dir_.path() / "recording" / "0000000");
        fs::create_directories(dir_.path() / "export");
        result.sourceFile = dir_.path() / "recording" / "0000000" / "frame0000000000.raw";
        writeBytes(result.sourceFile, bytes);
        // Codes above EXPORT_H265 get a "bin" name instead of being passed to
        // ExportFormatExtension.
        const std::string extension =
            format <= EXPORT_H265 ? GeneralUtility::ExportFormatExtension(format) : "bin";
        result.destinationFile = dir_.path() / "export" / ("frame0000000000." + extension);
        result.metadata.width = width;
        result.metadata.height = height;
        result.metadata.pixelFormat = pixelFormat;
        GeneralUtility::CopyStringToCharArray(vendor, result.metadata.cameraVendor);
        GeneralUtility::CopyStringToCharArray(model, result.metadata.cameraModel);
        result.format = format;
        return result;
    }

    // Runs the item through a transcoder as the exporter does and returns its result.
    static tessel::Error run(TranscodeItem& item) {
        // A new transcoder for each item, so no state carries over between runs.
        CFrameTranscoder transcoder;
        const bool ok = transcoder.process(item);
        EXPECT_EQ(ok, item.error == tessel::SUCCESS);
        return item.error;
    }

    bool logged(const std::string& line) const { return log_.hasLine(line); }
};

// --- DNG ---

struct DngTags {
    // subfileType starts at 99 so that a missing tag cannot pass as the expected 0.
    uint32_t width = 0, length = 0, rowsPerStrip = 0, subfileType = 99;
    uint16_t samples = 0, bits = 0, photometric = 0, compression = 0, orientation = 0, planar = 0;
    uint32_t strips = 0;
    std::vector<uint8_t> dngVersion, backwardVersion;
    std::string make, model, uniqueCameraModel;
    // These stay empty when a tag is absent, which the mono and RGB test relies on.
    std::optional<std::vector<uint16_t>> repeatDim;
    std::optional<std::vector<uint8_t>> cfaPattern;
    std::optional<std::vector<float>> colorMatrix, asShotNeutral, cropOrigin, cropSize;
    std::vector<uint8_t> pixels;
};

// Copies out of memory that libtiff owns, which is freed once the TIFF handle closes at the end of
// readDng.
template <class T> std::vector<T> values(const T* data, size_t count) {
    return std::vector<T>(data, data + count);
}

DngTags readDng(const fs::path& path) {
    DngTags tags;
    TiffFile tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff) {
        ADD_FAILURE() << "libtiff cannot open " << path;
        return tags;
    }
    TIFF* in = tiff.get();
    TIFFGetField(in, TIFFTAG_SUBFILETYPE, &tags.subfileType);
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &tags.width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &tags.length);
    TIFFGetField(in, TIFFTAG_ROWSPERSTRIP, &tags.rowsPerStrip);
    TIFFGetField(in, TIFFTAG_SAMPLESPERPIXEL, &tags.samples);
    TIFFGetField(in, TIFFTAG_BITSPERSAMPLE, &tags.bits);
    TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &tags.photometric);
    TIFFGetField(in, TIFFTAG_COMPRESSION, &tags.compression);
    TIFFGetField(in, TIFFTAG_ORIENTATION, &tags.orientation);
    TIFFGetField(in, TIFFTAG_PLANARCONFIG, &tags.planar);
    tags.strips = TIFFNumberOfStrips(in);
    uint8_t* bytes = nullptr;
    // Tags read without a count take theirs from the tag's definition here: four version bytes,
    // two repeat dimensions and two crop values. CFAPattern, ColorMatrix1 and AsShotNeutral hand
    // back their count before the data.
    if (TIFFGetField(in, TIFFTAG_DNGVERSION, &bytes)) {
        tags.dngVersion = values(bytes, 4);
    }
    if (TIFFGetField(in, TIFFTAG_DNGBACKWARDVERSION, &bytes)) {
        tags.backwardVersion = values(bytes, 4);
    }
    char* text = nullptr;
    if (TIFFGetField(in, TIFFTAG_MAKE, &text)) {
        tags.make = text;
    }
    if (TIFFGetField(in, TIFFTAG_MODEL, &text)) {
        tags.model = text;
    }
    if (TIFFGetField(in, TIFFTAG_UNIQUECAMERAMODEL, &text)) {
        tags.uniqueCameraModel = text;
    }
    uint16_t* shorts = nullptr;
    if (TIFFGetField(in, TIFFTAG_CFAREPEATPATTERNDIM, &shorts)) {
        tags.repeatDim = values(shorts, 2);
    }
    uint16_t count = 0;
    if (TIFFGetField(in, TIFFTAG_CFAPATTERN, &count, &bytes)) {
        tags.cfaPattern = values(bytes, count);
    }
    float* floats = nullptr;
    if (TIFFGetField(in, TIFFTAG_COLORMATRIX1, &count, &floats)) {
        tags.colorMatrix = values(floats, count);
    }
    if (TIFFGetField(in, TIFFTAG_ASSHOTNEUTRAL, &count, &floats)) {
        tags.asShotNeutral = values(floats, count);
    }
    if (TIFFGetField(in, TIFFTAG_DEFAULTCROPORIGIN, &floats)) {
        tags.cropOrigin = values(floats, 2);
    }
    if (TIFFGetField(in, TIFFTAG_DEFAULTCROPSIZE, &floats)) {
        tags.cropSize = values(floats, 2);
    }
    // Rows are read one by one into a buffer of scanline size × length, so pixels compares
    // directly with the source bytes.
    const auto rowBytes = static_cast<size_t>(TIFFScanlineSize(in));
    tags.pixels.resize(rowBytes * tags.length);
    for (uint32_t row = 0; row < tags.length; ++row) {
        if (TIFFReadScanline(in, tags.pixels.data() + row * rowBytes, row, 0) != 1) {
            ADD_FAILURE() << "row " << row << " unreadable";
        }
    }
    return tags;
}

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected) {
    // ASSERT_EQ returns from this helper only; the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-4) << "value " << i;
    }
}

TEST_F(Transcoder, BayerFrameBecomesACfaDngWithItsPatternCropMatrixAndNeutral) {
    const auto pixels = counting(10 * 6);
    auto dng = item(EXPORT_DNG, kBayerRG8, 10, 6, pixels);
    ASSERT_EQ(run(dng), tessel::SUCCESS);
    EXPECT_TRUE(logged("[debug] Converted raw image " + dng.sourceFile.string() + " to DNG image " +
                       dng.destinationFile.string()));

    const DngTags tags = readDng(dng.destinationFile);
    EXPECT_EQ(tags.subfileType, 0u);
    EXPECT_EQ(tags.dngVersion, (std::vector<uint8_t>{1, 1, 0, 0}));
    EXPECT_EQ(tags.backwardVersion, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(tags.width, 10u);
    EXPECT_EQ(tags.length, 6u);
    EXPECT_EQ(tags.samples, 1);
    EXPECT_EQ(tags.bits, 8);
    EXPECT_EQ(tags.photometric, 32803);
    EXPECT_EQ(tags.compression, COMPRESSION_NONE);
    EXPECT_EQ(tags.orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(tags.planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(tags.rowsPerStrip, 6u);
    EXPECT_EQ(tags.strips, 1u);
    EXPECT_EQ(tags.make, "Quorvane");
    EXPECT_EQ(tags.model, "QX-2048C");
    EXPECT_EQ(tags.uniqueCameraModel, "Quorvane QX-2048C");
    EXPECT_EQ(tags.repeatDim, (std::vector<uint16_t>{2, 2}));
    // With 0, 1 and 2 standing for red, green and blue as in the DNG CFAPattern tag, RGGB reads 0
    // 1 1 2.
    EXPECT_EQ(tags.cfaPattern, (std::vector<uint8_t>{0, 1, 1, 2}));
    ASSERT_TRUE(tags.cropOrigin && tags.cropSize && tags.colorMatrix && tags.asShotNeutral);
    // The crop leaves 2 pixels on every side: origin 2, 2 and size 10 − 4 = 6 by 6 − 4 = 2.
    expectNear(*tags.cropOrigin, {2.0f, 2.0f});
    expectNear(*tags.cropSize, {6.0f, 2.0f});
    expectNear(*tags.colorMatrix,
               {1.9907f, -0.7923f, -0.1544f, -0.1669f, 1.0272f, 0.1118f, -0.1345f, 0.3382f, 0.7997f});
    // A neutral of 1, 1, 1 is the white balance the file carries, which the dcraw test later
    // develops with.
    expectNear(*tags.asShotNeutral, {1.0f, 1.0f, 1.0f});
    // The file is uncompressed with all six rows in one strip, so the stored rows equal the source
    // bytes exactly.
    EXPECT_EQ(tags.pixels, pixels);
}

TEST_F(Transcoder, EachBayerOrderGetsItsOwnCfaPattern) {
    // Each pattern lists the 2×2 block row by row, in the same order as the letters in the
    // format's name.
    const std::pair<int32_t, std::vector<uint8_t>> table[] = {
        {kBayerGR8, {1, 0, 2, 1}},    {kSdkBayerGR8, {1, 0, 2, 1}}, {kBayerRG8, {0, 1, 1, 2}},
        {kSdkBayerRG8, {0, 1, 1, 2}}, {kBayerGB8, {1, 2, 0, 1}},    {kSdkBayerGB8, {1, 2, 0, 1}},
        {kBayerBG8, {2, 1, 1, 0}},
    };
    for (const auto& [format, pattern] : table) {
        auto dng = item(EXPORT_DNG, format, 8, 8, counting(64));
        ASSERT_EQ(run(dng), tessel::SUCCESS) << std::hex << format;
        const DngTags tags = readDng(dng.destinationFile);
        EXPECT_EQ(tags.photometric, 32803) << std::hex << format;
        EXPECT_EQ(tags.cfaPattern, pattern) << std::hex << format;
    }
}

TEST_F(Transcoder, MonoAndRgbDngsCarryNoMosaicTags) {
    const std::tuple<int32_t, uint16_t, uint16_t> table[] = {{kMono8, 34892, 1},
                                                             {kSdkMono8, 34892, 1},
                                                             {kRgb8, PHOTOMETRIC_RGB, 3},
                                                             {kSdkRgb8, PHOTOMETRIC_RGB, 3}};
    for (const auto& [format, photometric, samples] : table) {
        // The byte count scales with samples: 24 for mono and 72 for RGB at 6 × 4.
        const auto pixels = counting(size_t{6} * 4 * samples);
        auto dng = item(EXPORT_DNG, format, 6, 4, pixels);
        ASSERT_EQ(run(dng), tessel::SUCCESS) << std::hex << format;
        const DngTags tags = readDng(dng.destinationFile);
        EXPECT_EQ(tags.photometric, photometric) << std::hex << format;
        EXPECT_EQ(tags.samples, samples);
        EXPECT_EQ(tags.bits, 8);
        EXPECT_EQ(tags.width, 6u);
        EXPECT_EQ(tags.length, 4u);
        EXPECT_EQ(tags.pixels, pixels);
        EXPECT_FALSE(tags.repeatDim || tags.cfaPattern || tags.colorMatrix || tags.asShotNeutral ||
                     tags.cropOrigin || tags.cropSize)
            << std::hex << format;
    }
}

TEST_F(Transcoder, UniqueCameraModelIsVendorBlankModelEvenWhenBothAreEmpty) {
    auto dng = item(EXPORT_DNG, kMono8, 4, 4, counting(16), "", "");
    ASSERT_EQ(run(dng), tessel::SUCCESS);
    // Vendor and model are joined with one space, so two empty strings still give a single space.
    EXPECT_EQ(readDng(dng.destinationFile).uniqueCameraModel, " ");
}

TEST_F(Transcoder, DngIsWrittenOnlyForEightBitMonoBayerAndRgb) {
    // These four codes are refused for DNG and leave no output file; the log prints the code in
    // decimal.
    for (const int32_t format : {kBayerRG12, kMono16, kMono12, kSdkBayerBG8}) {
        log_.clear();
        auto dng = item(EXPORT_DNG, format, 4, 4, counting(32));
        EXPECT_EQ(run(dng), tessel::NOT_SUPPORTED) << std::hex << format;
        EXPECT_TRUE(logged("[error] Unsuported pixel format " + std::to_string(format) +
                           " for Raw to DNG conversion of image " + dng.sourceFile.string()));
        EXPECT_FALSE(fs::exists(dng.destinationFile));
    }
}

TEST_F(Transcoder, DngThatCannotBeCreatedIsAFileError) {
    auto dng = item(EXPORT_DNG, kMono8, 4, 4, counting(16));
    // The destination folder does not exist, so the file cannot be created.
    dng.destinationFile = dir_.path() / "missing" / "frame0000000000.dng";
    EXPECT_EQ(run(dng), tessel::FILE_IO);
    EXPECT_TRUE(logged("[error] Cannot create and open new DNG file " + dng.destinationFile.string()));
}

// libtiff holds the strip until it is flushed; a disk that fills up then must not pass as a written file.
TEST_F(Transcoder, DngThatCannotBeWrittenInFullIsAFileError) {
    // 256 × 256 gives 65536 pixel bytes, far over the 4096-byte file size limit set below.
    auto dng = item(EXPORT_DNG, kBayerRG8, 256, 256, counting(256 * 256));
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto error = run(dng);
    // The limit and the handler are restored before any check, so a failed expectation does not
    // leave them in place.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(error, tessel::FILE_IO);
    EXPECT_TRUE(logged("[error] Cannot write DNG file " + dng.destinationFile.string()));
    // Neither a short picture under the final name nor the partial file stays behind.
    EXPECT_TRUE(fs::is_empty(dng.destinationFile.parent_path()));
}

// The DNG as a real raw developer sees it: dcraw must find the camera and the filter pattern, and a mosaic of
// four colour quadrants must develop into those colours (with the file's own white balance, which is
// neutral).
TEST_F(Transcoder, DngDevelopsInARealRawReaderIntoTheColoursOfTheMosaic) {
    const auto dcraw = findOnPath("dcraw");
    if (!dcraw) {
        GTEST_SKIP()
            << "dcraw is not installed (scripts/setup installs it): no real reader to open the DNG with";
    }
    struct Order {
        int32_t format;
        const char* pattern;    // 2x2 block, row by row
        const char* dcrawNames; // how dcraw prints it
    };
    const Order orders[] = {{kBayerRG8, "RGGB", "RG/GB"},
                            {kBayerGR8, "GRBG", "GR/BG"},
                            {kBayerGB8, "GBRG", "GB/RG"},
                            {kBayerBG8, "BGGR", "BG/GR"}};
    // 32 × 32, so each quadrant is 16 × 16.
    constexpr uint32_t kSide = 32;
    // Quadrants: red top left, green top right, blue bottom left, grey bottom right.
    const std::array<std::array<int, 3>, 4> quadrants = {
        {{200, 20, 20}, {20, 200, 20}, {20, 20, 200}, {150, 150, 150}}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.dcrawNames);
        std::vector<uint8_t> mosaic(kSide * kSide);
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                // The quadrant index adds 2 for the bottom half and 1 for the right half; x 20, y
                // 3 picks 1, green.
                const auto& colour = quadrants[(y >= kSide / 2 ? 2 : 0) + (x >= kSide / 2 ? 1 : 0)];
                const char site = order.pattern[(y & 1) * 2 + (x & 1)];
                mosaic[y * kSide + x] = static_cast<uint8_t>(colour[site == 'R' ? 0 : site == 'G' ? 1 : 2]);
            }
        }
        auto dng = item(EXPORT_DNG, order.format, kSide, kSide, mosaic);
        ASSERT_EQ(run(dng), tessel::SUCCESS);

        const fs::path identity = dir_.path() / "identity.txt";
        // -i -v makes dcraw print what it identified, including the camera name and the filter
        // pattern.
        ASSERT_EQ(runProgram(*dcraw, {"-i", "-v", dng.destinationFile.string()}, identity), 0);
        const auto text = readBytes(identity);
        const std::string identified(text.begin(), text.end());
        EXPECT_NE(identified.find("Camera: Quorvane QX-2048C"), std::string::npos) << identified;
        EXPECT_NE(identified.find(std::string("Filter pattern: ") + order.dcrawNames), std::string::npos)
            << identified;

        const fs::path developed = dir_.path() / "developed.ppm";
        // -c develops to standard output, here the PPM file, and -w uses the white balance stored
        // in the file.
        ASSERT_EQ(runProgram(*dcraw, {"-c", "-w", dng.destinationFile.string()}, developed), 0);
        const Ppm ppm = readPpm(developed);
        ASSERT_EQ(ppm.width, static_cast<int>(kSide));
        ASSERT_EQ(ppm.height, static_cast<int>(kSide));
        // The middle of each quadrant, away from the edges where demosaicing mixes neighbours.
        const int half = static_cast<int>(kSide / 2);
        // 8 × 8 squares starting 4 pixels into each 16 × 16 quadrant, so they cover its middle.
        const auto red = ppm.mean(4, 4, 8);
        const auto green = ppm.mean(half + 4, 4, 8);
        const auto blue = ppm.mean(4, half + 4, 8);
        const auto grey = ppm.mean(half + 4, half + 4, 8);
        // A channel dominates when it exceeds twice each other channel plus 20; red at 200 against
        // 20 passes because 200 > 60.
        const auto dominates = [](const std::array<double, 3>& rgb, size_t channel) {
            for (size_t other = 0; other < 3; ++other) {
                if (other != channel && !(rgb[channel] > 2 * rgb[other] + 20)) {
                    return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(dominates(red, 0)) << red[0] << " " << red[1] << " " << red[2];
        EXPECT_TRUE(dominates(green, 1)) << green[0] << " " << green[1] << " " << green[2];
        EXPECT_TRUE(dominates(blue, 2)) << blue[0] << " " << blue[1] << " " << blue[2];
        // Grey must stay bright and balanced: green above 100, with red and blue within 8 of it.
        EXPECT_GT(grey[1], 100.0);
        EXPECT_NEAR(grey[0], grey[1], 8.0);
        EXPECT_NEAR(grey[2], grey[1], 8.0);
    }
}

// --- sizes and missing files, every format ---

TEST_F(Transcoder, FrameFileOfTheWrongSizeIsOutOfRangeWithBothCounts) {
    for (const auto format : {EXPORT_DNG, EXPORT_TIFF, EXPORT_JPEG}) {
        log_.clear();
        // 8 × 6 at one byte per sample is 48 bytes, so 47 is one byte short.
        auto shortFile = item(format, kBayerRG8, 8, 6, counting(47));
        EXPECT_EQ(run(shortFile), tessel::OUT_OF_RANGE) << int{format};
        EXPECT_TRUE(logged("[error] Error reading input file " + shortFile.sourceFile.string() +
                           ", read 47 bytes, expected 48 bytes"))
            << int{format};
        EXPECT_FALSE(fs::exists(shortFile.destinationFile));

        // A longer file is never read past the frame's size and counts as a mismatch too.
        auto longFile = item(format, kBayerRG8, 8, 6, counting(49));
        // 49 bytes fails the same way, even though every needed byte is present.
        EXPECT_EQ(run(longFile), tessel::OUT_OF_RANGE) << int{format};
        EXPECT_FALSE(fs::exists(longFile.destinationFile));
    }
}

// Metadata is read from disk: a geometry that cannot be a frame, or whose size overflows 32 bits, must be
// refused before anything is allocated. 41887 x 34179 RGB8 is 2^32 + 23 bytes: cut to 32 bits it would accept
// a 23-byte file and then read rows far past it.
TEST_F(Transcoder, GeometryThatCannotBeAFrameIsOutOfRange) {
    const std::tuple<uint32_t, uint32_t, int32_t, size_t> table[] = {
        {0, 6, kBayerRG8, 48}, {8, 0, kMono8, 48}, {65536, 1, kMono8, 48}, {41887, 34179, kRgb8, 23}};
    for (const auto format : {EXPORT_DNG, EXPORT_TIFF, EXPORT_JPEG}) {
        for (const auto& [width, height, pixelFormat, fileBytes] : table) {
            auto frame = item(format, pixelFormat, width, height, counting(fileBytes));
            EXPECT_EQ(run(frame), tessel::OUT_OF_RANGE) << int{format} << " " << width << "x" << height;
            EXPECT_FALSE(fs::exists(frame.destinationFile));
        }
    }
}

TEST_F(Transcoder, MissingSourceIsNotExistForEveryFormat) {
    // EXPORT_RAW is included, so a plain copy also reports a missing source.
    for (const auto format : {EXPORT_RAW, EXPORT_DNG, EXPORT_TIFF, EXPORT_JPEG}) {
        log_.clear();
        auto missing = item(format, kMono8, 4, 4, counting(16));
        missing.sourceFile = dir_.path() / "frame0000000099.raw";
        EXPECT_EQ(run(missing), tessel::NOT_EXIST) << int{format};
        EXPECT_TRUE(logged("[error] Cannot find input file " + missing.sourceFile.string())) << int{format};
    }
}

// --- TIFF and JPEG ---

TEST_F(Transcoder, DeepBayerFrameBecomesSixteenBitTiffAndEightBitJpegInItsColours) {
    // 12-bit samples in 16-bit words.
    const auto mosaic = uniformMosaic("RGGB", 16, 12, 2, 0xA00, 0x500, 0x200);
    // Red 0xA00, green 0x500 and blue 0x200 in 12 bits; shifted left by 4 in the 16-bit TIFF they
    // become 0xA000, 0x5000 and 0x2000.
    auto tiff = item(EXPORT_TIFF, kBayerRG12, 16, 12, mosaic);
    ASSERT_EQ(run(tiff), tessel::SUCCESS);
    EXPECT_TRUE(logged("[debug] Converted raw image " + tiff.sourceFile.string() + " to TIFF image " +
                       tiff.destinationFile.string()));
    const cv::Mat deep = cv::imread(tiff.destinationFile.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(deep.type(), CV_16UC3);
    EXPECT_EQ(deep.rows, 12);
    EXPECT_EQ(deep.cols, 16);
    // A window from x 4, y 4, 8 wide and 4 high, which keeps clear of the 16 × 12 frame's border.
    const cv::Scalar deepMean = cv::mean(deep(cv::Rect(4, 4, 8, 4)));
    // OpenCV orders channels blue, green, red, so index 0 holds blue, 0x2000.
    EXPECT_NEAR(deepMean[0], 0x2000, 16);
    EXPECT_NEAR(deepMean[1], 0x5000, 16);
    EXPECT_NEAR(deepMean[2], 0xA000, 16);

    auto jpeg = item(EXPORT_JPEG, kBayerRG12, 16, 12, mosaic);
    ASSERT_EQ(run(jpeg), tessel::SUCCESS);
    EXPECT_TRUE(logged("[debug] Converted raw image " + jpeg.sourceFile.string() + " to Jpeg image " +
                       jpeg.destinationFile.string()));
    EXPECT_EQ(readBytes(jpeg.destinationFile).at(0), 0xFF) << "a JPEG starts with its SOI marker";
    const cv::Mat eight = cv::imread(jpeg.destinationFile.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(eight.type(), CV_8UC3);
    const cv::Scalar eightMean = cv::mean(eight(cv::Rect(4, 4, 8, 4)));
    // The JPEG keeps the top 8 bits of each 16-bit value, so 0xA000 becomes 0xA0, allowed to be
    // off by 4 for lossy compression.
    EXPECT_NEAR(eightMean[0], 0x20, 4);
    EXPECT_NEAR(eightMean[1], 0x50, 4);
    EXPECT_NEAR(eightMean[2], 0xA0, 4);
}

TEST_F(Transcoder, MonoFramesStayOneChannel) {
    const auto pixels = counting(8 * 4);
    auto tiff = item(EXPORT_TIFF, kMono8, 8, 4, pixels);
    ASSERT_EQ(run(tiff), tessel::SUCCESS);
    const cv::Mat exact = cv::imread(tiff.destinationFile.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(exact.type(), CV_8UC1);
    EXPECT_EQ(std::vector<uint8_t>(exact.datastart, exact.dataend), pixels);

    // 12-bit samples in words come out left-aligned in a 16-bit TIFF, and as their top bits in a JPEG.
    std::vector<uint8_t> words(8 * 4 * 2);
    for (size_t i = 0; i < words.size(); i += 2) {
        // The little-endian word 0x0C34 is the 12-bit value 0xC34; the TIFF should hold 0xC340 and
        // the JPEG 0xC3 within 2.
        words[i] = 0x34;
        words[i + 1] = 0x0C; // 0xC34
    }
    auto deep = item(EXPORT_TIFF, kMono12, 8, 4, words);
    ASSERT_EQ(run(deep), tessel::SUCCESS);
    const cv::Mat sixteen = cv::imread(deep.destinationFile.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(sixteen.type(), CV_16UC1);
    EXPECT_EQ(sixteen.at<uint16_t>(1, 1), 0xC340);

    auto jpeg = item(EXPORT_JPEG, kMono12, 8, 4, words);
    ASSERT_EQ(run(jpeg), tessel::SUCCESS);
    const cv::Mat eight = cv::imread(jpeg.destinationFile.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(eight.type(), CV_8UC1);
    EXPECT_NEAR(eight.at<uint8_t>(1, 1), 0xC3, 2);
}

TEST_F(Transcoder, Mono16IsRefusedForTiffAndJpeg) {
    const std::pair<ExportFormat, const char*> table[] = {{EXPORT_TIFF, "TIFF"}, {EXPORT_JPEG, "Jpeg"}};
    for (const auto& [format, name] : table) {
        log_.clear();
        auto frame = item(format, kMono16, 4, 4, counting(32));
        EXPECT_EQ(run(frame), tessel::NOT_SUPPORTED) << name;
        // 17825799 is kMono16 written in decimal.
        EXPECT_TRUE(logged(
            "[error] Failed to convert frame: Unsupported conversion from pixel type (17825799) to BGR"))
            << name;
        EXPECT_TRUE(logged(std::string("[error] Failed converting raw image ") + frame.sourceFile.string() +
                           " to " + name + " image " + frame.destinationFile.string()));
        EXPECT_FALSE(fs::exists(frame.destinationFile));
    }
}

TEST_F(Transcoder, ImageThatCannotBeWrittenIsAGeneralFailure) {
    for (const auto format : {EXPORT_TIFF, EXPORT_JPEG}) {
        auto frame = item(format, kBayerRG8, 8, 8, counting(64));
        frame.destinationFile = dir_.path() / "missing" / frame.destinationFile.filename();
        // An unwritable TIFF or JPEG gives GENERAL, whereas a DNG that cannot be created gives
        // FILE_IO.
        EXPECT_EQ(run(frame), tessel::GENERAL) << int{format};
    }
}

// --- copy and dispatch ---

TEST_F(Transcoder, RawCopyIsByteIdenticalAndReplacesAnExistingFile) {
    const auto pixels = counting(1000);
    auto copy = item(EXPORT_RAW, kMono8, 40, 25, pixels);
    // A longer, 5000-byte file already in place must be replaced rather than partly overwritten:
    // the result is exactly the 1000 source bytes.
    writeBytes(copy.destinationFile, counting(5000));
    ASSERT_EQ(run(copy), tessel::SUCCESS);
    EXPECT_EQ(readBytes(copy.destinationFile), pixels);
    // Written under a partial name and renamed: nothing but the picture is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(copy.destinationFile.parent_path()), {}), 1);
    EXPECT_TRUE(logged("[debug] Copied file from " + copy.sourceFile.string() + " to " +
                       copy.destinationFile.string()));

    copy.destinationFile = dir_.path() / "missing" / copy.destinationFile.filename();
    // copyExportFile is called directly here, and a missing destination folder makes it return
    // FILE_IO.
    EXPECT_EQ(recording::copyExportFile(copy), tessel::FILE_IO);
    EXPECT_TRUE(logged("[error] Problem copying file from " + copy.sourceFile.string() + " to " +
                       copy.destinationFile.string()));
}

TEST_F(Transcoder, FormatsWithoutAFrameConversionAreNotSupported) {
    // None of these codes has a frame conversion; the log prints the code in decimal.
    for (const int format : {4, 5, 6, 255}) {
        log_.clear();
        auto frame = item(static_cast<ExportFormat>(format), kMono8, 4, 4, counting(16));
        EXPECT_EQ(run(frame), tessel::NOT_SUPPORTED);
        EXPECT_TRUE(logged("[error] Unsupported conversion for image " + frame.sourceFile.string() +
                           " to format " + std::to_string(format)));
        EXPECT_FALSE(fs::exists(frame.destinationFile));
    }
}

} // namespace

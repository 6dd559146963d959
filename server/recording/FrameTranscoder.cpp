#include "recording/FrameTranscoder.h"

#include "files/FrameFiles.h"
#include "recording/FrameImageWriter.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/TextField.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <spdlog/spdlog.h>
#include <system_error>
#include <tiffio.h>
#include <vector>

namespace fs = std::filesystem;

namespace recording {

namespace {

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// XYZ to camera colour, row by row; one matrix serves every camera model.
constexpr float kColorMatrix1[9] = {1.9907f, -0.7923f, -0.1544f, -0.1669f, 1.0272f,
                                    0.1118f, -0.1345f, 0.3382f,  0.7997f};

// Never throws: a file-system error is logged and counts as "not there".
bool pathExists(const fs::path& path) {
    std::error_code error;
    const bool exists = fs::exists(path, error);
    if (error) {
        spdlog::error("Error: {}", error.message());
        return false;
    }
    return exists;
}

// Bytes of one frame file: `bytesPerPixel` x width x height when given, else as the pixel-format code's bits
// per pixel say. Computed in 64 bits and refused before anything is allocated when the geometry cannot be a
// frame or the size does not fit the 32 bits the reader takes: metadata comes from disk, and an overflowing
// product must not turn into a small buffer that rows are then read from.
std::optional<uint32_t> frameFileBytes(const TranscodeItem& item, std::optional<uint32_t> bytesPerPixel) {
    auto bytes = recordedFrameBytes(item.metadata);
    if (bytes && bytesPerPixel) {
        bytes = uint64_t{item.metadata.width} * item.metadata.height * *bytesPerPixel;
    }
    if (!bytes || *bytes > std::numeric_limits<uint32_t>::max()) {
        spdlog::error("Frame geometry {}x{} of pixel format {} cannot be exported from image {}",
                      item.metadata.width, item.metadata.height, item.metadata.pixelFormat,
                      item.sourceFile.string());
        return std::nullopt;
    }
    return static_cast<uint32_t>(*bytes);
}

// Reads the whole frame file into `buffer`, which must come out exactly `size` bytes long. The buffer is the
// transcoder's own from the previous file and is not cleared first: a complete read overwrites every byte,
// and after a short one the buffer is not used.
tessel::Error readFrameFile(const TranscodeItem& item, uint32_t size, std::vector<uint8_t>& buffer) {
    buffer.resize(size);
    const uint32_t read = GeneralUtility::ReadFileToBuffer(item.sourceFile, buffer.data(), size);
    if (read != size) {
        spdlog::error("Error reading input file {}, read {} bytes, expected {} bytes",
                      item.sourceFile.string(), read, size);
        return tessel::OUT_OF_RANGE;
    }
    return tessel::SUCCESS;
}

// An exported file is written under its partial name beside the final one and gets the final name only once
// whole: a server killed mid-file leaves a ".part" file, never a short picture under a name that passes for
// a whole one.
void discardPartial(const fs::path& partial) {
    std::error_code ignored;
    fs::remove(partial, ignored);
}

// Gives the whole file its final name, replacing a file of that name; on failure the partial file is removed.
bool publishPartial(const fs::path& partial, const fs::path& destination) {
    std::error_code error;
    fs::rename(partial, destination, error);
    if (error) {
        spdlog::error("Cannot rename {} to {}: {}", partial.string(), destination.string(), error.message());
        discardPartial(partial);
        return false;
    }
    return true;
}

} // namespace

tessel::Error copyExportFile(const TranscodeItem& item) {
    const std::string source = item.sourceFile.string();
    const std::string destination = item.destinationFile.string();
    if (!pathExists(item.sourceFile)) {
        spdlog::error("Cannot find input file {}", source);
        return tessel::NOT_EXIST;
    }
    const fs::path partial = partialFilePath(item.destinationFile);
    std::error_code error;
    fs::copy_file(item.sourceFile, partial, fs::copy_options::overwrite_existing, error);
    if (error || !publishPartial(partial, item.destinationFile)) {
        if (error) {
            spdlog::error("Error: {}", error.message());
            discardPartial(partial);
        }
        spdlog::error("Problem copying file from {} to {}", source, destination);
        return tessel::FILE_IO;
    }
    spdlog::debug("Copied file from {} to {}", source, destination);
    return tessel::SUCCESS;
}

tessel::Error convertRawToDng(const TranscodeItem& item, TranscodeBuffers& buffers) {
    const std::string source = item.sourceFile.string();
    const std::string destination = item.destinationFile.string();
    if (!pathExists(item.sourceFile)) {
        spdlog::error("Cannot find input file {}", source);
        return tessel::NOT_EXIST;
    }
    const uint32_t width = item.metadata.width;
    const uint32_t height = item.metadata.height;
    const int32_t pixelFormat = item.metadata.pixelFormat;
    const std::string vendor = tessel::readText(item.metadata.cameraVendor);
    const std::string model = tessel::readText(item.metadata.cameraModel);
    const std::string uniqueCameraModel = vendor + " " + model;

    const auto layout = detail::dngLayoutOf(pixelFormat);
    if (!layout) {
        spdlog::error("Unsuported pixel format {} for Raw to DNG conversion of image {}", pixelFormat,
                      source);
        return tessel::NOT_SUPPORTED;
    }
    const auto size = frameFileBytes(item, layout->samplesPerPixel);
    if (!size) {
        return tessel::OUT_OF_RANGE;
    }
    std::vector<uint8_t>& pixels = buffers.pixels;
    if (const auto error = readFrameFile(item, *size, pixels); error != tessel::SUCCESS) {
        return error;
    }

    const fs::path partial = partialFilePath(item.destinationFile);
    TiffFile tiff(TIFFOpen(partial.c_str(), "w"));
    if (!tiff) {
        spdlog::error("Cannot create and open new DNG file {}", destination);
        // The open may fail after creating the file (its header write found the disk full).
        discardPartial(partial);
        return tessel::FILE_IO;
    }
    TIFF* const out = tiff.get();
    const uint8_t dngVersion[4] = {1, 1, 0, 0};
    const uint8_t dngBackwardVersion[4] = {1, 0, 0, 0};
    TIFFSetField(out, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(out, TIFFTAG_DNGVERSION, dngVersion);
    TIFFSetField(out, TIFFTAG_DNGBACKWARDVERSION, dngBackwardVersion);
    TIFFSetField(out, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, layout->samplesPerPixel);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, layout->photometric);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(out, TIFFTAG_XRESOLUTION, 0.0);
    TIFFSetField(out, TIFFTAG_YRESOLUTION, 0.0);
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(out, TIFFTAG_MAKE, vendor.c_str());
    TIFFSetField(out, TIFFTAG_MODEL, model.c_str());
    TIFFSetField(out, TIFFTAG_UNIQUECAMERAMODEL, uniqueCameraModel.c_str());
    if (layout->mosaic) {
        const uint16_t repeatPatternDim[2] = {2, 2};
        const float asShotNeutral[3] = {1.0f, 1.0f, 1.0f};
        // Two pixels of the demosaicing border off every side.
        const float cropOrigin[2] = {2.0f, 2.0f};
        const float cropSize[2] = {static_cast<float>(width) - 4.0f, static_cast<float>(height) - 4.0f};
        TIFFSetField(out, TIFFTAG_CFAREPEATPATTERNDIM, repeatPatternDim);
        TIFFSetField(out, TIFFTAG_COLORMATRIX1, 9, kColorMatrix1);
        TIFFSetField(out, TIFFTAG_ASSHOTNEUTRAL, 3, asShotNeutral);
        TIFFSetField(out, TIFFTAG_CFAPATTERN, 4, layout->cfaPattern.data());
        TIFFSetField(out, TIFFTAG_DEFAULTCROPORIGIN, cropOrigin);
        TIFFSetField(out, TIFFTAG_DEFAULTCROPSIZE, cropSize);
    }

    // The image is one uncompressed strip whose bytes are the frame's rows as they lie, so the frame buffer
    // goes to the file as that strip in one write: row by row, libtiff would first copy every row into a
    // strip buffer of its own, allocated afresh for every file. The file comes out the same. The directory
    // is written when flushed, so a full disk shows up there too (TIFFClose would swallow it).
    const tmsize_t stripBytes = static_cast<tmsize_t>(*size);
    bool written = TIFFWriteRawStrip(out, 0, pixels.data(), stripBytes) == stripBytes;
    written = written && TIFFFlush(out) == 1;
    tiff.reset();
    if (!written) {
        spdlog::error("Cannot write DNG file {}", destination);
        discardPartial(partial);
        return tessel::FILE_IO;
    }
    if (!publishPartial(partial, item.destinationFile)) {
        return tessel::FILE_IO;
    }
    spdlog::debug("Converted raw image {} to DNG image {}", source, destination);
    return tessel::SUCCESS;
}

tessel::Error writeRawAsImage(const TranscodeItem& item, bool eightBit, TranscodeBuffers& buffers) {
    if (!pathExists(item.sourceFile)) {
        spdlog::error("Cannot find input file {}", item.sourceFile.string());
        return tessel::NOT_EXIST;
    }
    const auto size = frameFileBytes(item, std::nullopt);
    if (!size) {
        return tessel::OUT_OF_RANGE;
    }
    std::vector<uint8_t>& pixels = buffers.pixels;
    if (const auto error = readFrameFile(item, *size, pixels); error != tessel::SUCCESS) {
        return error;
    }
    std::vector<uint8_t>& encoded = buffers.encoded;
    const auto error = static_cast<tessel::Error>(detail::encodeFrameImage(
        pixels, item.metadata.pixelFormat, item.metadata.width, item.metadata.height, eightBit,
        item.destinationFile.extension().string(), buffers.image, encoded));
    if (error != tessel::SUCCESS) {
        return error;
    }
    const fs::path partial = partialFilePath(item.destinationFile);
    if (!GeneralUtility::WriteBufferToFile(partial.string(), encoded.data(), encoded.size())) {
        spdlog::error("Failed to write frame: {} could not be written: {}", partial.string(),
                      std::strerror(errno));
        discardPartial(partial);
        return tessel::GENERAL;
    }
    return publishPartial(partial, item.destinationFile) ? tessel::SUCCESS : tessel::GENERAL;
}

tessel::Error convertRawToTiff(const TranscodeItem& item, TranscodeBuffers& buffers) {
    const auto error = writeRawAsImage(item, false, buffers);
    if (error != tessel::SUCCESS) {
        spdlog::error("Failed converting raw image {} to TIFF image {}", item.sourceFile.string(),
                      item.destinationFile.string());
    } else {
        spdlog::debug("Converted raw image {} to TIFF image {}", item.sourceFile.string(),
                      item.destinationFile.string());
    }
    return error;
}

tessel::Error convertRawToJpeg(const TranscodeItem& item, TranscodeBuffers& buffers) {
    const auto error = writeRawAsImage(item, true, buffers);
    if (error != tessel::SUCCESS) {
        spdlog::error("Failed converting raw image {} to Jpeg image {}", item.sourceFile.string(),
                      item.destinationFile.string());
    } else {
        spdlog::debug("Converted raw image {} to Jpeg image {}", item.sourceFile.string(),
                      item.destinationFile.string());
    }
    return error;
}

} // namespace recording

CFrameTranscoder::CFrameTranscoder(std::string_view name) : CThreadWorker<recording::TranscodeItem>(name) {}

CFrameTranscoder::~CFrameTranscoder() {
    stop();
}

bool CFrameTranscoder::process(recording::TranscodeItem& item) {
    try {
        switch (item.format) {
        case EXPORT_RAW:
            item.error = recording::copyExportFile(item);
            break;
        case EXPORT_DNG:
            item.error = recording::convertRawToDng(item, buffers_);
            break;
        case EXPORT_TIFF:
            item.error = recording::convertRawToTiff(item, buffers_);
            break;
        case EXPORT_JPEG:
            item.error = recording::convertRawToJpeg(item, buffers_);
            break;
        default:
            spdlog::error("Unsupported conversion for image {} to format {}", item.sourceFile.string(),
                          static_cast<unsigned>(item.format));
            item.error = tessel::NOT_SUPPORTED;
            break;
        }
    } catch (const std::exception& e) {
        // Out of memory for a large frame, mostly; the exporter still gets the item back with a result.
        spdlog::error("Failed to export image {}: {}", item.sourceFile.string(), e.what());
        item.error = tessel::GENERAL;
    }
    return item.error == tessel::SUCCESS;
}

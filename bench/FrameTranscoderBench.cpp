// How long one transcoder takes for one frame of a 5120 x 5120 sensor, by export format: the exporter runs
// one transcoder per hardware thread, so files per second of an export are about the thread count divided by
// these times. Each run reads the frame file, converts where the format needs it and writes the file (to the
// temporary folder, so mostly to the page cache).
//
// Run: build/bin/bench_frame_transcoder

#include "recording/FrameTranscoder.h"
#include "tessel/GeneralUtility.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSide = 5120;
constexpr int32_t kBayerRG8 = 0x01080009;
constexpr int32_t kBayerRG12 = 0x01100011;

// A frame file of the given bytes per pixel in a fresh folder, removed at the end.
class FrameFile {
public:
    FrameFile(int32_t pixelFormat, uint32_t bytesPerPixel) {
        std::string pattern = (fs::temp_directory_path() / "lumora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            folder_ = pattern;
        }
        std::vector<char> pixels(size_t{kSide} * kSide * bytesPerPixel);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<char>((i * 13) >> 4);
        }
        fs::create_directories(folder_ / "0000000");
        item_.sourceFile = folder_ / "0000000" / "frame0000000000.raw";
        std::ofstream(item_.sourceFile, std::ios::binary)
            .write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        item_.metadata.width = kSide;
        item_.metadata.height = kSide;
        item_.metadata.pixelFormat = pixelFormat;
        GeneralUtility::CopyStringToCharArray("Quorvane", item_.metadata.cameraVendor);
        GeneralUtility::CopyStringToCharArray("QX-25M", item_.metadata.cameraModel);
    }
    ~FrameFile() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    FrameFile(const FrameFile&) = delete;
    FrameFile& operator=(const FrameFile&) = delete;

    recording::TranscodeItem item(ExportFormat format) const {
        recording::TranscodeItem result = item_;
        result.format = format;
        result.destinationFile =
            folder_ / ("frame0000000000." + GeneralUtility::ExportFormatExtension(format));
        return result;
    }

private:
    fs::path folder_;
    recording::TranscodeItem item_;
};

void transcode(benchmark::State& state, int32_t pixelFormat, uint32_t bytesPerPixel, ExportFormat format) {
    const FrameFile frame(pixelFormat, bytesPerPixel);
    CFrameTranscoder transcoder;
    for (auto _ : state) {
        auto item = frame.item(format);
        if (!transcoder.process(item)) {
            state.SkipWithError("the transcoder failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * bytesPerPixel);
}

void BM_Bayer8ToCopy(benchmark::State& state) {
    transcode(state, kBayerRG8, 1, EXPORT_RAW);
}
void BM_Bayer8ToDng(benchmark::State& state) {
    transcode(state, kBayerRG8, 1, EXPORT_DNG);
}
void BM_Bayer8ToTiff(benchmark::State& state) {
    transcode(state, kBayerRG8, 1, EXPORT_TIFF);
}
void BM_Bayer8ToJpeg(benchmark::State& state) {
    transcode(state, kBayerRG8, 1, EXPORT_JPEG);
}
void BM_Bayer12ToTiff(benchmark::State& state) {
    transcode(state, kBayerRG12, 2, EXPORT_TIFF);
}

BENCHMARK(BM_Bayer8ToCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bayer8ToDng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bayer8ToTiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bayer8ToJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bayer12ToTiff)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

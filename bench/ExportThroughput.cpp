// Export throughput in frames per second: the image exporter (one transcoder per hardware thread) on a raw
// recording of BayerRG8 frames, as DNG, TIFF and JPEG, beside OpenCV doing the same to the same frames in
// the same run (one loop on one thread, and one loop per hardware thread): demosaic with cvtColor and imwrite
// for TIFF and JPEG. OpenCV writes no DNG, so its row for DNG writes the undemosaiced frame as an
// uncompressed TIFF, the nearest container it offers.
//
// Files go to the temporary folder (mostly the page cache), so this measures the CPU side of an export.
//
// Run: build/bin/bench_export_throughput [frames [width height [formats]]]
//   formats: some of DNG, TIFF and JPEG joined by commas (all three by default), e.g. JPEG,TIFF

#include "recording/ImageExporter.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/GeneralUtility.h"

#include <cerrno>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kBayerRG8 = 0x01080009;

struct Setup {
    uint32_t frames = 200;
    uint32_t width = 2048;
    uint32_t height = 1536;
};

fs::path makeTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "lumora-export-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// Every frame its own file with its own contents, so no file is served from a cache of the previous one.
void writeRecording(const fs::path& directory, const Setup& setup) {
    tessel::RecordingMetadata metadata;
    GeneralUtility::CopyStringToCharArray("Quorvane", metadata.cameraVendor);
    GeneralUtility::CopyStringToCharArray("QX-3M", metadata.cameraModel);
    metadata.width = setup.width;
    metadata.height = setup.height;
    metadata.pixelFormat = kBayerRG8;
    metadata.countFrames = setup.frames;
    metadata.recordingExtension = tessel::EXTENSION_RAW;
    fs::create_directories(directory);
    recording::writeRecordingMetadata(directory, metadata);
    std::vector<char> pixels(size_t{setup.width} * setup.height);
    for (uint32_t frame = 0; frame < setup.frames; ++frame) {
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<char>(((i % setup.width) * 7 + (i / setup.width) * 3 + frame * 11) >> 2);
        }
        const fs::path file = recording::rawFramePath(directory, frame);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            .write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    }
}

double exporterFps(CImageExporter& exporter, const fs::path& source, const fs::path& destination,
                   ExportFormat format, const Setup& setup) {
    const auto start = Clock::now();
    const auto refused =
        exporter.queueExport({recording::ExportEntry{source, destination, {{0, setup.frames}}, format}});
    if (!refused.empty()) {
        std::fprintf(stderr, "export refused: %d\n", static_cast<int>(refused.front().error));
        std::exit(1);
    }
    auto progress = std::make_unique<ExportProgressResponseInfo>();
    uint64_t failures = 0;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        exporter.getProgress(*progress);
        failures += progress->errors.size();
    } while (progress->progress.jobsLeft > 0 || progress->moreErrors);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (failures > 0) {
        std::fprintf(stderr, "%llu files failed\n", static_cast<unsigned long long>(failures));
    }
    return setup.frames / seconds;
}

struct Format {
    ExportFormat format;
    const char* name;
    const char* extension;
    // OpenCV's side demosaics (TIFF, JPEG) or writes the mosaic as it is (its stand-in for DNG).
    bool demosaic;
};

constexpr Format kFormats[] = {
    {EXPORT_DNG, "DNG", "tiff", false},
    {EXPORT_TIFF, "TIFF", "tiff", true},
    {EXPORT_JPEG, "JPEG", "jpeg", true},
};

// One frame as OpenCV would be handed it by an application: read the file, describe it, convert, write.
void opencvWrite(const fs::path& source, const fs::path& destination, bool demosaic, const Setup& setup) {
    std::vector<uint8_t> pixels(size_t{setup.width} * setup.height);
    std::ifstream(source, std::ios::binary)
        .read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    const cv::Mat raw(static_cast<int>(setup.height), static_cast<int>(setup.width), CV_8UC1, pixels.data());
    if (demosaic) {
        cv::Mat bgr;
        // OpenCV names a Bayer order by the second row: GenICam's RG is its BG.
        cv::cvtColor(raw, bgr, cv::COLOR_BayerBG2BGR);
        cv::imwrite(destination.string(), bgr);
    } else {
        cv::imwrite(destination.string(), raw);
    }
}

double opencvFps(const fs::path& source, const fs::path& destination, const Format& format,
                 const Setup& setup, unsigned threads) {
    fs::create_directories(destination);
    std::atomic<uint32_t> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (uint32_t frame = next++; frame < setup.frames; frame = next++) {
                opencvWrite(recording::rawFramePath(source, frame),
                            recording::framePath(destination, frame, format.extension), format.demosaic,
                            setup);
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    return setup.frames / std::chrono::duration<double>(Clock::now() - start).count();
}

// A whole positive number of at most `limit`, or 0.
uint32_t positiveArgument(const char* text, uint32_t limit) {
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    const bool whole = end != text && *end == '\0' && errno == 0 && text[0] != '-';
    return whole && value > 0 && value <= limit ? static_cast<uint32_t>(value) : 0;
}

// Whether `name` is one of the comma-separated words of `list`.
bool listed(const std::string& list, const std::string& name) {
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (list.compare(start, end - start, name) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Every word of the list names a format, and there is at least one.
bool knownFormats(const std::string& list) {
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string word = list.substr(start, end - start);
        if (std::none_of(std::begin(kFormats), std::end(kFormats),
                         [&](const Format& format) { return word == format.name; })) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Setup setup;
    if (argc == 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s [frames [width height [formats]]]\n", argv[0]);
        return 2;
    }
    if (argc > 1) {
        setup.frames = positiveArgument(argv[1], 100000);
    }
    if (argc > 3) {
        setup.width = positiveArgument(argv[2], 16384);
        setup.height = positiveArgument(argv[3], 16384);
    }
    const std::string chosen = argc > 4 ? argv[4] : "DNG,TIFF,JPEG";
    if (setup.frames == 0 || setup.width == 0 || setup.height == 0 || !knownFormats(chosen)) {
        std::fprintf(stderr,
                     "usage: %s [frames [width height [formats]]]: frames 1-100000, sides 1-16384, formats "
                     "DNG,TIFF,JPEG or some of them\n",
                     argv[0]);
        return 2;
    }
    spdlog::set_level(spdlog::level::warn);
    cv::setNumThreads(1); // the comparison runs its own threads; OpenCV's pool would blur the per-thread row

    const fs::path folder = makeTempFolder();
    const fs::path source = folder / "recording";
    writeRecording(source, setup);
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());

    CImageExporter exporter;
    std::printf("%u BayerRG8 frames of %u x %u, %u hardware threads\n", setup.frames, setup.width,
                setup.height, threads);
    std::printf("%-6s %18s %22s %22s %10s\n", "format", "exporter fps", "OpenCV imwrite 1 thr",
                "OpenCV imwrite N thr", "ratio N");
    for (const Format& format : kFormats) {
        const std::string name = format.name;
        if (!listed(chosen, name)) {
            continue;
        }
        const double exported = exporterFps(exporter, source, folder / ("exp-" + name), format.format, setup);
        const double single = opencvFps(source, folder / ("cv1-" + name), format, setup, 1);
        const double parallel = opencvFps(source, folder / ("cvn-" + name), format, setup, threads);
        std::printf("%-6s %18.1f %22.1f %22.1f %10.2f\n", format.name, exported, single, parallel,
                    exported / parallel);
    }
    exporter.cancel();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}

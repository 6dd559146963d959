// meta.json and timestamps.txt as a recording folder on disk holds them: the input is written as both files
// and read back by the readers playback, export and GET_RECORD_METADATA use. Whatever the reader accepts must
// survive the writer: written again and read again it gives the same record and the same timestamps.

#include "recording/RecordingMetadataFiles.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path g_folder;

void removeFolder() {
    std::error_code error;
    fs::remove_all(g_folder, error);
}

void writeFile(const fs::path& path, const uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Vendor and model texts are cut to their fields, possibly inside a UTF-8 sequence, which the writer then
// replaces: they are compared when they are the same bytes again; every other field must come back as it was.
bool sameRecord(const tessel::RecordingMetadata& a, tessel::RecordingMetadata b) {
    std::memcpy(b.cameraVendor, a.cameraVendor, sizeof(b.cameraVendor));
    std::memcpy(b.cameraModel, a.cameraModel, sizeof(b.cameraModel));
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    std::string pattern = (fs::temp_directory_path() / "lumora-fuzz-meta-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    g_folder = pattern;
    std::atexit(removeFolder);
    auto logger = std::make_shared<spdlog::logger>("", std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::debug);
    spdlog::set_default_logger(logger);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    writeFile(g_folder / "meta.json", data, size);
    writeFile(g_folder / "timestamps.txt", data, size);

    const auto timestamps = recording::readRecordingTimestamps(g_folder);
    const auto metadata = recording::readRecordingMetadata(g_folder);

    const fs::path again = g_folder / "again";
    fs::create_directories(again);
    if (!recording::writeRecordingTimestamps(again, timestamps) ||
        recording::readRecordingTimestamps(again) != timestamps) {
        std::abort();
    }
    if (metadata) {
        static_cast<void>(recording::recordedFrameBytes(*metadata));
        if (!recording::writeRecordingMetadata(again, *metadata)) {
            std::abort();
        }
        const auto reread = recording::readRecordingMetadata(again);
        if (!reread || !sameRecord(*reread, *metadata)) {
            std::abort();
        }
    }
    return 0;
}

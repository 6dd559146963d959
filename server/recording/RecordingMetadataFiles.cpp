#include "recording/RecordingMetadataFiles.h"

#include "recording/RecordingFolderClaim.h"
#include "recording/RecordingJournal.h"

#include "files/FrameFiles.h"
#include "recording/RecordingLayout.h"
#include "tessel/GeneralUtility.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <system_error>

namespace fs = std::filesystem;

namespace recording {
namespace {

// The capture machines write these files in text mode, which stores every line break as CR LF.
std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Missing files and paths count as not existing; any other failure of the query is the caller's problem.
bool fileExists(const fs::path& path) {
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory &&
        ec != std::errc::filename_too_long) {
        throw fs::filesystem_error("exists", path, ec);
    }
    return exists;
}

bool writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (out.fail()) {
        // A torn meta.json or timestamps.txt (a full disk) would pass for a recording's description.
        std::error_code ignored;
        fs::remove(path, ignored);
        return false;
    }
    return true;
}

template <typename T> T number(const nlohmann::json& object, const char* key) {
    const auto& value = object.at(key);
    if (!value.is_number()) {
        throw std::runtime_error(fmt::format("'{}' is not a number", key));
    }
    if (value.is_number_float()) {
        // Truncated toward zero; a value the field cannot hold (1e30, -1.5, NaN) makes the description
        // invalid instead of an undefined conversion.
        const double truncated = std::trunc(value.get<double>());
        // The upper bound 2^digits is exact in a double, where the type's maximum may round up past it.
        if (!(truncated >= static_cast<double>(std::numeric_limits<T>::min()) &&
              truncated < std::ldexp(1.0, std::numeric_limits<T>::digits))) {
            throw std::runtime_error(fmt::format("'{}' is out of range", key));
        }
        return static_cast<T>(truncated);
    }
    return value.get<T>();
}

} // namespace

std::string recordingMetadataJson(const tessel::RecordingMetadata& m) {
    nlohmann::json object;
    object["averageTimestampDelta"] = m.averageTimestampDelta;
    object["badFrames"] = m.badFrames;
    object["cameraModel"] = tessel::readText(m.cameraModel);
    object["cameraVendor"] = tessel::readText(m.cameraVendor);
    object["clockHz"] = m.clockHz;
    object["countFrames"] = m.countFrames;
    object["height"] = m.height;
    object["pixelFormat"] = m.pixelFormat;
    object["recordingExtension"] = GeneralUtility::RecordingFileExtensionName(m.recordingExtension);
    object["timestamp"] = GeneralUtility::TimestampToString(m.timestamp);
    object["width"] = m.width;
    // Vendor and model come from the camera; bytes that are not UTF-8 are replaced rather than failing the
    // write.
    return withCrLf(object.dump(4, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool writeRecordingMetadata(const fs::path& directory, const tessel::RecordingMetadata& metadata) {
    return writeText(directory / kMetadataFileName, recordingMetadataJson(metadata));
}

std::optional<tessel::RecordingMetadata> readRecordingMetadata(const fs::path& directory) {
    const auto path = directory / kMetadataFileName;
    // A recording the server did not get to stop is made whole the first time anyone reads it.
    if (!fileExists(path) && isInterruptedRecording(directory) && !isClaimed(directory)) {
        recoverRecording(directory);
    }
    if (!fileExists(path)) {
        return std::nullopt;
    }
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    try {
        nlohmann::json object;
        in >> object; // text after the first complete value is not examined
        tessel::RecordingMetadata m;
        m.averageTimestampDelta = number<uint64_t>(object, "averageTimestampDelta");
        m.badFrames = number<uint32_t>(object, "badFrames");
        GeneralUtility::CopyStringToCharArray(object.at("cameraModel").get<std::string>(), m.cameraModel);
        GeneralUtility::CopyStringToCharArray(object.at("cameraVendor").get<std::string>(), m.cameraVendor);
        m.clockHz = number<uint64_t>(object, "clockHz");
        m.countFrames = number<uint32_t>(object, "countFrames");
        m.height = number<uint32_t>(object, "height");
        m.pixelFormat = number<int32_t>(object, "pixelFormat");
        m.recordingExtension = GeneralUtility::RecordingFileExtensionFromName(
            object.at("recordingExtension").get<std::string>());
        m.timestamp = GeneralUtility::ParseTimestamp(object.at("timestamp").get<std::string>());
        m.width = number<uint32_t>(object, "width");
        return m;
    } catch (const std::exception& e) {
        spdlog::error("Error, exception reading json from {} exception: {}", path.string(), e.what());
        return std::nullopt;
    }
}

bool writeRecordingTimestamps(const fs::path& directory, const std::vector<FrameTimestamp>& timestamps) {
    std::string text;
    text.reserve(timestamps.size() * 38);
    for (const auto& entry : timestamps) {
        fmt::format_to(std::back_inserter(text), "frame{:010} {:020}\r\n", entry.frameNumber,
                       entry.timestampUs);
    }
    return writeText(directory / kTimestampsFileName, text);
}

std::vector<FrameTimestamp> readRecordingTimestamps(const fs::path& directory) {
    const auto path = directory / kTimestampsFileName;
    std::vector<FrameTimestamp> timestamps;
    if (!fileExists(path)) {
        return timestamps;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        unsigned int frame = 0;
        unsigned long long timestamp = 0;
        if (std::sscanf(line.c_str(), "frame%u %llu", &frame, &timestamp) != 2) {
            break;
        }
        timestamps.push_back({frame, timestamp});
    }
    return timestamps;
}

std::optional<uint64_t> recordedFrameBytes(const tessel::RecordingMetadata& metadata) {
    constexpr uint32_t kMaxSide = 65535;
    const auto format = static_cast<uint32_t>(metadata.pixelFormat);
    if (metadata.width == 0 || metadata.height == 0 || metadata.width > kMaxSide ||
        metadata.height > kMaxSide || ((format >> 16) & 0xFFu) == 0) {
        return std::nullopt;
    }
    return GeneralUtility::FrameSizeInBytes(metadata.width, metadata.height, format);
}

uint64_t averageTimestampDelta(const std::vector<FrameTimestamp>& timestamps) {
    if (timestamps.size() < 2) {
        return 0;
    }
    uint64_t sum = 0;
    for (std::size_t i = 1; i < timestamps.size(); ++i) {
        sum += timestamps[i].timestampUs - timestamps[i - 1].timestampUs;
    }
    return sum / (timestamps.size() - 1);
}

} // namespace recording

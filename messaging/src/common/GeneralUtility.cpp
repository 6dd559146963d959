/*
 * Free helpers for an Adler-32 checksum, enum-to-text conversions, formatting of addresses,
 * serials and timestamps, and small string and environment utilities. The functions share no state
 * except the lazily built, read-only table of recording file extension names, which is used in
 * both directions.
 */
#include "tessel/GeneralUtility.h"

#include "platform/os/Maker.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <map>
#include <sstream>
#include <stdexcept>

namespace GeneralUtility {
namespace {

constexpr uint32_t kAdlerModulus = 65521;

// Built once on first use. RecordingFileExtensionName and RecordingFileExtensionFromName both read
// it, so an extension added here is known in both directions.
const std::map<tessel::RecordingFileExtension, std::string>& recordingFileExtensionNames() {
    static const std::map<tessel::RecordingFileExtension, std::string> names{
        {tessel::EXTENSION_NONE, ""},
        {tessel::EXTENSION_RAW, "raw"},
        {tessel::EXTENSION_H264, "h264"},
        {tessel::EXTENSION_H265, "h265"},
    };
    return names;
}

} // namespace

// Continues a running checksum: the low 16 bits of adler hold the byte sum a, and the high 16 bits
// hold the sum of sums b, both modulo 65521. Adler32 of the single byte 0x61 gives a = 98 and b =
// 98, so 0x00620062.
uint32_t Adler32Update(uint32_t adler, std::span<const uint8_t> bytes) {
    uint32_t a = adler & 0xFFFFu;
    uint32_t b = adler >> 16;
    // Deferring the modulo over blocks of 5552 bytes keeps b below 2^32 and gives the same result.
    constexpr std::size_t kBlock = 5552;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t end = std::min(bytes.size(), offset + kBlock);
        for (; offset < end; ++offset) {
            a += bytes[offset];
            b += a;
        }
        a %= kAdlerModulus;
        b %= kAdlerModulus;
    }
    return (b << 16) | a;
}

// Starts from 1, so an empty span gives 1.
uint32_t Adler32(std::span<const uint8_t> bytes) {
    return Adler32Update(1, bytes);
}

std::string FileWriteTypeName(FileWriteType type) {
    switch (type) {
    case Standard:
        return "Standard";
    case DirectIO:
        return "DirectIO";
    case Dummy:
        return "Dummy";
    }
    return "Unknown";
}

std::string RecordingFileExtensionName(tessel::RecordingFileExtension extension) {
    const auto& names = recordingFileExtensionNames();
    const auto found = names.find(extension);
    // An enumerator missing from the table is a programming error and throws.
    if (found == names.end()) {
        throw std::logic_error(
            fmt::format("No matching file extension for tessel::RecordingFileExtension value: '{}'",
                        static_cast<int32_t>(extension)));
    }
    return found->second;
}

tessel::RecordingFileExtension RecordingFileExtensionFromName(std::string_view name) {
    // Linear search of the same table; an empty name yields EXTENSION_NONE.
    for (const auto& [value, text] : recordingFileExtensionNames()) {
        if (text == name) {
            return value;
        }
    }
    throw std::logic_error(
        fmt::format("No matching tessel::RecordingFileExtension enum value for name: '{}'", name));
}

bool IsEncodedRecording(tessel::RecordingFileExtension extension) {
    return extension == tessel::EXTENSION_H264 || extension == tessel::EXTENSION_H265;
}

std::string ExportFormatExtension(uint32_t format) {
    static constexpr std::array<const char*, 6> kExtensions{"raw", "dng", "tiff", "jpeg", "h264", "h265"};
    // Only the low byte selects the extension, 0 to 5. Higher bits are ignored, and larger
    // low-byte values throw.
    const uint32_t value = format & 0xFFu;
    if (value >= kExtensions.size()) {
        throw std::runtime_error("Invalid ExportFormat");
    }
    return kExtensions[value];
}

std::string NvencCodecName(int32_t codec) {
    switch (codec) {
    case tessel::H264_AVC:
        return "H264_AVC";
    case tessel::H265_HEVC:
        return "H265_HEVC";
    default:
        return "Unknown";
    }
}

std::string TaskTypeName(int32_t type) {
    switch (type) {
    case FileSaving:
        return "FileSaving";
    case CudaProcessing:
        return "CudaProcessing";
    default:
        return "Unknown";
    }
}

std::string TimestampToString(const tessel::RecordingTimestamp& t) {
    return fmt::format("{:04}_{:02}_{:02}_{:02}_{:02}_{:02}_{:03}", t.year, t.month, t.day, t.hour, t.minute,
                       t.second, t.millisecond);
}

tessel::RecordingTimestamp ParseTimestamp(std::string_view text) {
    tessel::RecordingTimestamp t{};
    // Exactly six underscores are needed to separate the seven fields; anything else returns all
    // zeros.
    if (CountOccurrences(text, "_") != 6) {
        return t;
    }
    // Underscores become spaces so the stream can read the fields as integers one after another.
    std::istringstream in(ReplaceAll(text, "_", " "));
    int32_t* fields[] = {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, &t.millisecond};
    for (int32_t* field : fields) {
        if (!(in >> *field)) {
            *field = 0; // this field and every one after it stay 0
            break;
        }
    }
    return t;
}

std::string SerialToString(tessel::serial_id_t serial) {
    return fmt::format("{:08}", serial);
}

// Takes the low three bytes of the serial in hex after the maker prefix: 0x123456 gives
// prefix-12-34-56.
std::string MacFromSerial(tessel::serial_id_t serial) {
    return fmt::format("{}-{:02x}-{:02x}-{:02x}", platform::os::kMakerMacPrefix, (serial >> 16) & 0xFFu,
                       (serial >> 8) & 0xFFu, serial & 0xFFu);
}

// The lowest byte is printed first, so 0x0100007F gives 127.0.0.1.
std::string Ipv4ToString(uint32_t address) {
    return fmt::format("{}.{}.{}.{}", address & 0xFFu, (address >> 8) & 0xFFu, (address >> 16) & 0xFFu,
                       (address >> 24) & 0xFFu);
}

std::string MacToString(const uint8_t (&mac)[6]) {
    return fmt::format("{:02X}-{:02X}-{:02X}-{:02X}-{:02X}-{:02X}", mac[0], mac[1], mac[2], mac[3], mac[4],
                       mac[5]);
}

std::string ErrorCodeText(int code) {
    char buffer[1024] = {};
    // Uses the GNU form of strerror_r, which returns the text pointer rather than a status.
    const char* text = ::strerror_r(code, buffer, sizeof(buffer));
    return fmt::format("{} : {}", text != nullptr ? text : "", code);
}

std::string GetLastErrorText() {
    return ErrorCodeText(errno);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string result(text);
    if (from.empty()) {
        return result;
    }
    std::size_t position = 0;
    while ((position = result.find(from, position)) != std::string::npos) {
        result.replace(position, from.size(), to);
        // Skipping past the inserted text keeps a replacement that itself contains from from being
        // replaced again. The empty check above keeps the loop from never ending.
        position += to.size();
    }
    return result;
}

// Counts non-overlapping matches: "aa" occurs once in "aaa".
std::size_t CountOccurrences(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) {
        return 0;
    }
    std::size_t count = 0;
    for (std::size_t position = text.find(pattern); position != std::string_view::npos;
         position = text.find(pattern, position + pattern.size())) {
        ++count;
    }
    return count;
}

std::wstring ToWideString(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    // Widens byte by byte without decoding, so a multibyte UTF-8 sequence becomes several wide
    // characters.
    for (const char c : text) {
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

std::string GetEnvVar(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and one longer than 255 characters both give an empty string.
    if (value == nullptr || std::strlen(value) > 255) {
        return {};
    }
    return value;
}

// Returns the next multiple strictly above a: a = 10, b = 4 gives 12, and a = 8, b = 4 also gives
// 12.
uint64_t NextMultiple(uint64_t a, uint64_t b) {
    const double multiples = static_cast<double>(a / b) + 1.0;
    return static_cast<uint64_t>(multiples * static_cast<double>(b));
}

} // namespace GeneralUtility

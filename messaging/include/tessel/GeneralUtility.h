#pragma once
// Small stateless helpers shared by server and client: checksums, enumeration names, time-stamped names,
// serial, MAC and IPv4 texts, string utilities. Safe to call from any thread.

#include "tessel/Enums.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace GeneralUtility {

// Adler-32 (RFC 1950) over all bytes; 1 for no bytes.
uint32_t Adler32(std::span<const uint8_t> bytes);
// Continues a running Adler-32 (start with 1) so large inputs can be checked piece by piece.
uint32_t Adler32Update(uint32_t adler, std::span<const uint8_t> bytes);

std::string FileWriteTypeName(FileWriteType type);
// Throws std::logic_error for a value without a name.
std::string RecordingFileExtensionName(tessel::RecordingFileExtension extension);
// Exact match only; throws std::logic_error when no name matches.
tessel::RecordingFileExtension RecordingFileExtensionFromName(std::string_view name);
bool IsEncodedRecording(tessel::RecordingFileExtension extension);
// Only the low 8 bits of the value count; throws std::runtime_error("Invalid ExportFormat") above 5.
std::string ExportFormatExtension(uint32_t format);
std::string NvencCodecName(int32_t codec);
std::string TaskTypeName(int32_t type);

// "YYYY_MM_DD_hh_mm_ss_mmm".
std::string TimestampToString(const tessel::RecordingTimestamp& timestamp);
// Inverse of TimestampToString; all fields 0 unless the text has exactly six "_".
tessel::RecordingTimestamp ParseTimestamp(std::string_view text);

// Serial in decimal, zero-padded to 8 digits.
std::string SerialToString(tessel::serial_id_t serial);
// The maker's MAC prefix followed by the serial's three low bytes, lower-case hex joined by "-".
std::string MacFromSerial(tessel::serial_id_t serial);
// Address stored in network order (first octet in the lowest byte) as dotted decimal.
std::string Ipv4ToString(uint32_t address);
// Six bytes as upper-case hex pairs joined by "-".
std::string MacToString(const uint8_t (&mac)[6]);

// Message of the calling thread's last OS error followed by " : " and the code.
std::string GetLastErrorText();
std::string ErrorCodeText(int code);

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
std::size_t CountOccurrences(std::string_view text, std::string_view pattern);
std::wstring ToWideString(std::string_view text);
// Empty when unset, longer than 255 characters or unreadable.
std::string GetEnvVar(const char* name);
// Smallest multiple of b strictly above a.
uint64_t NextMultiple(uint64_t a, uint64_t b);
inline uint64_t MakeUint64(uint32_t hi, uint32_t lo) {
    return (static_cast<uint64_t>(hi) << 32) | lo;
}
inline std::pair<uint32_t, uint32_t> SplitUint64(uint64_t v) {
    return {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v & 0xFFFFFFFFu)};
}

} // namespace GeneralUtility

/*
 * Encodes a count of unlisted export failures into the source text of an ExportError and reads it
 * back.
 */
#include "tessel/ExportErrors.h"

#include "tessel/TextField.h"

#include <charconv>
#include <fmt/format.h>
#include <string>
#include <string_view>

namespace tessel {

namespace {

constexpr std::string_view kMissingFrames = " further missing source frames are not listed";
constexpr std::string_view kFailures = " further export failures are not listed";

} // namespace

// The text is the count followed by a fixed suffix: 12 with missingFrames gives "12 further
// missing source frames are not listed" and error NOT_EXIST.
ExportError unlistedExportFailures(uint64_t count, bool missingFrames) {
    ExportError entry;
    GeneralUtility::CopyStringToCharArray(
        fmt::format("{}{}", count, missingFrames ? kMissingFrames : kFailures), entry.source);
    entry.error = missingFrames ? NOT_EXIST : GENERAL;
    return entry;
}

// Accepts only an entry with an empty destination whose source is a number followed by exactly the
// suffix for its error code. Any other entry gives no count, including one with leading spaces,
// which from_chars does not skip.
std::optional<uint64_t> unlistedExportFailureCount(const ExportError& error) {
    if (!readText(error.destination).empty()) {
        return std::nullopt;
    }
    const std::string source = readText(error.source);
    uint64_t count = 0;
    const auto [end, failure] = std::from_chars(source.data(), source.data() + source.size(), count);
    if (failure != std::errc{} || end == source.data()) {
        return std::nullopt;
    }
    const std::string_view rest(end, static_cast<std::size_t>(source.data() + source.size() - end));
    const std::string_view expected = error.error == NOT_EXIST ? kMissingFrames : kFailures;
    if (rest != expected) {
        return std::nullopt;
    }
    return count;
}

} // namespace tessel

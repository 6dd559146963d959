#pragma once
// The export error that stands for the failures a server could not list one by one. A server keeps a bounded
// list of failures; past it, it counts them and hands out one entry per kind with the count in its source
// text and no destination. Missing source frames are counted apart from every other failure: a take with
// many bad frames must still read as one whose files are all where they should be.

#include "tessel/RecordingRecords.h"

#include <cstdint>
#include <optional>

namespace tessel {

// The entry for `count` unlisted failures: NOT_EXIST for missing source frames, GENERAL for any other.
ExportError unlistedExportFailures(uint64_t count, bool missingFrames);

// How many failures `error` stands for when it is such an entry; nothing for an entry of one file.
std::optional<uint64_t> unlistedExportFailureCount(const ExportError& error);

} // namespace tessel

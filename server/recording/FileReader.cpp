/*
 * Reads a playback frame file into its record's preallocated buffer on a reader thread and records
 * the outcome in the record's read status. Each CFileReader starts its worker thread when
 * constructed and stops it when destroyed.
 */
#include "recording/FileReader.h"

#include "files/FrameFiles.h"

#include <spdlog/fmt/chrono.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <limits>

bool readFrameFile(PlaybackFileInfo& info) {
    const uint64_t expected =
        GeneralUtility::FrameSizeInBytes(info.width, info.height, static_cast<uint32_t>(info.pixelFormat));
    // The read takes a 32-bit capacity, so a larger buffer is clamped: a 5 GiB buffer still reads
    // at most 4294967295 bytes.
    const auto capacity =
        static_cast<uint32_t>(std::min<uint64_t>(info.bufferBytes, std::numeric_limits<uint32_t>::max()));
    const auto started = std::chrono::steady_clock::now();
    const uint32_t bytesRead =
        info.buffer ? GeneralUtility::ReadFileToBuffer(info.filePath, info.buffer.get(), capacity) : 0;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    spdlog::trace("Time to read {} bytes from {} was {}", bytesRead, info.filePath.string(), elapsed);
    // A zero-byte read never succeeds, even when the geometry gives an expected size of zero. A
    // record without a buffer reads 0 bytes and so gets FILE_IO.
    if (bytesRead != 0 && bytesRead == expected) {
        info.readStatus = tessel::SUCCESS;
        return true;
    }
    info.readStatus = tessel::FILE_IO;
    return false;
}

CFileReader::CFileReader(int32_t index) : CThreadWorker<PlaybackFileInfo>("CFileReader") {
    setIndex(index);
    start();
}

// The loop calls process, a member of this class: it must end before this part of the object goes.
CFileReader::~CFileReader() {
    stop();
}

bool CFileReader::process(PlaybackFileInfo& info) {
    if (readFrameFile(info)) {
        spdlog::trace("Read file {}", info.filePath.string());
        return true;
    }
    spdlog::warn("Problem reading file {}", info.filePath.string());
    return false;
}

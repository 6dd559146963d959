#pragma once
// Writers and readers of frame files. A frame arrives as one or two pieces (a frame that wraps around the end
// of the SDK's ring buffer comes in two); the writers never copy pixel data.

#include <cstdint>
#include <filesystem>
#include <string>

namespace GeneralUtility {

// Shared signature of the three writers so a frame saver keeps one function pointer:
// (file name, frame size in bytes (unused), piece addresses, piece lengths, piece count) -> every piece
// written.
using FrameFileWriter = bool (*)(const std::string& fileName, uint64_t frameSizeBytes,
                                 const void* const* pieces, const uint32_t* pieceLengths,
                                 uint32_t pieceCount);

// The writers log nothing on failure: they return false with errno set by the failed call, and a file
// whose write failed is removed.

// Buffered write; creates or truncates the file (0644).
bool WriteBuffersToFile(const std::string& fileName, uint64_t frameSizeBytes, const void* const* pieces,
                        const uint32_t* pieceLengths, uint32_t pieceCount);
// Write-through without the page cache (O_DIRECT|O_DSYNC). Piece addresses and lengths must be multiples of
// the device's logical block size; a piece that is not fails the write (EINVAL) and the result is false.
bool WriteBuffersToFileUnbuffered(const std::string& fileName, uint64_t frameSizeBytes,
                                  const void* const* pieces, const uint32_t* pieceLengths,
                                  uint32_t pieceCount);
// Writes nothing and reports success: measures the pipeline without disks.
bool WriteBuffersToNothing(const std::string& fileName, uint64_t frameSizeBytes, const void* const* pieces,
                           const uint32_t* pieceLengths, uint32_t pieceCount);

// One buffer, opened as by the Standard writer.
bool WriteBufferToFile(const std::string& fileName, const void* data, uint64_t length);

// Reads a whole file into the destination, never past destinationSize. Returns the bytes read: 0 when the
// file cannot be opened, or when it is longer than the destination (logged), so a caller comparing the total
// with the expected size sees the mismatch.
uint32_t ReadFileToBuffer(const std::filesystem::path& path, void* destination, uint32_t destinationSize);

// width x height x bits-per-pixel / 8, the bits taken from bits 16-23 of the GigE Vision pixel-format code.
uint64_t FrameSizeInBytes(uint32_t width, uint32_t height, uint32_t pixelFormat);

} // namespace GeneralUtility

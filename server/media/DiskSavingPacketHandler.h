#pragma once
// Writes an encoder's packets to one file as a raw elementary stream: the packets' bytes one after the other,
// with no container and no time stamps (players read such a file by its codec: .h264, .h265).

#include "media/IAvPacketHandler.h"

#include <cstdint>
#include <filesystem>

class DiskSavingPacketHandler : public IAvPacketHandler {
public:
    // Creates the file, or truncates an existing one (0644). Throws TarnException (FILE_IO) "Failed to open
    // the encoded recording file '{}' for writing. {}" with the system's reason, so a recording that could
    // not store a byte fails at its start rather than after the take.
    explicit DiskSavingPacketHandler(const std::filesystem::path& file);
    // Closes the file.
    ~DiskSavingPacketHandler() override;

    DiskSavingPacketHandler(const DiskSavingPacketHandler&) = delete;
    DiskSavingPacketHandler& operator=(const DiskSavingPacketHandler&) = delete;

    // Appends the packet's bytes; true. A failed write (a full disk, an I/O error) throws TarnException
    // (FILE_IO) "Failed to write an encoded packet of {} bytes to '{}'. {}", after cutting the file back to
    // its last whole packet so that the file stays a playable stream.
    bool handlePacket(AVPacket* packet) override;

    const std::filesystem::path& file() const { return file_; }
    // Bytes of the whole packets written so far.
    uint64_t sizeBytes() const { return sizeBytes_; }

private:
    const std::filesystem::path file_;
    int fd_ = -1;
    uint64_t sizeBytes_ = 0;
};

#pragma once
// Files the client uploads over the request connection (firmware, camera descriptions, plug-ins).

#include "tessel/SystemRecords.h"
#include "tessel/TcpipComm.h"

#include <cstdint>
#include <filesystem>
#include <optional>

struct UploadResult {
    enum class Outcome {
        Stored,           // the file is at `path`
        Refused,          // bad name or no temporary folder; the content was read and dropped
        ChecksumMismatch, // nothing stored
        WriteFailed,      // nothing stored
        ConnectionLost,   // the connection broke while the content arrived
    };
    Outcome outcome = Outcome::Refused;
    std::filesystem::path path;
};

// Receives exactly info.size bytes of content from the connection, streaming them to a file named
// info.fileName in the temporary folder while the Adler-32 runs along. The file appears under its name only
// when every byte was written and the checksum matched; otherwise nothing is left behind. Whatever the
// outcome, all announced bytes are consumed (unless the connection breaks) so the connection stays in step.
UploadResult receiveUploadedFile(tessel::CTcpipComm& connection, const FileTransferInfo& info,
                                 const std::filesystem::path& folder = {});

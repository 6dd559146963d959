#pragma once
// Name tables the client needs beside the shared helpers of tessel/GeneralUtility.h.

#include "tessel/SystemRecords.h"

#include <cstdint>
#include <string>

namespace GeneralUtility {

// GigE Vision pixel-format code of a format name, letters in any case ("RGB8" and "rgb8packed" give one
// code); 0 for a name the client does not know.
uint32_t PixelFormatFromName(const std::string& name);
// "Firmware", "XML", or "Invalid" for any other value.
std::string FirmwareUpdateTypeName(tessel::FirmwareUpdateType type);
// The same for a type code as it arrives from QML or a reply.
std::string FirmwareUpdateTypeName(int type);

} // namespace GeneralUtility

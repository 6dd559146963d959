/*
 * Maps protocol numbers to printable names and pixel format names to their GVSP codes, all by
 * linear search through constant tables. Request and error names come back with a scope prefix, so
 * a value reads as it does in source. A lookup that finds nothing gives an empty result rather
 * than an exception.
 */
#include "tessel/Protocol.h"

#include <array>
#include <utility>

namespace tessel {
namespace {

using Entry = std::pair<int32_t, std::string_view>;

// Request numbers run from 1 to 58 in order, with LAST closing the list. The declared size must
// match the number of entries, or the missing entries would be zero-filled.
constexpr std::array<Entry, 58> kRequestNames{{
    {1, "GET_TARN_APP_VERSION"},
    {2, "GET_SYS_INFO"},
    {3, "CPU_PERFORMANCE_SCALING"},
    {4, "MOUNT_STORAGE_DEVICE"},
    {5, "UNMOUNT_STORAGE_DEVICE"},
    {6, "START_FORMAT_STORAGE_DEVICE"},
    {7, "GET_FORMAT_STORAGE_DEVICE_PROGRESS"},
    {8, "CREATE_RAMDISK"},
    {9, "TRANSFER_FILE"},
    {10, "EXPORT_IMAGES"},
    {11, "CANCEL_EXPORT"},
    {12, "GET_EXPORT_PROGRESS"},
    {13, "DELETE_DIRECTORIES"},
    {14, "FIRMWARE_UPDATE_START"},
    {15, "GET_SYSTEM_DEVICES"},
    {16, "SET_NIC_CONFIG"},
    {17, "GET_CAMERA_CONFIG"},
    {18, "FORCE_UNOPENED_CAMERA_IP"},
    {19, "FORCE_CAMERA_REBOOT"},
    {20, "GET_TARN_STATUS"},
    {21, "GET_RECORD_METADATA"},
    {22, "GET_PLUGINS"},
    {23, "UPLOAD_PLUGIN"},
    {24, "GET_SYSTEM_MESSAGES"},
    {25, "OPEN_CAMERA"},
    {26, "OPEN_CAMERA_LIST"},
    {27, "GET_CAMERA_CAPS"},
    {28, "GET_PARAMETER_LIST"},
    {29, "SET_PARAMETERS"},
    {30, "SET_PARAMETERS_BROADCAST"},
    {31, "GET_PARAMETERS"},
    {32, "START_STREAMING"},
    {33, "START_STREAMING_LIST"},
    {34, "STOP_STREAMING"},
    {35, "STOP_STREAMING_LIST"},
    {36, "START_THUMBNAIL"},
    {37, "STOP_THUMBNAIL"},
    {38, "CLOSE_CAMERA"},
    {39, "REMOVE_CAMERA"},
    {40, "RESET_ALL_CAMERAS_ERRORS"},
    {41, "SET_LUT"},
    {42, "UPDATE_CHECK"},
    {43, "SET_PERSISTENT_IP"},
    {44, "GET_CURRENT_TIMESTAMP"},
    {45, "START_RECORD"},
    {46, "START_RECORD_LIST"},
    {47, "STOP_RECORD"},
    {48, "STOP_RECORD_LIST"},
    {49, "GET_RECORD_LIMIT_INFO_LIST"},
    {50, "SET_RECORD_LIMIT_LIST"},
    {51, "GET_CURRENT_RECORD_INFO"},
    {52, "GET_RECORD_FRAMES"},
    {53, "START_PLAYBACK"},
    {54, "STOP_PLAYBACK"},
    {55, "CHANGE_PLAYBACK"},
    {56, "START_PIPELINE"},
    {57, "STOP_PIPELINE"},
    {58, "LAST"},
}};

// Keyed by the Error enumerators themselves, so each name follows its enumerator's value, whatever
// that is.
constexpr std::array<Entry, 25> kErrorNames{{
    {SUCCESS, "SUCCESS"},
    {PERMISSION, "PERMISSION"},
    {OUT_OF_RANGE, "OUT_OF_RANGE"},
    {NOMEM, "NOMEM"},
    {ALREADY_EXISTS, "ALREADY_EXISTS"},
    {CREATE, "CREATE"},
    {INVALID, "INVALID"},
    {NOT_SUPPORTED, "NOT_SUPPORTED"},
    {TIME_OUT, "TIME_OUT"},
    {NOT_EXIST, "NOT_EXIST"},
    {FILE_IO, "FILE_IO"},
    {DIRECT_IO, "DIRECT_IO"},
    {NIC_IP, "NIC_IP"},
    {CAM_IP, "CAM_IP"},
    {CAM_OPEN, "CAM_OPEN"},
    {CAM_GVCP, "CAM_GVCP"},
    {CAM_GVSP, "CAM_GVSP"},
    {CAM_WRONG_SUBNET, "CAM_WRONG_SUBNET"},
    {CAM_NOT_FOUND, "CAM_NOT_FOUND"},
    {FIRMWARE_UPDATE, "FIRMWARE_UPDATE"},
    {NO_CONNECTION, "NO_CONNECTION"},
    {CONNECTION_RESET, "CONNECTION_RESET"},
    {UDP_SEND, "UDP_SEND"},
    {UDP_RECEIVE, "UDP_RECEIVE"},
    {GENERAL, "GENERAL"},
}};

// GVSP codes: bits 16-23 carry the bits per pixel, the low 16 bits the format number.
constexpr std::array<std::pair<std::string_view, uint32_t>, 27> kPixelFormats{{
    {"Mono8", 0x01080001},        {"Mono10", 0x01100003},       {"Mono10Packed", 0x010C0004},
    {"Mono12", 0x01100005},       {"Mono12Packed", 0x010C0006}, {"BayerGR8", 0x01080008},
    {"BayerRG8", 0x01080009},     {"BayerGB8", 0x0108000A},     {"BayerBG8", 0x0108000B},
    {"BayerGR10", 0x0110000C},    {"BayerRG10", 0x0110000D},    {"BayerGB10", 0x0110000E},
    {"BayerBG10", 0x0110000F},    {"BayerGR12", 0x01100010},    {"BayerRG12", 0x01100011},
    {"BayerGB12", 0x01100012},    {"BayerBG12", 0x01100013},    {"BayerBG12Packed", 0x010C002D},
    {"RGB8Packed", 0x02180014},   {"BGR8Packed", 0x02180015},   {"RGB10Packed", 0x02300018},
    {"BGR10Packed", 0x02300019},  {"RGB12Packed", 0x0230001A},  {"BGR12Packed", 0x0230001B},
    {"YUV411Packed", 0x020C001E}, {"YUV422Packed", 0x0210001F}, {"YUV444Packed", 0x02180020},
}};

// Returns the prefix joined to the first matching name. When no entry has the value, it returns an
// empty string without the prefix.
template <std::size_t N>
std::string lookup(const std::array<Entry, N>& table, std::string_view prefix, int32_t value) {
    for (const auto& [id, name] : table) {
        if (id == value) {
            std::string text(prefix);
            text += name;
            return text;
        }
    }
    return {};
}

} // namespace

// For example, 10 gives "RequestType::EXPORT_IMAGES", while 0 or 59 gives an empty string.
std::string requestTypeName(int32_t value) {
    return lookup(kRequestNames, "RequestType::", value);
}

// Unknown codes give an empty string, not a bare prefix.
std::string errorName(int32_t value) {
    return lookup(kErrorNames, "Error::", value);
}

// Names must match exactly, case included. An unknown name gives 0, which no table entry uses.
uint32_t pixelFormatCode(std::string_view name) {
    for (const auto& [text, code] : kPixelFormats) {
        if (text == name) {
            return code;
        }
    }
    return 0;
}

// The view refers to a string literal in the table, so it stays valid for the whole program. An
// unknown code gives an empty view.
std::string_view pixelFormatName(uint32_t code) {
    for (const auto& [text, value] : kPixelFormats) {
        if (value == code) {
            return text;
        }
    }
    return {};
}

} // namespace tessel

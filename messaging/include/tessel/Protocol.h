#pragma once
// Identifiers and result codes of the request/reply protocol. Values travel on the wire as int32.

#include <cstdint>
#include <string>
#include <string_view>

enum RequestType : int32_t {
    GET_TARN_APP_VERSION = 1,
    GET_SYS_INFO = 2,
    CPU_PERFORMANCE_SCALING = 3,
    MOUNT_STORAGE_DEVICE = 4,
    UNMOUNT_STORAGE_DEVICE = 5,
    START_FORMAT_STORAGE_DEVICE = 6,
    GET_FORMAT_STORAGE_DEVICE_PROGRESS = 7,
    CREATE_RAMDISK = 8,
    TRANSFER_FILE = 9,
    EXPORT_IMAGES = 10,
    CANCEL_EXPORT = 11,
    GET_EXPORT_PROGRESS = 12,
    DELETE_DIRECTORIES = 13,
    FIRMWARE_UPDATE_START = 14,
    GET_SYSTEM_DEVICES = 15,
    SET_NIC_CONFIG = 16,
    GET_CAMERA_CONFIG = 17,
    FORCE_UNOPENED_CAMERA_IP = 18,
    FORCE_CAMERA_REBOOT = 19,
    GET_TARN_STATUS = 20,
    GET_RECORD_METADATA = 21,
    GET_PLUGINS = 22,
    UPLOAD_PLUGIN = 23,
    GET_SYSTEM_MESSAGES = 24,
    OPEN_CAMERA = 25,
    OPEN_CAMERA_LIST = 26,
    GET_CAMERA_CAPS = 27,
    GET_PARAMETER_LIST = 28,
    SET_PARAMETERS = 29,
    SET_PARAMETERS_BROADCAST = 30,
    GET_PARAMETERS = 31,
    START_STREAMING = 32,
    START_STREAMING_LIST = 33,
    STOP_STREAMING = 34,
    STOP_STREAMING_LIST = 35,
    START_THUMBNAIL = 36,
    STOP_THUMBNAIL = 37,
    CLOSE_CAMERA = 38,
    REMOVE_CAMERA = 39,
    RESET_ALL_CAMERAS_ERRORS = 40,
    SET_LUT = 41,
    UPDATE_CHECK = 42,
    SET_PERSISTENT_IP = 43,
    GET_CURRENT_TIMESTAMP = 44,
    START_RECORD = 45,
    START_RECORD_LIST = 46,
    STOP_RECORD = 47,
    STOP_RECORD_LIST = 48,
    GET_RECORD_LIMIT_INFO_LIST = 49,
    SET_RECORD_LIMIT_LIST = 50,
    GET_CURRENT_RECORD_INFO = 51,
    GET_RECORD_FRAMES = 52,
    START_PLAYBACK = 53,
    STOP_PLAYBACK = 54,
    CHANGE_PLAYBACK = 55,
    START_PIPELINE = 56,
    STOP_PIPELINE = 57,
    LAST = 58,
};

namespace tessel {

enum Error : int32_t {
    SUCCESS = 0,
    PERMISSION = 1,
    OUT_OF_RANGE = 2,
    NOMEM = 3,
    ALREADY_EXISTS = 4,
    CREATE = 5,
    INVALID = 6,
    NOT_SUPPORTED = 7,
    TIME_OUT = 8,
    NOT_EXIST = 9,
    FILE_IO = 10,
    DIRECT_IO = 11,
    NIC_IP = 30,
    CAM_IP = 31,
    CAM_OPEN = 32,
    CAM_GVCP = 33,
    CAM_GVSP = 34,
    CAM_WRONG_SUBNET = 35,
    CAM_NOT_FOUND = 36,
    FIRMWARE_UPDATE = 37,
    NO_CONNECTION = 50,
    CONNECTION_RESET = 51,
    UDP_SEND = 60,
    UDP_RECEIVE = 61,
    GENERAL = 0x7FFFFFFF,
};

// Transport failure code of CTcpipComm; not an Error value, callers report it as CONNECTION_RESET.
inline constexpr int32_t kTransportFailure = 126;

// "RequestType::<NAME>" for 1..58, empty otherwise.
std::string requestTypeName(int32_t value);
// "Error::<NAME>" for the 25 codes, empty otherwise.
std::string errorName(int32_t value);

// GigE Vision pixel-format code of a name ("Mono8" -> 0x01080001); 0 for any other text, case-sensitive.
uint32_t pixelFormatCode(std::string_view name);
// Inverse lookup over the same table; empty for an unknown code.
std::string_view pixelFormatName(uint32_t code);

} // namespace tessel

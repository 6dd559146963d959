#pragma once
// Result codes, parameter types, access modes and pixel formats shared by the three Quorvane SDK libraries.
//
// Every ZYT_* call returns a ZYT_ERROR: 0 on success, one of the codes below otherwise. Node operations on
// Quorvane::CQuorvaneGenICamNodeT raise Quorvane::CQuorvaneException carrying the same codes.

#include <cstdint>

typedef int32_t ZYT_ERROR;

inline constexpr ZYT_ERROR ZYT_SUCCESS = 0;
inline constexpr ZYT_ERROR ZYT_ERR_GENERAL = 1;
inline constexpr ZYT_ERROR ZYT_ERR_INVALID_ARGUMENT = 2;  // null pointer, unknown kind, malformed text
inline constexpr ZYT_ERROR ZYT_ERR_NOT_CONNECTED = 3;     // the camera object has no connection
inline constexpr ZYT_ERROR ZYT_ERR_ALREADY_CONNECTED = 4; // open of a camera object that is connected
inline constexpr ZYT_ERROR ZYT_ERR_DEVICE_NOT_FOUND = 5;  // no such device answers (or it is rebooting)
inline constexpr ZYT_ERROR ZYT_ERR_ACCESS_DENIED = 6;     // another controller holds the device
inline constexpr ZYT_ERROR ZYT_ERR_NODE_NOT_FOUND = 7;    // no GenICam node of that name
inline constexpr ZYT_ERROR ZYT_ERR_NOT_WRITABLE = 8;      // access mode forbids the write
inline constexpr ZYT_ERROR ZYT_ERR_NOT_READABLE = 9;      // access mode forbids the read
inline constexpr ZYT_ERROR ZYT_ERR_TYPE_MISMATCH = 10;    // typed call on a node of another type
inline constexpr ZYT_ERROR ZYT_ERR_TIMEOUT = 11;          // no frame arrived within the wait
inline constexpr ZYT_ERROR ZYT_ERR_OUT_OF_MEMORY = 12;    // a frame buffer could not be reserved
inline constexpr ZYT_ERROR ZYT_ERR_WRONG_SUBNET = 13; // the device's address is outside its adapter's subnet
inline constexpr ZYT_ERROR ZYT_ERR_OUT_OF_RANGE = 14; // value outside minimum/maximum or off the increment
inline constexpr ZYT_ERROR ZYT_ERR_STREAM_NOT_OPEN = 15;
inline constexpr ZYT_ERROR ZYT_ERR_STREAM_ALREADY_OPEN = 16;
inline constexpr ZYT_ERROR ZYT_ERR_BUSY = 17;             // the device is streaming or controlled
inline constexpr ZYT_ERROR ZYT_ERR_NOT_SUPPORTED = 18;    // conversion or operation this device cannot do
inline constexpr ZYT_ERROR ZYT_ERR_FILE = 19;             // a file named by the call is missing or unreadable
inline constexpr ZYT_ERROR ZYT_ERR_BUFFER_TOO_SMALL = 20; // the target frame cannot hold the result
inline constexpr ZYT_ERROR ZYT_ERR_INVALID_BUFFER = 21;   // unknown buffer handle, or a buffer queued twice
inline constexpr ZYT_ERROR ZYT_ERR_UPDATE_FAILED = 22;    // firmware or XML update reported a failure
// A frame the device sent arrived incomplete (packets missing, timed out, aborted); its buffer comes back
// with the frame's id so that the gap shows, and goes back to the stream like any other.
inline constexpr ZYT_ERROR ZYT_ERR_INCOMPLETE_FRAME = 23;
// The device stopped answering (heartbeat expired, device rebooted): no frame and no parameter can come from
// this connection any more; close it and open the device again.
inline constexpr ZYT_ERROR ZYT_ERR_DEVICE_LOST = 272;

// Short English text of a code, for logs. Never null.
const char* ZYT_ErrorText(ZYT_ERROR code);

// Data type of a GenICam node.
typedef int32_t ZYT_PARAM_TYPE;
inline constexpr ZYT_PARAM_TYPE ZYT_PARAM_NONE = -1; // no such node
inline constexpr ZYT_PARAM_TYPE ZYT_PARAM_UINT32 = 0;
inline constexpr ZYT_PARAM_TYPE ZYT_PARAM_INT32 = 1;
inline constexpr ZYT_PARAM_TYPE ZYT_PARAM_BOOLEAN = 2;
inline constexpr ZYT_PARAM_TYPE ZYT_PARAM_COMMAND = 3;
inline constexpr ZYT_PARAM_TYPE ZYT_PARAM_FLOAT = 4;
inline constexpr ZYT_PARAM_TYPE ZYT_PARAM_STRING = 5;
inline constexpr ZYT_PARAM_TYPE ZYT_PARAM_ENUMERATION = 6;
inline constexpr ZYT_PARAM_TYPE ZYT_PARAM_ENUM_ENTRY = 7;
inline constexpr ZYT_PARAM_TYPE ZYT_PARAM_CATEGORY = 8;

// GenICam access mode of a node; it may change with the device's state (for example while acquiring).
typedef int32_t ZYT_ACCESS_MODE;
inline constexpr ZYT_ACCESS_MODE AccessModeNI = 0; // not implemented
inline constexpr ZYT_ACCESS_MODE AccessModeNA = 1; // not available
inline constexpr ZYT_ACCESS_MODE AccessModeWO = 2; // write-only
inline constexpr ZYT_ACCESS_MODE AccessModeRO = 3; // read-only
inline constexpr ZYT_ACCESS_MODE AccessModeRW = 4; // read-write

// GigE Vision pixel formats (GVSP codes: bits 16-23 give the bits per pixel, the low 16 bits the number).
inline constexpr uint32_t GVSP_PIX_MONO8 = 0x01080001;
inline constexpr uint32_t GVSP_PIX_MONO10 = 0x01100003;
inline constexpr uint32_t GVSP_PIX_MONO10_PACKED = 0x010C0004;
inline constexpr uint32_t GVSP_PIX_MONO12 = 0x01100005;
inline constexpr uint32_t GVSP_PIX_MONO12_PACKED = 0x010C0006;
inline constexpr uint32_t GVSP_PIX_MONO16 = 0x01100007;
inline constexpr uint32_t GVSP_PIX_BAYGR8 = 0x01080008;
inline constexpr uint32_t GVSP_PIX_BAYRG8 = 0x01080009;
inline constexpr uint32_t GVSP_PIX_BAYGB8 = 0x0108000A;
inline constexpr uint32_t GVSP_PIX_BAYBG8 = 0x0108000B;
inline constexpr uint32_t GVSP_PIX_BAYGR10 = 0x0110000C;
inline constexpr uint32_t GVSP_PIX_BAYRG10 = 0x0110000D;
inline constexpr uint32_t GVSP_PIX_BAYGB10 = 0x0110000E;
inline constexpr uint32_t GVSP_PIX_BAYBG10 = 0x0110000F;
inline constexpr uint32_t GVSP_PIX_BAYGR12 = 0x01100010;
inline constexpr uint32_t GVSP_PIX_BAYRG12 = 0x01100011;
inline constexpr uint32_t GVSP_PIX_BAYGB12 = 0x01100012;
inline constexpr uint32_t GVSP_PIX_BAYBG12 = 0x01100013;
inline constexpr uint32_t GVSP_PIX_BAYGR10_PACKED = 0x010C0026;
inline constexpr uint32_t GVSP_PIX_BAYRG10_PACKED = 0x010C0027;
inline constexpr uint32_t GVSP_PIX_BAYGB10_PACKED = 0x010C0028;
inline constexpr uint32_t GVSP_PIX_BAYBG10_PACKED = 0x010C0029;
inline constexpr uint32_t GVSP_PIX_BAYGR12_PACKED = 0x010C002A;
inline constexpr uint32_t GVSP_PIX_BAYRG12_PACKED = 0x010C002B;
inline constexpr uint32_t GVSP_PIX_BAYGB12_PACKED = 0x010C002C;
inline constexpr uint32_t GVSP_PIX_BAYBG12_PACKED = 0x010C002D;
inline constexpr uint32_t GVSP_PIX_RGB8_PACKED = 0x02180014;
inline constexpr uint32_t GVSP_PIX_BGR8_PACKED = 0x02180015;
inline constexpr uint32_t GVSP_PIX_RGB10_PACKED = 0x02300018;
inline constexpr uint32_t GVSP_PIX_BGR10_PACKED = 0x02300019;
inline constexpr uint32_t GVSP_PIX_RGB12_PACKED = 0x0230001A;
inline constexpr uint32_t GVSP_PIX_BGR12_PACKED = 0x0230001B;
inline constexpr uint32_t GVSP_PIX_YUV411_PACKED = 0x020C001E;
inline constexpr uint32_t GVSP_PIX_YUV422_PACKED = 0x0210001F;
inline constexpr uint32_t GVSP_PIX_YUV444_PACKED = 0x02180020;
// RGB12 is the largest format a camera delivers (6 bytes a pixel); a buffer set to it holds any frame.
inline constexpr uint32_t GVSP_PIX_RGB12 = GVSP_PIX_RGB12_PACKED;

// The SDK's own unpacked formats, produced by frame conversion. Samples deeper than 8 bits are stored in
// little-endian 16-bit words, left-aligned (a 12-bit sample s is stored as s << 4), so that dividing by 256
// gives the 8-bit value whatever the source depth.
inline constexpr uint32_t ZYT_PIX_MONO8 = 0x21084001;
inline constexpr uint32_t ZYT_PIX_MONO16 = 0x21104002;
inline constexpr uint32_t ZYT_PIX_BAYGB8 = 0x21084003;
inline constexpr uint32_t ZYT_PIX_BAYGB16 = 0x21104004;
inline constexpr uint32_t ZYT_PIX_BAYGR8 = 0x2108400A;
inline constexpr uint32_t ZYT_PIX_BAYGR16 = 0x2110400B;
inline constexpr uint32_t ZYT_PIX_BAYRG8 = 0x2108400C;
inline constexpr uint32_t ZYT_PIX_BAYRG16 = 0x2110400D;
inline constexpr uint32_t ZYT_PIX_BAYBG8 = 0x2108400E;
inline constexpr uint32_t ZYT_PIX_BAYBG16 = 0x2110400F;
inline constexpr uint32_t ZYT_PIX_RGB24 = 0x23088005;
inline constexpr uint32_t ZYT_PIX_RGB48 = 0x23108006;
inline constexpr uint32_t ZYT_PIX_BGR24 = 0x23088007;
inline constexpr uint32_t ZYT_PIX_BGR48 = 0x23108008;

// Bits per pixel of a pixel-format code (bits 16 to 23).
constexpr uint32_t ZYT_PixelBits(uint32_t pixelFormat) {
    return (pixelFormat >> 16) & 0xFF;
}

// Bytes of a frame without row padding: width x height x bits per pixel / 8.
constexpr uint64_t ZYT_PayloadBytes(uint32_t width, uint32_t height, uint32_t pixelFormat) {
    return uint64_t{width} * height * ZYT_PixelBits(pixelFormat) / 8;
}

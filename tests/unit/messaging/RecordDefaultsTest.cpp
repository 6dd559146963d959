// Default images of the records: what a record holds, byte for byte, when a sender fills only part of it
// or a reply goes out before the operation reported. Each record is built by default-initialisation over
// marker bytes, so a byte no constructor sets shows up as a difference.

#include "WireBytes.h"

#include "tessel/Records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace tessel;
using wiretest::Bytes;

// A field that differs from zero in a default record.
struct Field {
    // Byte position of the field, counted from the start of the record.
    std::size_t offset;
    std::size_t width;
    // Written little-endian over width bytes, so -1 over four bytes is four 0xFF bytes.
    int64_t value;
};
using Fields = std::vector<Field>;

// The same value the protocol name table gives as Error::GENERAL.
constexpr int64_t kGeneral = 0x7FFFFFFF;

// The fields repeated for each of `count` list slots starting at `base`.
Fields inSlots(const Fields& slotFields, std::size_t base, std::size_t stride, std::size_t count) {
    Fields all;
    for (std::size_t slot = 0; slot < count; ++slot) {
        for (const Field& f : slotFields) {
            // Each offset is base + slot*stride + field offset: inSlots(kCameraParameter, 8, 364,
            // 26) puts the first field of slot 1 at 8 + 364 + 64 = 436.
            all.push_back({base + slot * stride + f.offset, f.width, f.value});
        }
    }
    return all;
}

// Takes the left list by value, so it can append and return it without altering the caller's list.
Fields operator+(Fields a, const Fields& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The expected image is all zero except the listed fields. at() throws std::out_of_range when a
// field runs past the record size, so a wrong offset fails the test instead of writing outside the
// buffer.
Bytes imageOf(std::size_t size, const Fields& fields) {
    Bytes bytes(size, 0);
    for (const Field& f : fields) {
        for (std::size_t i = 0; i < f.width; ++i) {
            // Byte i takes bits 8i to 8i+7 of the value, so the low byte comes first.
            bytes.at(f.offset + i) = static_cast<unsigned char>(static_cast<uint64_t>(f.value) >> (8 * i));
        }
    }
    return bytes;
}

struct DefaultCase {
    std::string name;
    Bytes actual;
    Fields nonZero;
};

// Pairs the record's default bytes from wiretest::defaultBytes with the non-zero fields expected
// in them, labelled by name for failure messages.
template <class T> DefaultCase defaultCase(std::string name, Fields nonZero) {
    return {std::move(name), wiretest::defaultBytes<T>(), std::move(nonZero)};
}

// Camera-parameter fields that default to non-zero; they are reused as slot contents in the
// parameter lists below.
const Fields kCameraParameter = {{64, 4, -1}, {132, 4, 1}, {328, 1, 1}};
const Fields kCameraStatus = {{16, 4, 0x0FFFFFFF}, {20, 4, -1}, {52, 4, -1}, {56, 4, -1}, {60, 4, -1}};
const Fields kNic = {{192, 4, -1}, {196, 4, -1}};
const Fields kStorageDevice = {{1112, 4, -1}};
const Fields kGpu = {{284, 4, -1}};
const Fields kOverlayEntry = {{256, 4, 0x00FFFFFF}, {260, 1, 1}};

TEST(RecordDefaults, EveryByteOfADefaultRecordIsItsPresetOrZero) {
    // List records repeat one element's fields per slot. In SystemDeviceInfo the storage list
    // begins at 3208 = 16*200 + 8, eight bytes after the NIC slots end, and the GPU list at 39056
    // = 3208 + 32*1120 + 8. GetParameterResponseInfo uses stride 0 and count 1 only to shift one
    // parameter's fields by 4 bytes.
    const DefaultCase cases[] = {
        // Requests whose defaults the receiver acts on
        defaultCase<CAMERA_PARAMETER>("CAMERA_PARAMETER", kCameraParameter),
        defaultCase<StreamingRequestInfo>("StreamingRequestInfo", {{20, 4, -1}}),
        defaultCase<StartRecordingRequestInfo>("StartRecordingRequestInfo", {{20, 4, -1}}),
        defaultCase<OpenCameraRequestInfo>("OpenCameraRequestInfo", {{16, 1, 1}, {20, 4, -1}, {24, 1, 1}}),
        defaultCase<SetParametersRequestInfo>("SetParametersRequestInfo",
                                              inSlots(kCameraParameter, 8, 364, 26)),
        defaultCase<StartPlaybackRequestInfo>("StartPlaybackRequestInfo",
                                              {{260, 4, 1}, {284, 4, 1}, {288, 4, 1}}),
        defaultCase<ChangePlaybackRequestInfo>("ChangePlaybackRequestInfo", {{16, 4, 1}, {20, 4, 1}}),
        defaultCase<ExportJob>("ExportJob", {}),
        defaultCase<CudaTaskInfo>("CudaTaskInfo", {}),
        defaultCase<StartPipelineRequestInfo>("StartPipelineRequestInfo", {}),

        // Reply presets: the operation has not reported success
        defaultCase<Result>("Result", {{0, 4, kGeneral}}),
        defaultCase<ResponseInfo>("ResponseInfo", {{0, 4, kGeneral}}),
        defaultCase<StaticVector<ResponseInfo, 64>>("list of 64 ResponseInfo",
                                                    inSlots({{0, 4, kGeneral}}, 0, 8, 64)),
        defaultCase<OpenCameraResponseInfo>("OpenCameraResponseInfo", {{0, 4, kGeneral}}),
        defaultCase<CameraCapsResponseInfo>("CameraCapsResponseInfo", {{0, 4, kGeneral}}),
        defaultCase<SetParametersResponseInfo>("SetParametersResponseInfo", {{0, 4, kGeneral}}),
        defaultCase<GetParameterResponseInfo>("GetParameterResponseInfo",
                                              Fields{{0, 4, kGeneral}} + inSlots(kCameraParameter, 4, 0, 1)),
        defaultCase<StreamingResponseInfo>("StreamingResponseInfo", {{0, 4, kGeneral}}),
        defaultCase<GetCurrentTimestampResponseInfo>("GetCurrentTimestampResponseInfo", {{4, 4, kGeneral}}),
        defaultCase<StopRecordingResponseInfo>("StopRecordingResponseInfo", {{0, 4, kGeneral}}),
        defaultCase<GetRecordLimitInfoResponseInfo>("GetRecordLimitInfoResponseInfo", {{12, 4, kGeneral}}),
        defaultCase<SetRecordLimitResponseInfo>("SetRecordLimitResponseInfo", {{4, 4, kGeneral}}),
        defaultCase<ExportError>("ExportError", {{512, 4, kGeneral}}),
        defaultCase<ExportProgressResponseInfo>("ExportProgressResponseInfo",
                                                inSlots({{512, 4, kGeneral}}, 24, 516, 64)),
        defaultCase<DeletePathResponseInfo>("DeletePathResponseInfo", {{256, 4, kGeneral}}),
        defaultCase<SetNicConfigResponse>("SetNicConfigResponse", {{0, 4, kGeneral}}),
        defaultCase<CreateRamDiskResponse>("CreateRamDiskResponse", {{1092, 4, kGeneral}}),
        defaultCase<FirmwareUpdateStatus>("FirmwareUpdateStatus", {{8, 4, kGeneral}}),
        defaultCase<FirmwareUpdateResponseInfo>("FirmwareUpdateResponseInfo",
                                                inSlots({{0, 4, kGeneral}}, 264, 8, 64)),
        defaultCase<StorageDeviceFormatProgress>("StorageDeviceFormatProgress", {{0, 4, kGeneral}}),

        // Host and status records: unknown values are -1
        defaultCase<ServerHostInfo>("ServerHostInfo", {}),
        defaultCase<NicInfo>("NicInfo", kNic),
        defaultCase<StorageDeviceInfo>("StorageDeviceInfo", kStorageDevice),
        defaultCase<GpuDeviceInfo>("GpuDeviceInfo", kGpu),
        defaultCase<SystemDeviceInfo>("SystemDeviceInfo", inSlots(kNic, 0, 200, 16) +
                                                              inSlots(kStorageDevice, 3208, 1120, 32) +
                                                              inSlots(kGpu, 39056, 304, 4)),
        defaultCase<THUMBNAIL_CAMERA_STATUS>("THUMBNAIL_CAMERA_STATUS", kCameraStatus),
        defaultCase<SystemStatus>("SystemStatus", inSlots(kCameraStatus, 0, 64, 64)),
        defaultCase<SystemMessage>("SystemMessage", {{256, 4, LOG_ERROR}}),
        defaultCase<SystemMessageResponseInfo>("SystemMessageResponseInfo",
                                               inSlots({{256, 4, LOG_ERROR}}, 0, 260, 256)),
        defaultCase<PluginInfo>("PluginInfo", {}),
        defaultCase<RecordingMetadata>("RecordingMetadata", {}),

        // Image packets
        defaultCase<THUMBNAIL_HEADER>("THUMBNAIL_HEADER",
                                      Fields{{0, 4, 170}} + inSlots(kOverlayEntry, 68, 280, 10)),
        defaultCase<THUMBNAIL_DATA_PACKET>("THUMBNAIL_DATA_PACKET", {{0, 4, 187}}),
    };
    // Every byte is compared, so a stray non-zero byte or a missing preset fails and is reported
    // with the record's name.
    for (const auto& c : cases) {
        EXPECT_TRUE(wiretest::sameBytes(c.actual, imageOf(c.actual.size(), c.nonZero))) << c.name;
    }
}

TEST(RecordDefaults, AnEncoderTaskLeavesTheRestOfItsSettingsZero) {
    // Starts from a default task; only the NVENC branch of the CUDA settings is filled in
    // afterwards.
    RecordingTaskInfo task;
    task.type = CudaProcessing;
    task.cudaTask.taskType = CUDA_TASK_NVENC;
    // Members not named in the designated initialiser take their default initialisers or zero, so
    // the unnamed NVENC fields must not disturb the zero check below.
    task.cudaTask.settings.nvenc = NvencSettings{.codec = H265_HEVC, .bitrateKbps = 50000, .outputFps = -1};
    GeneralUtility::CopyStringToCharArray("/data/videos", task.cudaTask.settings.nvenc.outputPath);

    const Bytes bytes = wiretest::bytesOf(task);
    // Task type sits at offset 0, codec at 16, bitrate at 20 and output fps at 28.
    EXPECT_EQ(wiretest::fieldAt(bytes, 0, 4), CudaProcessing);
    EXPECT_EQ(wiretest::fieldAt(bytes, 16, 4), H265_HEVC);
    EXPECT_EQ(wiretest::fieldAt(bytes, 20, 4), 50000);
    EXPECT_EQ(wiretest::fieldAt(bytes, 28, 4), -1);
    // Every byte from the end of the NVENC settings to the end of the task must be zero, so any
    // byte set outside the chosen settings shows up here.
    const std::size_t encoderEnd = 16 + sizeof(NvencSettings);
    EXPECT_TRUE(wiretest::sameBytes(Bytes(bytes.begin() + encoderEnd, bytes.end()),
                                    Bytes(sizeof(RecordingTaskInfo) - encoderEnd, 0)));
}

TEST(CameraParameter, IntegerRangeAndEnumerationEntriesShareTheirBytes) {
    CAMERA_PARAMETER parameter;
    parameter.min = 16;
    parameter.max = 4096;
    parameter.inc = 16;
    GeneralUtility::CopyStringToCharArray("Off,Once,Continuous", parameter.enumRange);
    // min and enumRange share storage, so copying the entry names changes min; read back only the
    // view that was written last.
    EXPECT_NE(parameter.min, 16u) << "writing the entry names overwrites the integer range";
    EXPECT_EQ(readText(parameter.enumRange), "Off,Once,Continuous");

    struct Case {
        int32_t accessMode;
        bool writable;
    };
    // Only access modes 2 and 4 count as writable; 0, 1 and 3 do not, even though 3 has bit 1 set
    // like 2.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, false}, Case{4, true}}) {
        parameter.accessMode = c.accessMode;
        EXPECT_EQ(parameter.isWritable(), c.writable) << "access mode " << c.accessMode;
    }
}

} // namespace

// Writes the seed inputs of the fuzz targets from the records the tests send, so that mutation starts from
// well-formed conversations: `fuzz_seed_writer tests/fuzz/corpus`. The committed seeds are its output; run it
// again when a record's layout changes.

#include "media/ImagePacket.h"
#include "media/Thumbnail.h"
#include "tessel/Framing.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Protocol.h"
#include "tessel/Records.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The built-in rig's cameras.
constexpr tessel::serial_id_t kSerials[] = {21000101, 21000102, 21000203, 21000204};

// Builds one connection's byte stream: every record is a RequestHeader carrying type and body
// size, then the body bytes, appended in call order, so a seed replays its requests in exactly the
// order they were added.
class Stream {
public:
    // Sends the record's whole object representation, padding and unused capacity included, so the
    // header size always equals sizeof(Record); for example uint8_t{1} gives a one-byte body.
    template <typename Record> Stream& request(int32_t type, const Record& record) {
        return raw(type, &record, sizeof(Record));
    }
    // A request without a body still carries one zero byte, so its header size is 1, not 0; raw
    // with size 0 is used where a truly empty body is wanted.
    Stream& empty(int32_t type) {
        const uint8_t zero = 0;
        return raw(type, &zero, 1);
    }
    // The body size is narrowed to int32_t for the header; with a null body and size 0 only the
    // header is written.
    Stream& raw(int32_t type, const void* body, std::size_t size) {
        const tessel::RequestHeader header{type, static_cast<int32_t>(size)};
        append(&header, sizeof(header));
        append(body, size);
        return *this;
    }
    // Adds bytes with no header of their own, for data that follows a record directly in the
    // stream, such as the file content after TRANSFER_FILE.
    Stream& append(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + size);
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Creates the parent folders first, so a target's corpus folder need not exist yet; an existing
// seed of the same name is overwritten.
void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write(const fs::path& path, const std::string& text) {
    write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The array size N is deduced from the field itself, so every fixed-size text field of a record
// can be filled from a std::string with one call.
template <std::size_t N> void text(char (&field)[N], const std::string& value) {
    GeneralUtility::CopyStringToCharArray(value, field);
}

// Opens the four built-in cameras in a single OPEN_CAMERA_LIST record; the list is built on the
// heap and sent whole, its unused entries included, since request sends sizeof the record.
Stream& openAll(Stream& s) {
    auto list = std::make_unique<tessel::StaticVector<tessel::OpenCameraRequestInfo, 64>>();
    for (const auto serial : kSerials) {
        tessel::OpenCameraRequestInfo open;
        open.serial = serial;
        list->push_back(open);
    }
    return s.request(OPEN_CAMERA_LIST, *list);
}

// Each block below writes one seed file, a self-contained conversation: a fresh Stream, requests
// in an order the server can follow (open before streaming, streaming before recording, recording
// before reading it back), then written under a descriptive name.
void requestStreams(const fs::path& folder) {
    {
        Stream s;
        for (const int32_t type : {GET_TARN_APP_VERSION, GET_SYS_INFO, GET_TARN_STATUS, GET_CAMERA_CONFIG,
                                   GET_SYSTEM_DEVICES, GET_SYSTEM_MESSAGES, GET_PLUGINS, GET_EXPORT_PROGRESS,
                                   CANCEL_EXPORT, STOP_PLAYBACK, RESET_ALL_CAMERAS_ERRORS}) {
            s.empty(type);
        }
        // CPU_PERFORMANCE_SCALING takes a single byte as its body.
        s.request(CPU_PERFORMANCE_SCALING, uint8_t{1});
        write(folder / "system-requests", s.bytes());
    }
    {
        Stream s;
        tessel::OpenCameraRequestInfo open;
        open.serial = kSerials[0];
        // The lifecycle of the first camera: open, query capabilities and parameters, stream,
        // thumbnail, then close and remove; several requests have only the serial as their body.
        s.request(OPEN_CAMERA, open)
            .request(GET_CAMERA_CAPS, kSerials[0])
            .request(GET_PARAMETER_LIST, kSerials[0]);
        GetParametersRequestInfo get;
        get.serial = kSerials[0];
        for (const char* name : {"Width", "Height", "PixelFormat", "AcquisitionFrameRate", "ExposureTime"}) {
            // emplace_back adds a default name field, which text then fills in place.
            text(get.names.emplace_back(), name);
        }
        s.request(GET_PARAMETERS, get);
        SetParametersRequestInfo set;
        set.serial = kSerials[0];
        auto& parameter = set.parameters.emplace_back();
        // Only the parameter's name is set; every other field keeps its default.
        text(parameter.name, "ExposureTime");
        s.request(SET_PARAMETERS, set);
        tessel::StreamingRequestInfo stream;
        stream.serial = kSerials[0];
        s.request(START_STREAMING, stream).request(GET_CURRENT_TIMESTAMP, kSerials[0]);
        StartThumbnailRequestInfo thumbnail;
        thumbnail.serial = kSerials[0];
        // Port 9 is the standard discard port, so thumbnail datagrams the server sends reach no
        // listener.
        thumbnail.udpPort = 9;
        thumbnail.sizeFactor = 2;
        thumbnail.thumbnailFps = 10;
        s.request(START_THUMBNAIL, thumbnail).request(STOP_THUMBNAIL, kSerials[0]);
        s.request(STOP_STREAMING, kSerials[0])
            .request(UPDATE_CHECK, kSerials[0])
            .request(CLOSE_CAMERA, kSerials[0]);
        s.request(REMOVE_CAMERA, kSerials[0]);
        write(folder / "one-camera", s.bytes());
    }
    {
        Stream s;
        openAll(s);
        // One recording request per camera, each saving 20 frames as standard files into its own
        // folder rec<serial>, a single name relative to the target's working folder.
        auto list = std::make_unique<tessel::StaticVector<tessel::StartRecordingRequestInfo, 64>>();
        for (const auto serial : kSerials) {
            tessel::StartRecordingRequestInfo request;
            request.streaming.serial = serial;
            request.common.framesToSave = 20;
            // Fixed values, so running the writer again yields the same seed bytes.
            request.common.recordingTimestamp = {2024, 5, 17, 10, 30, 0, 250};
            RecordingTaskInfo& task = request.tasks.emplace_back();
            task.type = FileSaving;
            task.fileSaving = tessel::FileSavingStartInfo{};
            task.fileSaving.writeType = Standard;
            text(task.fileSaving.paths.emplace_back(), "rec" + std::to_string(serial));
            list->push_back(request);
        }
        s.request(START_RECORD_LIST, *list).request(GET_CURRENT_RECORD_INFO, kSerials[0]);
        SerialList serials;
        for (const auto serial : kSerials) {
            serials.push_back(serial);
        }
        tessel::StaticVector<tessel::SetRecordLimitRequestInfo, 64> limits;
        // Limits only the first camera, to 10, while the limit query asks for all four.
        limits.push_back({kSerials[0], 10});
        s.request(SET_RECORD_LIMIT_LIST, limits).request(GET_RECORD_LIMIT_INFO_LIST, serials);
        s.request(STOP_RECORD_LIST, serials);
        // GET_RECORD_METADATA takes a 256-byte path buffer as its body; it names the first
        // camera's folder and comes after the recordings are stopped.
        char directory[256] = {};
        text(directory, "rec" + std::to_string(kSerials[0]));
        s.request(GET_RECORD_METADATA, directory);
        GetRecordedFrameRequestInfo frame;
        text(frame.rootPath, "rec" + std::to_string(kSerials[0]));
        // Frame 3 lies within the 20 frames each recording was asked to save.
        frame.frameId = 3;
        frame.imageFactor = 1;
        s.request(GET_RECORD_FRAMES, frame);
        StartPlaybackRequestInfo playback;
        playback.udpPort = 9;
        text(playback.invariants.recordingPath, "rec" + std::to_string(kSerials[0]));
        playback.invariants.displayFrameRate = 30;
        s.request(START_PLAYBACK, playback);
        ChangePlaybackRequestInfo change;
        // changeMask selects which properties are applied; here only loop.
        change.changeMask = ChangePlaybackRequestInfo::kApplyLoop;
        change.properties.loop = true;
        s.request(CHANGE_PLAYBACK, change).empty(STOP_PLAYBACK);
        // Exports the first camera's recording as TIFF into the export folder, which
        // DELETE_DIRECTORIES removes again further down.
        auto job = std::make_unique<tessel::ExportJob>();
        text(job->exportPath, "export");
        auto& entry = job->entries.emplace_back();
        text(entry.paths.source, "rec" + std::to_string(kSerials[0]));
        text(entry.paths.destination, "one");
        job->format = EXPORT_TIFF;
        s.request(EXPORT_IMAGES, *job).empty(GET_EXPORT_PROGRESS);
        tessel::StaticVector<tessel::DeletePathRequestInfo, tessel::kMaxDeletePaths> deletes;
        text(deletes.emplace_back().path, "export");
        s.request(DELETE_DIRECTORIES, deletes);
        s.request(STOP_STREAMING_LIST, serials);
        write(folder / "four-camera-recording", s.bytes());
    }
    {
        Stream s;
        openAll(s);
        tessel::StaticVector<tessel::StreamingRequestInfo, 64> streams;
        for (const auto serial : kSerials) {
            streams.emplace_back().serial = serial;
        }
        s.request(START_STREAMING_LIST, streams);
        // Sets Gain on all four cameras in one broadcast record, after they have been opened and
        // started streaming.
        auto broadcast = std::make_unique<BroadcastParametersRequestInfo>();
        for (const auto serial : kSerials) {
            broadcast->cameras.push_back(serial);
        }
        text(broadcast->parameters.emplace_back().name, "Gain");
        s.request(SET_PARAMETERS_BROADCAST, *broadcast);
        // An identity table of 256 entries, 0 to 255, applied to the second camera only.
        auto lut = std::make_unique<SetLutRequestInfo>();
        lut->cameras.push_back(kSerials[1]);
        for (uint32_t i = 0; i < 256; ++i) {
            lut->entries.push_back(i);
        }
        s.request(SET_LUT, *lut);
        write(folder / "streaming-list", s.bytes());
    }
    {
        Stream s;
        const std::string content = "plug-in bytes";
        // TRANSFER_FILE announces the file's name, size and Adler-32 checksum, and the content
        // bytes follow the record directly; UPLOAD_PLUGIN then names the transferred file.
        FileTransferInfo upload;
        upload.size = content.size();
        text(upload.fileName, "upload.bin");
        upload.checksum =
            GeneralUtility::Adler32({reinterpret_cast<const uint8_t*>(content.data()), content.size()});
        s.request(TRANSFER_FILE, upload).append(content.data(), content.size());
        char plugin[256] = {};
        text(plugin, "upload.bin");
        s.request(UPLOAD_PLUGIN, plugin);
        auto pipeline = std::make_unique<tessel::StartPipelineRequestInfo>();
        const std::string json = R"({"tasks": [{"type": "encoder", "camera": 21000101}], "edges": []})";
        // The size field equals the text length, so the request's JSON ends exactly where the text
        // does.
        pipeline->size = static_cast<uint32_t>(json.size());
        std::memcpy(pipeline->json, json.data(), json.size());
        s.request(START_PIPELINE, *pipeline);
        // STOP_PIPELINE with an empty body, then a header-only record of type 0, then a normal
        // request, so the stream goes on after both.
        s.raw(STOP_PIPELINE, nullptr, 0).raw(0, nullptr, 0).empty(GET_TARN_APP_VERSION);
        write(folder / "upload-pipeline-unknown", s.bytes());
    }
    {
        Stream s;
        // Device and mount point are single relative names, so any path the server derives from
        // them stays inside the folder the request fuzz target runs in.
        tessel::StorageDeviceMount mount;
        text(mount.device, "sdz");
        text(mount.mountPoint, "mnt");
        text(mount.fsType, "ext4");
        s.request(MOUNT_STORAGE_DEVICE, mount).request(UNMOUNT_STORAGE_DEVICE, mount);
        s.request(START_FORMAT_STORAGE_DEVICE, mount).request(GET_FORMAT_STORAGE_DEVICE_PROGRESS, mount);
        tessel::CreateRamDiskRequest ramDisk;
        text(ramDisk.name, "ram");
        text(ramDisk.mountPoint, "ram");
        ramDisk.sizeMB = 1;
        s.request(CREATE_RAMDISK, ramDisk);
        // A default-constructed NIC configuration list, sent as it is.
        auto nic = std::make_unique<tessel::SetNicConfigRequestList>();
        s.request(SET_NIC_CONFIG, *nic);
        tessel::CameraIpInfo ip;
        ip.serial = kSerials[2];
        text(ip.ip, "192.168.1.20");
        text(ip.mask, "255.255.255.0");
        s.request(FORCE_UNOPENED_CAMERA_IP, ip).request(FORCE_CAMERA_REBOOT, kSerials[3]);
        FirmwareUpdateRequestInfo firmware;
        firmware.cameras.push_back(kSerials[3]);
        text(firmware.fileInfo.path, "firmware.bin");
        s.request(FIRMWARE_UPDATE_START, firmware);
        write(folder / "host-requests", s.bytes());
    }
}

// Copies meta.json and timestamps.txt of the sample recording byte for byte; a file that cannot be
// opened yields an empty seed.
void metadataFiles(const fs::path& folder, const fs::path& sampleRecording) {
    for (const char* name : {"meta.json", "timestamps.txt"}) {
        std::ifstream in(sampleRecording / name, std::ios::binary);
        write(folder / name, std::string{std::istreambuf_iterator<char>(in), {}});
    }
    // CRLF line ends, an empty line, and no line for frame 2, so the reader's handling of damaged
    // input starts from a real case.
    write(folder / "timestamps-damaged-line",
          std::string("frame0000000000 00000000000000001000\r\nframe0000000001 00000000000000002000\r\n\r\n"
                      "frame0000000003 00000000000000004000\r\n"));
}

void imagePackets(const fs::path& folder) {
    // Round trips (odd first byte): a 100 x 90 image, more than one packet.
    write(folder / "round-trip", std::vector<uint8_t>{1, 100, 90, 1, 2, 3, 4, 5});
    // Datagrams (even first byte): the packets of a real image as the server splits them.
    ThumbnailImageInfo info;
    // 120 x 80 Mono8 is 9600 pixel bytes, each set to its index modulo 256, enough for the writer
    // to split into more than one packet.
    info.width = 120;
    info.height = 80;
    info.pixelFormat = 0x01080001; // Mono8
    std::vector<uint8_t> pixels(info.byteSize());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i);
    }
    ImagePacket packet;
    THUMBNAIL_HEADER::allocatePackets(packet, pixels.size());
    THUMBNAIL_HEADER::fill(packet, pixels.data(), info, 1, 5, 1000, 1, nullptr);
    // The leading 0 selects the datagram mode of the image packet target.
    std::vector<uint8_t> bytes{0};
    auto datagram = [&bytes](const void* data, std::size_t size) {
        // Each datagram is prefixed by its length as 16 bits, low byte first, the way the target
        // reads it back.
        bytes.push_back(static_cast<uint8_t>(size & 0xFF));
        bytes.push_back(static_cast<uint8_t>(size >> 8));
        const auto* b = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), b, b + size);
    };
    // The header datagram goes first, then every used data packet in order, as the server sends
    // them.
    datagram(&packet.header(), sizeof(THUMBNAIL_HEADER));
    for (const auto& data : packet.usedPackets()) {
        datagram(&data, sizeof(data));
    }
    write(folder / "one-image", bytes);
}

// Each seed is a 4-byte size field in host byte order, equal to the text length, followed by the
// JSON text; "nested" is deeply nested arrays rather than an object, so the controller's rejection
// paths are covered from the start.
void pipelines(const fs::path& folder) {
    for (
        const auto& [name, json] : std::vector<std::pair<std::string, std::string>>{
            {"graph",
             R"({"tasks": [{"id": 1, "type": "plugin", "parameters": {"threshold": 0.5}}], "edges": [[1, 2]]})"},
            {"nested", R"([[[[{"a": [1, 2.5e3, -0, true, null, "\u00e9"]}]]]])"}}) {
        std::vector<uint8_t> bytes(4);
        const auto size = static_cast<uint32_t>(json.size());
        std::memcpy(bytes.data(), &size, sizeof(size));
        bytes.insert(bytes.end(), json.begin(), json.end());
        write(folder / name, bytes);
    }
}

} // namespace

// Expects the corpus folder and a sample recording folder; each target's seeds go into a subfolder
// named after that target, and wrong usage returns 2.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fuzz_seed_writer <corpus folder> <sample recording folder>\n";
        return 2;
    }
    const fs::path corpus = argv[1];
    requestStreams(corpus / "fuzz_request_stream");
    metadataFiles(corpus / "fuzz_recording_metadata", argv[2]);
    imagePackets(corpus / "fuzz_image_packets");
    pipelines(corpus / "fuzz_pipeline_json");
    return 0;
}

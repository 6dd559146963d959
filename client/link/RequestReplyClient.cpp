/*
 * Sends typed requests to the server over one TCP connection and turns each answer into a typed
 * reply record. Each request method builds a fixed-layout body. It then either refuses locally
 * with an INVALID status (a path too long for its field, a file too large, a playback change that
 * does not name exactly one setting) or calls exchange. exchange copies the body into the shared
 * Buffers, arms the socket time-outs for that request type, sends the request and any raw bytes,
 * then reads the reply header and body back into the same Buffers and decodes the record. Because
 * Buffers is reused, one exchange must finish before the next starts. connectToServer must succeed
 * first; a receive that times out drops the connection, and a failed send or receive throws
 * ConnectionException.
 */
#include "RequestReplyClient.h"

#include "PathField.h"

#include "tessel/GeneralUtility.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace vela {

namespace {

// Pins the layout of Buffers: the request body starts 8 bytes in, the reply header follows a full
// kMaxBody request body, and the reply body starts 264 bytes after the reply header. A change to
// these members breaks the build instead of silently shifting what goes on the wire.
static_assert(offsetof(CRequestReplyClient::Buffers, requestBody) == 8);
static_assert(offsetof(CRequestReplyClient::Buffers, reply) == 8 + CRequestReplyClient::kMaxBody);
static_assert(offsetof(CRequestReplyClient::Buffers, replyBody) ==
              offsetof(CRequestReplyClient::Buffers, reply) + 264);

// Message for a value refused before sending. For example, a 300-character recording path against
// a limit of 255 gives "Recording path of 300 characters does not fit its field of 255: " followed
// by its first 60 characters. Callers pass the field size minus one, leaving room for the
// terminator.
std::string tooLong(std::string_view what, std::string_view path, std::size_t limit) {
    return fmt::format("{} of {} characters does not fit its field of {}: {}...", what, path.size(), limit,
                       path.substr(0, 60));
}

// Copies a span into a fixed-capacity wire list through the list's own assign, so the list methods
// can take spans from their callers.
template <class List, class Range> List listOf(const Range& range) {
    List list;
    list.assign(range);
    return list;
}

// Requests listed here get kLongReplyTimeout; every other type gets the adjustable
// replyTimeoutMs_. A new request that can keep the server busy for long must be added here, or its
// reply can outlast the short time-out, and the time-out drops the connection.
bool isLongRequest(RequestType type) {
    switch (type) {
    case MOUNT_STORAGE_DEVICE:
    case UNMOUNT_STORAGE_DEVICE:
    case START_FORMAT_STORAGE_DEVICE:
    case CREATE_RAMDISK:
    case TRANSFER_FILE:
    case EXPORT_IMAGES:
    case DELETE_DIRECTORIES:
    case FIRMWARE_UPDATE_START:
    case SET_NIC_CONFIG:
    case FORCE_CAMERA_REBOOT:
    case UPLOAD_PLUGIN:
    case OPEN_CAMERA:
    case OPEN_CAMERA_LIST:
    case CLOSE_CAMERA:
    case START_STREAMING:
    case START_STREAMING_LIST:
    case STOP_STREAMING:
    case STOP_STREAMING_LIST:
    case START_RECORD:
    case START_RECORD_LIST:
    case STOP_RECORD:
    case STOP_RECORD_LIST:
    case START_PLAYBACK:
    case START_PIPELINE:
        return true;
    default:
        return false;
    }
}

// Waits for a non-blocking connect to finish, in short slices so that an abort is seen even where the shut
// down does not wake the wait.
bool finishConnect(int s, const LinkAbort& abort, std::chrono::milliseconds timeout) {
    // The loop subtracts a whole slice per pass, even when poll returns early on EINTR. So a 3000
    // ms timeout allows at most 30 passes. The abort is checked before each pass and again after
    // the socket turns writable.
    constexpr int kSliceMs = 100;
    for (auto left = timeout.count(); left > 0 && !abort.aborted(); left -= kSliceMs) {
        pollfd fd{s, POLLOUT, 0};
        // The last slice is shortened to what is left: with 250 ms the waits are 100, 100 and then
        // 50 ms.
        const int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        // Writable alone does not mean connected: SO_ERROR tells a refused or unreachable peer
        // from a finished connect, and only an error of 0 counts as success.
        if (ready > 0) {
            int error = 0;
            socklen_t size = sizeof(error);
            return ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0 &&
                   !abort.aborted();
        }
    }
    // Reached on time-out or abort; poll returning 0 or EINTR just starts the next slice.
    return false;
}

} // namespace

// Buffers holds at least a kMaxBody request body and the reply, so it lives on the heap and is
// reused by every exchange.
CRequestReplyClient::CRequestReplyClient() : buffers_(std::make_unique<Buffers>()) {}

CRequestReplyClient::~CRequestReplyClient() {
    // Detaches the socket from the abort and closes it, as a manual disconnect does.
    disconnect();
}

bool CRequestReplyClient::connectToServer(const char* address, uint16_t port) {
    // Any earlier connection is dropped first, so a failed reconnect leaves the client unconnected
    // rather than on the old server.
    disconnect();
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    // Only a dotted IPv4 address is accepted; a host name or a null address fails without touching
    // the network.
    if (address == nullptr || ::inet_pton(AF_INET, address, &peer.sin_addr) != 1) {
        return false;
    }
    // Opened non-blocking so the connect can be waited on with a time-out and cut short by the
    // abort.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) {
        return false;
    }
    // Attached before connecting so an abort can interrupt the connect wait; if attaching fails
    // the socket is closed at once.
    if (!abort_->attach(s)) {
        ::close(s);
        return false;
    }
    // A connect that completes at once counts as connected. Otherwise only EINPROGRESS followed by
    // a successful finishConnect within kConnectTimeout does; any other errno fails.
    const bool connected = ::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0 ||
                           (errno == EINPROGRESS && finishConnect(s, *abort_, kConnectTimeout));
    const int flags = ::fcntl(s, F_GETFL);
    // Back to blocking mode: later sends and receives rely on SO_RCVTIMEO and SO_SNDTIMEO to bound
    // their waits. If this step fails, the abort is detached and the socket closed, as for a
    // failed connect.
    if (!connected || flags < 0 || ::fcntl(s, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        abort_->detach();
        ::close(s);
        return false;
    }
    // Requests are small and answered one at a time: Nagle's delay would only add latency.
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // A peer that is gone (a machine without power, a cable pulled) answers no probe: the connection then
    // fails after about 25 s, even while a long request waits for its reply.
    const int idleS = 10;
    const int intervalS = 5;
    const int probes = 3;
    ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one));
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof(idleS));
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof(intervalS));
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof(probes));
    // socket_ takes the descriptor only once every step above has succeeded.
    socket_ = s;
    // Forgets the time-out armed on any earlier socket, so the first armTimeouts on this one sets
    // both limits instead of skipping them as already armed.
    armedTimeoutMs_ = -1;
    return true;
}

int CRequestReplyClient::disconnect() {
    // The socket leaves the abort before the base class closes it.
    abort_->detach();
    return CTcpipClient::disconnect();
}

// Sets one limit for both receive and send, chosen by request type. It is skipped when that value
// is already armed, which saves two system calls per request while consecutive requests share a
// time-out class.
void CRequestReplyClient::armTimeouts(RequestType type) {
    // replyTimeoutMs_ is read with load, so another thread may change it; the new value takes
    // effect at the next request that arms a short time-out.
    const long long ms = isLongRequest(type) ? kLongReplyTimeout.count() : replyTimeoutMs_.load();
    if (ms == armedTimeoutMs_ || socket_ == kInvalidSocket) {
        return;
    }
    timeval limit{};
    // Splits milliseconds into timeval: 2500 ms becomes 2 s and 500000 µs.
    limit.tv_sec = static_cast<time_t>(ms / 1000);
    limit.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    armedTimeoutMs_ = ms;
}

// With a receive time-out armed, EAGAIN or EWOULDBLOCK from a blocking socket means the wait ran
// out. The reply may then be half read, so the connection is dropped. Other errors leave it open.
void CRequestReplyClient::dropIfTimedOut(int error) {
    if (error == EAGAIN || error == EWOULDBLOCK) {
        disconnect();
    }
}

int32_t CRequestReplyClient::receiveBytes(void* buffer, int32_t n) {
    // Cleared first so that a stale errno from an earlier call is not mistaken for a time-out.
    errno = 0;
    const int32_t result = CTcpipClient::receiveBytes(buffer, n);
    // A non-zero result is a failure; getRecordedFrameRequest reads image packets through this
    // after getRecordFrames, and a time-out there drops the connection too.
    if (result != 0) {
        dropIfTimedOut(errno);
    }
    return result;
}

// Reads one reply into the shared buffers and returns the server's status, or throws. Only the
// header and body read failures drop the connection, and only when errno shows a time-out. An
// oversized or negative body size throws without dropping.
tessel::Error CRequestReplyClient::receiveReply() {
    Buffers& b = *buffers_;
    errno = 0;
    const tessel::ReplyReceipt receipt =
        receiveReplyInto(b.reply, [&b](std::size_t) -> void* { return b.replyBody; });
    // errno is saved at once because the switch below may call code that changes it.
    const int error = errno;
    switch (receipt) {
    case tessel::ReplyReceipt::HeaderFailed:
        dropIfTimedOut(error);
        throw ConnectionException(ConnectionException::kReceiveHeader);
    case tessel::ReplyReceipt::BodyTooLarge:
        throw ConnectionException(ConnectionException::kBodyTooLarge);
    case tessel::ReplyReceipt::BodyNegative:
        throw ConnectionException(ConnectionException::kReceiveBody);
    case tessel::ReplyReceipt::BodyFailed:
        dropIfTimedOut(error);
        throw ConnectionException(ConnectionException::kReceiveBody);
    case tessel::ReplyReceipt::Ready:
        break;
    }
    // exchange does not use this value; decode reads the same status again from the buffer.
    return static_cast<tessel::Error>(b.reply.error);
}

template <class Record>
Reply<Record> CRequestReplyClient::exchange(RequestType type, const void* body, int32_t size,
                                            std::span<const uint8_t> raw) {
    // Every reply record must fit the reply body area, checked at compile time for each Record
    // type.
    static_assert(sizeof(Record) <= kMaxBody);
    Buffers& b = *buffers_;
    b.requestType = type;
    b.requestBodySize = size;
    // The body must be at most kMaxBody bytes; it is copied into the shared request area,
    // overwriting the previous request.
    std::memcpy(b.requestBody, body, static_cast<std::size_t>(size));
    // Armed before sending, because SO_SNDTIMEO bounds the send of large raw data as well as the
    // wait for the reply.
    armTimeouts(type);
    if (!sendRequest(b.requestType, b.requestBody, b.requestBodySize)) {
        throw ConnectionException(ConnectionException::kSendRequest);
    }
    // Raw bytes, used by transferFile, go straight after the request and before the reply is
    // awaited. A failed raw send throws without disconnecting.
    if (!raw.empty() && sendBytes(raw.data(), static_cast<int32_t>(raw.size())) != 0) {
        throw ConnectionException(ConnectionException::kSendRawData);
    }
    receiveReply();
    return decode<Record>();
}

template <class Record> Reply<Record> CRequestReplyClient::decode() const {
    // The reply buffer is reused: bytes of the record that this reply did not carry (an error answered with
    // the one-byte status body) read as zeros, never as an earlier reply's passed on as if current.
    const Buffers& b = *buffers_;
    // A fresh result each time: the reply buffer is reused, but no caller shares a record with a
    // later request.
    auto result = std::make_unique<RequestResult<Record>>();
    result->status.error = static_cast<tessel::Error>(b.reply.error);
    std::memcpy(result->status.message, b.reply.message, sizeof(result->status.message));
    tessel::copyReplyRecord(result->record, b.replyBody,
                            static_cast<std::size_t>(std::max(b.reply.bodySize, 0)));
    return result;
}

// Builds a local refusal that never touches the socket. Callers get the same Reply shape as from
// the server, with status INVALID, the given message and an all-zero record.
template <class Record> Reply<Record> CRequestReplyClient::refused(const std::string& why) {
    auto result = std::make_unique<RequestResult<Record>>();
    std::memset(static_cast<void*>(&result->record), 0, sizeof(Record));
    result->status = tessel::Result(tessel::INVALID, why);
    return result;
}

Reply<VersionText> CRequestReplyClient::getTarnAppVersion() {
    return exchange<VersionText>(GET_TARN_APP_VERSION);
}

Reply<tessel::ServerHostInfo> CRequestReplyClient::getSysInfo() {
    return exchange<tessel::ServerHostInfo>(GET_SYS_INFO);
}

Reply<StatusOnly> CRequestReplyClient::cpuPerformanceScaling(bool enable) {
    // Sent as a one-byte body: 1 enables, 0 disables.
    const uint8_t flag = enable ? 1 : 0;
    return exchange<StatusOnly>(CPU_PERFORMANCE_SCALING, flag);
}

Reply<StatusOnly> CRequestReplyClient::mountStorageDevice(const tessel::StorageDeviceMount& device) {
    return exchange<StatusOnly>(MOUNT_STORAGE_DEVICE, device);
}

Reply<StatusOnly> CRequestReplyClient::unmountStorageDevice(const tessel::StorageDeviceMount& device) {
    return exchange<StatusOnly>(UNMOUNT_STORAGE_DEVICE, device);
}

Reply<StatusOnly> CRequestReplyClient::startFormatStorageDevice(const tessel::StorageDeviceMount& device) {
    return exchange<StatusOnly>(START_FORMAT_STORAGE_DEVICE, device);
}

Reply<tessel::StorageDeviceFormatProgress>
CRequestReplyClient::getFormatStorageDeviceProgress(const tessel::StorageDeviceMount& device) {
    return exchange<tessel::StorageDeviceFormatProgress>(GET_FORMAT_STORAGE_DEVICE_PROGRESS, device);
}

Reply<tessel::CreateRamDiskResponse>
CRequestReplyClient::createRamDisk(const tessel::CreateRamDiskRequest& request) {
    return exchange<tessel::CreateRamDiskResponse>(CREATE_RAMDISK, request);
}

// Sends a file's name, size and Adler-32 checksum, then its bytes as raw data. The reply carries
// the path the server stored the file under.
Reply<ServerPath> CRequestReplyClient::transferFile(std::string_view fileName,
                                                    std::span<const uint8_t> bytes) {
    const auto slash = fileName.find_last_of("/\\");
    // Only the last path part is sent, splitting on either slash style: "C:\fw\cam.bin" and
    // "fw/cam.bin" both become "cam.bin".
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    FileTransferInfo info;
    if (!copyPath(name, info.fileName)) {
        return refused<ServerPath>(tooLong("File name", name, sizeof(info.fileName) - 1));
    }
    // The size must fit the int32 that exchange passes to sendBytes; a larger file is refused
    // before anything is sent.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return refused<ServerPath>(fmt::format("File of {} bytes is too large to transfer", bytes.size()));
    }
    info.size = bytes.size();
    info.checksum = GeneralUtility::Adler32(bytes);
    return exchange<ServerPath>(TRANSFER_FILE, &info, sizeof(info), bytes);
}

Reply<tessel::StaticVector<tessel::ExportError, tessel::kMaxExportErrors>>
CRequestReplyClient::exportImages(const tessel::ExportJob& job) {
    return exchange<tessel::StaticVector<tessel::ExportError, tessel::kMaxExportErrors>>(EXPORT_IMAGES, job);
}

Reply<StatusOnly> CRequestReplyClient::cancelExport() {
    return exchange<StatusOnly>(CANCEL_EXPORT);
}

Reply<ExportProgressResponseInfo> CRequestReplyClient::getExportProgress() {
    return exchange<ExportProgressResponseInfo>(GET_EXPORT_PROGRESS);
}

Reply<tessel::StaticVector<tessel::DeletePathResponseInfo, tessel::kMaxDeletePaths>>
CRequestReplyClient::deleteDirectories(std::span<const std::string> paths) {
    using Paths = tessel::StaticVector<tessel::DeletePathResponseInfo, tessel::kMaxDeletePaths>;
    tessel::StaticVector<tessel::DeletePathRequestInfo, tessel::kMaxDeletePaths> list;
    // Takes at most the list's capacity of paths; any beyond kMaxDeletePaths are not sent.
    for (const std::string& path : paths.first(std::min(paths.size(), list.capacity()))) {
        tessel::DeletePathRequestInfo& entry = list.emplace_back();
        // One path that does not fit its field refuses the whole request, so the server never gets
        // a partial list.
        if (!copyPath(path, entry.path)) {
            return refused<Paths>(tooLong("Path to delete", path, sizeof(entry.path) - 1));
        }
    }
    return exchange<Paths>(DELETE_DIRECTORIES, list);
}

Reply<tessel::FirmwareUpdateResponseInfo>
CRequestReplyClient::firmwareUpdateStart(tessel::FirmwareUpdateType type, std::string_view path,
                                         std::span<const tessel::serial_id_t> cameras) {
    FirmwareUpdateRequestInfo request;
    request.fileInfo.type = type;
    // The path must fit fileInfo.path with its terminator, or the update is refused locally and no
    // camera is told anything.
    if (!copyPath(path, request.fileInfo.path)) {
        return refused<tessel::FirmwareUpdateResponseInfo>(
            tooLong("Firmware path", path, sizeof(request.fileInfo.path) - 1));
    }
    request.cameras.assign(cameras);
    return exchange<tessel::FirmwareUpdateResponseInfo>(FIRMWARE_UPDATE_START, request);
}

Reply<tessel::SystemDeviceInfo> CRequestReplyClient::getSystemDevices() {
    return exchange<tessel::SystemDeviceInfo>(GET_SYSTEM_DEVICES);
}

Reply<tessel::SetNicConfigResponseList>
CRequestReplyClient::setNicConfig(const tessel::SetNicConfigRequestList& list) {
    return exchange<tessel::SetNicConfigResponseList>(SET_NIC_CONFIG, list);
}

Reply<tessel::StaticVector<tessel::CameraDiscoveryInfo, tessel::kMaxCameras>>
CRequestReplyClient::getCameraConfig() {
    return exchange<tessel::StaticVector<tessel::CameraDiscoveryInfo, tessel::kMaxCameras>>(
        GET_CAMERA_CONFIG);
}

Reply<StatusOnly> CRequestReplyClient::forceUnopenedCameraIp(const tessel::CameraIpInfo& camera) {
    return exchange<StatusOnly>(FORCE_UNOPENED_CAMERA_IP, camera);
}

Reply<StatusOnly> CRequestReplyClient::forceCameraReboot(tessel::serial_id_t serial) {
    return exchange<StatusOnly>(FORCE_CAMERA_REBOOT, serial);
}

Reply<tessel::SystemStatus> CRequestReplyClient::getTarnStatus() {
    return exchange<tessel::SystemStatus>(GET_TARN_STATUS);
}

Reply<tessel::RecordingMetadata> CRequestReplyClient::getRecordMetadata(std::string_view recordingPath) {
    // A zeroed 256-byte field: a path of up to 255 characters fits, with its terminator.
    char path[256] = {};
    if (!copyPath(recordingPath, path)) {
        return refused<tessel::RecordingMetadata>(tooLong("Recording path", recordingPath, sizeof(path) - 1));
    }
    return exchange<tessel::RecordingMetadata>(GET_RECORD_METADATA, path);
}

Reply<PluginList> CRequestReplyClient::getPlugins() {
    return exchange<PluginList>(GET_PLUGINS);
}

Reply<StatusOnly> CRequestReplyClient::uploadPlugin(std::string_view serverPath) {
    char path[256] = {};
    if (!copyPath(serverPath, path)) {
        return refused<StatusOnly>(tooLong("Plug-in path", serverPath, sizeof(path) - 1));
    }
    return exchange<StatusOnly>(UPLOAD_PLUGIN, path);
}

Reply<SystemMessageResponseInfo> CRequestReplyClient::getSystemMessages() {
    return exchange<SystemMessageResponseInfo>(GET_SYSTEM_MESSAGES);
}

Reply<tessel::OpenCameraResponseInfo>
CRequestReplyClient::openCamera(const tessel::OpenCameraRequestInfo& request) {
    return exchange<tessel::OpenCameraResponseInfo>(OPEN_CAMERA, request);
}

Reply<tessel::StaticVector<tessel::OpenCameraResponseInfo, tessel::kMaxCameras>>
CRequestReplyClient::openCameraList(std::span<const tessel::OpenCameraRequestInfo> requests) {
    return exchange<tessel::StaticVector<tessel::OpenCameraResponseInfo, tessel::kMaxCameras>>(
        OPEN_CAMERA_LIST,
        listOf<tessel::StaticVector<tessel::OpenCameraRequestInfo, tessel::kMaxCameras>>(requests));
}

Reply<tessel::CameraCapsResponseInfo> CRequestReplyClient::getCameraCaps(tessel::serial_id_t serial) {
    return exchange<tessel::CameraCapsResponseInfo>(GET_CAMERA_CAPS, serial);
}

Reply<uint32_t> CRequestReplyClient::getParameterList(tessel::serial_id_t serial) {
    return exchange<uint32_t>(GET_PARAMETER_LIST, serial);
}

Reply<tessel::SetParametersResponseInfo>
CRequestReplyClient::setParameters(tessel::serial_id_t serial,
                                   std::span<const tessel::CAMERA_PARAMETER> parameters) {
    auto request = std::make_unique<SetParametersRequestInfo>();
    request->serial = serial;
    request->parameters.assign(parameters);
    return exchange<tessel::SetParametersResponseInfo>(SET_PARAMETERS, *request);
}

Reply<tessel::StaticVector<tessel::SetParametersResponseInfo, tessel::kMaxCameras>>
CRequestReplyClient::setParametersBroadcast(std::span<const tessel::serial_id_t> cameras,
                                            std::span<const tessel::CAMERA_PARAMETER> parameters) {
    auto request = std::make_unique<BroadcastParametersRequestInfo>();
    request->cameras.assign(cameras);
    request->parameters.assign(parameters);
    return exchange<tessel::StaticVector<tessel::SetParametersResponseInfo, tessel::kMaxCameras>>(
        SET_PARAMETERS_BROADCAST, *request);
}

Reply<tessel::StaticVector<GetParameterResponseInfo, tessel::kMaxParametersPerRequest>>
CRequestReplyClient::getParameters(tessel::serial_id_t serial, std::span<const std::string> names) {
    GetParametersRequestInfo request;
    request.serial = serial;
    // As with deleteDirectories, only the first capacity's worth of names are sent.
    for (const std::string& name : names.first(std::min(names.size(), request.names.capacity()))) {
        GeneralUtility::CopyStringToCharArray(name, request.names.emplace_back());
    }
    return exchange<tessel::StaticVector<GetParameterResponseInfo, tessel::kMaxParametersPerRequest>>(
        GET_PARAMETERS, request);
}

Reply<tessel::StreamingResponseInfo>
CRequestReplyClient::startStreaming(const tessel::StreamingRequestInfo& request) {
    return exchange<tessel::StreamingResponseInfo>(START_STREAMING, request);
}

Reply<tessel::StaticVector<tessel::StreamingResponseInfo, tessel::kMaxCameras>>
CRequestReplyClient::startStreamingList(std::span<const tessel::StreamingRequestInfo> requests) {
    return exchange<tessel::StaticVector<tessel::StreamingResponseInfo, tessel::kMaxCameras>>(
        START_STREAMING_LIST,
        listOf<tessel::StaticVector<tessel::StreamingRequestInfo, tessel::kMaxCameras>>(requests));
}

Reply<tessel::StopStreamingResponseInfo> CRequestReplyClient::stopStreaming(tessel::serial_id_t serial) {
    return exchange<tessel::StopStreamingResponseInfo>(STOP_STREAMING, serial);
}

Reply<tessel::StaticVector<tessel::StopStreamingResponseInfo, tessel::kMaxCameras>>
CRequestReplyClient::stopStreamingList(std::span<const tessel::serial_id_t> cameras) {
    return exchange<tessel::StaticVector<tessel::StopStreamingResponseInfo, tessel::kMaxCameras>>(
        STOP_STREAMING_LIST, listOf<SerialList>(cameras));
}

Reply<StatusOnly> CRequestReplyClient::startThumbnail(tessel::serial_id_t serial, uint16_t udpPort,
                                                      int32_t sizeFactor, int32_t frameRate) {
    StartThumbnailRequestInfo request;
    request.serial = serial;
    request.udpPort = udpPort;
    request.sizeFactor = sizeFactor;
    request.thumbnailFps = frameRate;
    return exchange<StatusOnly>(START_THUMBNAIL, request);
}

Reply<StatusOnly> CRequestReplyClient::stopThumbnail(tessel::serial_id_t serial) {
    return exchange<StatusOnly>(STOP_THUMBNAIL, serial);
}

Reply<StatusOnly> CRequestReplyClient::closeCamera(tessel::serial_id_t serial) {
    return exchange<StatusOnly>(CLOSE_CAMERA, serial);
}

Reply<StatusOnly> CRequestReplyClient::removeCamera(tessel::serial_id_t serial) {
    return exchange<StatusOnly>(REMOVE_CAMERA, serial);
}

Reply<StatusOnly> CRequestReplyClient::resetAllCamerasErrors() {
    return exchange<StatusOnly>(RESET_ALL_CAMERAS_ERRORS);
}

Reply<tessel::StaticVector<tessel::ResponseInfo, tessel::kMaxCameras>>
CRequestReplyClient::setLut(std::span<const tessel::serial_id_t> cameras, std::span<const uint32_t> entries) {
    auto request = std::make_unique<SetLutRequestInfo>();
    request->cameras.assign(cameras);
    request->entries.assign(entries);
    return exchange<tessel::StaticVector<tessel::ResponseInfo, tessel::kMaxCameras>>(SET_LUT, *request);
}

Reply<tessel::FirmwareUpdateStatus> CRequestReplyClient::updateCheck(tessel::serial_id_t serial) {
    return exchange<tessel::FirmwareUpdateStatus>(UPDATE_CHECK, serial);
}

Reply<tessel::GetCurrentTimestampResponseInfo>
CRequestReplyClient::getCurrentTimestamp(tessel::serial_id_t serial) {
    return exchange<tessel::GetCurrentTimestampResponseInfo>(GET_CURRENT_TIMESTAMP, serial);
}

Reply<tessel::StartRecordingResponseInfo>
CRequestReplyClient::startRecord(const tessel::StartRecordingRequestInfo& request) {
    return exchange<tessel::StartRecordingResponseInfo>(START_RECORD, request);
}

Reply<tessel::StaticVector<tessel::StartRecordingResponseInfo, tessel::kMaxCameras>>
CRequestReplyClient::startRecordList(std::span<const tessel::StartRecordingRequestInfo> requests) {
    // 568328 bytes: far too large for a stack.
    auto list =
        std::make_unique<tessel::StaticVector<tessel::StartRecordingRequestInfo, tessel::kMaxCameras>>();
    list->assign(requests);
    return exchange<tessel::StaticVector<tessel::StartRecordingResponseInfo, tessel::kMaxCameras>>(
        START_RECORD_LIST, *list);
}

Reply<tessel::StopRecordingResponseInfo> CRequestReplyClient::stopRecord(tessel::serial_id_t serial) {
    return exchange<tessel::StopRecordingResponseInfo>(STOP_RECORD, serial);
}

Reply<tessel::StaticVector<tessel::StopRecordingResponseInfo, tessel::kMaxCameras>>
CRequestReplyClient::stopRecordList(std::span<const tessel::serial_id_t> cameras) {
    return exchange<tessel::StaticVector<tessel::StopRecordingResponseInfo, tessel::kMaxCameras>>(
        STOP_RECORD_LIST, listOf<SerialList>(cameras));
}

Reply<tessel::StaticVector<tessel::GetRecordLimitInfoResponseInfo, tessel::kMaxCameras>>
CRequestReplyClient::getRecordLimitInfoList(std::span<const tessel::serial_id_t> cameras) {
    return exchange<tessel::StaticVector<tessel::GetRecordLimitInfoResponseInfo, tessel::kMaxCameras>>(
        GET_RECORD_LIMIT_INFO_LIST, listOf<SerialList>(cameras));
}

Reply<tessel::StaticVector<tessel::SetRecordLimitResponseInfo, tessel::kMaxCameras>>
CRequestReplyClient::setRecordLimitList(std::span<const tessel::SetRecordLimitRequestInfo> limits) {
    return exchange<tessel::StaticVector<tessel::SetRecordLimitResponseInfo, tessel::kMaxCameras>>(
        SET_RECORD_LIMIT_LIST,
        listOf<tessel::StaticVector<tessel::SetRecordLimitRequestInfo, tessel::kMaxCameras>>(limits));
}

Reply<tessel::RecordingProgressUpdate> CRequestReplyClient::getCurrentRecordInfo(tessel::serial_id_t serial) {
    return exchange<tessel::RecordingProgressUpdate>(GET_CURRENT_RECORD_INFO, serial);
}

// The reply holds only the frame's dimensions. The image packets follow on the same stream and
// must be read by the caller through receiveBytes before any other request, as
// getRecordedFrameRequest does.
Reply<ImageDimensions> CRequestReplyClient::getRecordFrames(std::string_view rootPath, uint32_t frameId,
                                                            uint32_t imageFactor) {
    GetRecordedFrameRequestInfo request;
    if (!copyPath(rootPath, request.rootPath)) {
        return refused<ImageDimensions>(tooLong("Recording path", rootPath, sizeof(request.rootPath) - 1));
    }
    request.frameId = frameId;
    request.imageFactor = imageFactor;
    return exchange<ImageDimensions>(GET_RECORD_FRAMES, request);
}

Reply<int32_t> CRequestReplyClient::startPlayback(uint16_t udpPort, std::string_view recordingPath,
                                                  const tessel::PlaybackRequestInvariants& invariants,
                                                  const tessel::PlaybackPropertyInfo& properties) {
    // udpPort is the local port where the playback receiver listens for the frames.
    StartPlaybackRequestInfo request;
    request.udpPort = udpPort;
    request.invariants = invariants;
    // The invariants are copied whole first, then their recordingPath is overwritten with the
    // given path, so the two can never disagree in what is sent.
    if (!copyPath(recordingPath, request.invariants.recordingPath)) {
        return refused<int32_t>(
            tooLong("Recording path", recordingPath, sizeof(request.invariants.recordingPath) - 1));
    }
    request.properties = properties;
    return exchange<int32_t>(START_PLAYBACK, request);
}

Reply<StatusOnly> CRequestReplyClient::stopPlayback() {
    return exchange<StatusOnly>(STOP_PLAYBACK);
}

// Changes exactly one playback setting per request. Only the properties that belong to that
// setting are copied; every other field keeps the ChangePlaybackRequestInfo default. A combined
// mask such as loop plus hold, or an unknown bit, is refused locally with the mask in the message.
Reply<int32_t> CRequestReplyClient::changePlayback(uint32_t changeBit,
                                                   const tessel::PlaybackPropertyInfo& properties) {
    ChangePlaybackRequestInfo request;
    request.changeMask = changeBit;
    if (changeBit == ChangePlaybackRequestInfo::kApplyLoop) {
        request.properties.loop = properties.loop;
    } else if (changeBit == ChangePlaybackRequestInfo::kApplyRestart) {
        request.properties.restartFrame = properties.restartFrame;
        request.properties.speed = properties.speed;
    } else if (changeBit == ChangePlaybackRequestInfo::kApplyHold) {
        request.properties.hold = properties.hold;
    } else {
        return refused<int32_t>(
            fmt::format("A playback change selects exactly one setting, not mask {}", changeBit));
    }
    // The int32 in the reply is what setPlaybackParametersRequest passes on with its reply.
    return exchange<int32_t>(CHANGE_PLAYBACK, request);
}

Reply<tessel::StartPipelineResponseInfo>
CRequestReplyClient::startPipeline(const tessel::StartPipelineRequestInfo& request) {
    return exchange<tessel::StartPipelineResponseInfo>(START_PIPELINE, request);
}

} // namespace vela

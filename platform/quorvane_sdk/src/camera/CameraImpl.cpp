/*
 * Implements the camera behind CQuorvaneCamera over two backends: a simulated device reached
 * through Connection and Stream, or a real GigE Vision device reached through an AravisSession.
 * open picks the backend from the record, and later methods check for an Aravis session first and
 * otherwise take the simulated path. operationMutex_ serializes open, close, stream and update
 * operations. stateMutex_ guards the connection, session and stream pointers, which are handed out
 * as shared_ptr copies so that work runs outside the lock. bufferMutex_ guards buffers_, which
 * owns every allocated frame buffer; here stateMutex_ is taken while bufferMutex_ is held, not the
 * reverse.
 */
#include "camera/CameraImpl.h"

#include "aravis/GvcpDiscovery.h"
#include "gigevision/SimRegistry.h"

#include <cstdio>
#include <filesystem>
#include <spdlog/spdlog.h>
#include <thread>
#include <tuple>

namespace Quorvane::detail {

namespace {

// Parses the record's dashed hex MAC; text that does not parse, or a MAC matching no simulated
// device, yields null, and open then looks among real devices.
std::shared_ptr<SimDevice> deviceOfRecord(const GigEVisionDeviceInfo& record) {
    unsigned v[6] = {};
    if (std::sscanf(record.MacAddress, "%2x-%2x-%2x-%2x-%2x-%2x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) !=
        6) {
        return nullptr;
    }
    std::array<uint8_t, 6> mac{};
    for (size_t i = 0; i < 6; ++i) {
        mac[i] = static_cast<uint8_t>(v[i]);
    }
    return SimRegistry::instance().findByMac(mac);
}

bool readableFile(const char* path) {
    std::error_code error;
    // Null paths, paths that are not regular files, and filesystem errors all give false; the
    // error_code overload keeps it from throwing.
    return path != nullptr && std::filesystem::is_regular_file(path, error);
}

} // namespace

CameraImpl::CameraImpl(CQuorvaneCamera& owner) : owner_(owner) {}

CameraImpl::~CameraImpl() {
    // Closing first shuts down the stream and session before the buffers they were given are
    // freed.
    close();
    std::lock_guard lock(bufferMutex_);
    buffers_.clear();
}

std::shared_ptr<Connection> CameraImpl::currentConnection() const {
    std::lock_guard lock(stateMutex_);
    return connection_;
}

std::shared_ptr<AravisSession> CameraImpl::currentAravis() const {
    std::lock_guard lock(stateMutex_);
    return aravis_;
}

// An Aravis session takes precedence; with neither backend the pair is empty, which node and root
// report as not connected.
std::pair<std::shared_ptr<NodeMap>, std::shared_ptr<AccessToken>> CameraImpl::currentNodes() const {
    std::lock_guard lock(stateMutex_);
    if (aravis_) {
        return {aravis_->nodeMap(), aravis_->token()};
    }
    if (connection_) {
        return {connection_->nodeMap(), connection_->token()};
    }
    return {};
}

std::shared_ptr<Stream> CameraImpl::currentStream() const {
    std::lock_guard lock(stateMutex_);
    return stream_;
}

std::shared_ptr<SimDevice> CameraImpl::device() const {
    std::lock_guard lock(stateMutex_);
    // After a simulated camera closes, lastDevice_ is still returned, so faults and IP
    // configuration stay reachable; openAravis clears it, so Aravis cameras get null here.
    return connection_ ? connection_->device() : lastDevice_;
}

bool CameraImpl::connected() const {
    std::lock_guard lock(stateMutex_);
    return connection_ != nullptr || aravis_ != nullptr;
}

void CameraImpl::setConnectionCallback(ConnectionCallBackFunc callback, void* context) {
    std::lock_guard lock(callbackMutex_);
    callback_ = callback;
    callbackContext_ = context;
}

// The callback is copied under callbackMutex_ and called after the lock is released, so it runs
// without that mutex held.
void CameraImpl::connectionLost() {
    ConnectionCallBackFunc callback = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(callbackMutex_);
        callback = callback_;
        context = callbackContext_;
    }
    if (callback != nullptr) {
        callback(context);
    }
}

ZYT_ERROR CameraImpl::open(const GigEVisionDeviceInfo* record, const char* xmlPath) {
    if (record == nullptr) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    // Holding operationMutex_ for the whole open keeps a concurrent close or second open from
    // interleaving; connected takes stateMutex_ separately.
    std::lock_guard operation(operationMutex_);
    if (connected()) {
        return ZYT_ERR_ALREADY_CONNECTED;
    }
    // Simulated devices are matched first by MAC; otherwise the real table is searched by serial
    // number and address; neither gives ZYT_ERR_DEVICE_NOT_FOUND.
    auto device = deviceOfRecord(*record);
    if (!device) {
        if (const auto real = GvcpDeviceTable::instance().findByRecord(*record)) {
            return openAravis(*real, xmlPath);
        }
        return ZYT_ERR_DEVICE_NOT_FOUND;
    }
    // Injected faults apply in this order, before any connection exists: open delay, forced
    // result, unreachable device, then wrong subnet.
    const auto faults = device->faults();
    if (faults.openDelayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(faults.openDelayMs));
    }
    if (faults.openResult != ZYT_SUCCESS) {
        return faults.openResult;
    }
    if (!device->reachable()) {
        return ZYT_ERR_DEVICE_NOT_FOUND;
    }
    if (!device->inPortSubnet()) {
        return ZYT_ERR_WRONG_SUBNET;
    }
    // An empty path counts as none, and in maintenance mode a path is ignored without even
    // checking the file.
    const bool withXml = xmlPath != nullptr && *xmlPath != '\0' && !owner_.MaintenanceMode;
    if (withXml && !readableFile(xmlPath)) {
        return ZYT_ERR_FILE;
    }
    auto connection = std::make_shared<Connection>(device, lineReorder_, [this] { connectionLost(); });
    if (const auto rc = connection->open(); rc != ZYT_SUCCESS) {
        return rc;
    }
    // The XML path is recorded only once the connection has opened.
    if (withXml) {
        device->setLastXmlPath(xmlPath);
    }
    const ZYT_LINE_ORDER order = device->lineOrder();
    lineReorder_.SetOrder(order);
    // Natural order leaves LineReorder null so the owner does no reordering; otherwise it points
    // at this object's lineReorder_, valid while this object lives.
    owner_.LineReorder = order == ZYT_LINE_ORDER_NATURAL ? nullptr : &lineReorder_;
    {
        // Connection, last device and info are published under one lock, so readers never see a
        // partial set.
        std::lock_guard lock(stateMutex_);
        connection_ = std::move(connection);
        lastDevice_ = device;
        connectedInfo_ = device->deviceInfo();
    }
    spdlog::debug("[quorvane-sim] Camera {} connected{}", device->serial(),
                  owner_.MaintenanceMode ? " for maintenance" : "");
    return ZYT_SUCCESS;
}

ZYT_ERROR CameraImpl::openAravis(const GvcpDevice& device, const char* xmlPath) {
    // Checked before any session is opened, using the subnet test computed at discovery.
    if (!device.inInterfaceSubnet) {
        return ZYT_ERR_WRONG_SUBNET;
    }
    if (xmlPath != nullptr && *xmlPath != '\0' && !owner_.MaintenanceMode) {
        // Aravis reads the description the device holds; another file cannot take its place.
        spdlog::warn("[quorvane-aravis] Camera {} uses the device's own GenICam description, not {}",
                     device.info.SerialNumber, xmlPath);
        // A readable file gives ZYT_ERR_NOT_SUPPORTED and an unreadable one ZYT_ERR_FILE.
        return readableFile(xmlPath) ? ZYT_ERR_NOT_SUPPORTED : ZYT_ERR_FILE;
    }
    std::unique_ptr<AravisSession> session;
    if (const auto rc = AravisSession::open(
            device, [this] { connectionLost(); }, session);
        rc != ZYT_SUCCESS) {
        return rc;
    }
    owner_.LineReorder = nullptr;
    {
        std::lock_guard lock(stateMutex_);
        aravis_ = std::move(session);
        // Clearing lastDevice_ makes device() null for this camera, so allocate uses default
        // limits and getFrame injects no failures.
        lastDevice_.reset();
        connectedInfo_ = device.info;
    }
    spdlog::debug("[quorvane-aravis] Camera {} (\"{}\") connected at {}{}", device.info.SerialNumber,
                  device.serialText, device.info.IpAddress, owner_.MaintenanceMode ? " for maintenance" : "");
    return ZYT_SUCCESS;
}

// Callers hold operationMutex_. On the Aravis path every buffer returns to Idle whatever
// closeStream reports, and that result is passed on.
ZYT_ERROR CameraImpl::closeStreamLocked() {
    if (auto aravis = currentAravis()) {
        const auto rc = aravis->closeStream();
        std::lock_guard lock(bufferMutex_);
        for (auto& [handle, buffer] : buffers_) {
            buffer->state = StreamBuffer::State::Idle;
        }
        return rc;
    }
    std::shared_ptr<Stream> stream;
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(stateMutex_);
        // Moving the stream out under the lock means any later currentStream call sees none, even
        // while the stop below is still running.
        stream = std::move(stream_);
        stream_.reset();
        connection = connection_;
    }
    if (!stream) {
        return ZYT_ERR_STREAM_NOT_OPEN;
    }
    // The stream is detached from the connection before it is stopped.
    if (connection) {
        connection->detachStream();
    }
    stream->stop();
    std::lock_guard lock(bufferMutex_);
    for (auto& [handle, buffer] : buffers_) {
        buffer->state = StreamBuffer::State::Idle;
    }
    return ZYT_SUCCESS;
}

ZYT_ERROR CameraImpl::close() {
    std::lock_guard operation(operationMutex_);
    // The stream closes first and its result is ignored; the session pointer is cleared under the
    // lock, then this local reference is dropped.
    if (auto aravis = currentAravis()) {
        closeStreamLocked();
        {
            std::lock_guard lock(stateMutex_);
            aravis_.reset();
        }
        aravis.reset(); // leaves control of the device
        return ZYT_SUCCESS;
    }
    auto connection = currentConnection();
    if (!connection) {
        return ZYT_ERR_NOT_CONNECTED;
    }
    // An injected close delay runs before any teardown.
    const auto delay = connection->device()->faults().closeDelayMs;
    if (delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    // Teardown runs stream, then connection, then the pointer; lastDevice_ is kept for device().
    closeStreamLocked();
    connection->close();
    {
        std::lock_guard lock(stateMutex_);
        connection_.reset();
    }
    owner_.LineReorder = nullptr;
    return ZYT_SUCCESS;
}

ZYT_ERROR CameraImpl::openStream() {
    std::lock_guard operation(operationMutex_);
    if (auto aravis = currentAravis()) {
        // Maintenance mode allows no streaming on either backend.
        return owner_.MaintenanceMode ? ZYT_ERR_NOT_SUPPORTED : aravis->openStream();
    }
    auto connection = currentConnection();
    if (!connection) {
        return ZYT_ERR_NOT_CONNECTED;
    }
    if (owner_.MaintenanceMode) {
        return ZYT_ERR_NOT_SUPPORTED;
    }
    // A lost connection is reported before an already open stream.
    if (connection->lost()) {
        return ZYT_ERR_DEVICE_LOST;
    }
    if (currentStream()) {
        return ZYT_ERR_STREAM_ALREADY_OPEN;
    }
    // The stream is started before it is published and attached to the connection.
    auto stream = std::make_shared<Stream>(connection->device());
    stream->start();
    {
        std::lock_guard lock(stateMutex_);
        stream_ = stream;
    }
    connection->attachStream(stream);
    return ZYT_SUCCESS;
}

ZYT_ERROR CameraImpl::closeStream() {
    std::lock_guard operation(operationMutex_);
    return closeStreamLocked();
}

ZYT_ERROR CameraImpl::allocate(CQuorvaneFrame& frame, uint8_t kind) {
    if (kind != ZYT_BUFFER_STREAM) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    // Payload plus horizontal padding on every row: for example 16 padding bytes on a 480-row
    // frame add 7680 bytes. A total of zero is rejected.
    const uint64_t bytes = ZYT_PayloadBytes(frame.GetWidth(), frame.GetHeight(), frame.GetPixelType()) +
                           uint64_t{frame.GetPaddingX()} * frame.GetHeight();
    if (bytes == 0) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    const auto owner = device();
    // Limits come from the simulated device's faults; with no device the default Faults apply. A
    // negative maxBuffers means no count limit, and a maxBufferBytes of 0 means no byte limit.
    const auto limits = owner ? owner->faults() : quorvane_sim::Faults{};
    std::lock_guard lock(bufferMutex_);
    if ((limits.maxBuffers >= 0 && buffers_.size() >= static_cast<size_t>(limits.maxBuffers)) ||
        (limits.maxBufferBytes > 0 && bufferBytes_ + bytes > limits.maxBufferBytes)) {
        return ZYT_ERR_OUT_OF_MEMORY;
    }
    // The map owns the buffer through unique_ptr, and its raw address is both the map key and the
    // handle stored in the frame.
    auto buffer = std::make_unique<StreamBuffer>();
    buffer->memory = PageBuffer::reserve(bytes);
    if (!buffer->memory) {
        return ZYT_ERR_OUT_OF_MEMORY;
    }
    buffer->sizeBytes = bytes;
    frame.SetImage(buffer->memory->data(), bytes);
    // The image size stays 0 until a frame fills the buffer.
    frame.SetImageSize(0);
    frame.SetBufferHandle(buffer.get(), ZYT_BUFFER_STREAM);
    bufferBytes_ += bytes;
    buffers_.emplace(buffer.get(), std::move(buffer));
    return ZYT_SUCCESS;
}

ZYT_ERROR CameraImpl::release(CQuorvaneFrame& frame) {
    std::lock_guard lock(bufferMutex_);
    const auto it = buffers_.find(frame.GetBufferHandle());
    if (it == buffers_.end()) {
        return ZYT_ERR_INVALID_BUFFER;
    }
    // The stream and the session both drop the buffer before the erase frees it.
    if (auto stream = currentStream()) {
        stream->remove(it->second.get());
    }
    if (auto aravis = currentAravis()) {
        aravis->forget(it->second.get());
    }
    bufferBytes_ -= it->second->sizeBytes;
    buffers_.erase(it);
    frame.SetImage(nullptr, 0);
    frame.SetImageSize(0);
    frame.SetBufferHandle(nullptr, ZYT_BUFFER_NONE);
    return ZYT_SUCCESS;
}

ZYT_ERROR CameraImpl::queue(CQuorvaneFrame& frame) {
    std::lock_guard lock(bufferMutex_);
    const auto it = buffers_.find(frame.GetBufferHandle());
    if (it == buffers_.end()) {
        return ZYT_ERR_INVALID_BUFFER;
    }
    if (auto aravis = currentAravis()) {
        // The Aravis path refuses buffers already queued or filled here; on the simulated path the
        // stream does its own checks.
        if (it->second->state == StreamBuffer::State::Queued ||
            it->second->state == StreamBuffer::State::Filled) {
            return ZYT_ERR_INVALID_BUFFER;
        }
        return aravis->queue(it->second.get());
    }
    auto stream = currentStream();
    if (!stream) {
        return ZYT_ERR_STREAM_NOT_OPEN;
    }
    return stream->queue(it->second.get());
}

ZYT_ERROR CameraImpl::getFrame(CQuorvaneFrame& frame, uint32_t waitMs) {
    StreamBuffer* buffer = nullptr;
    // No operationMutex_ is taken, so waiting up to waitMs does not hold up open, close or stream
    // changes.
    if (auto aravis = currentAravis()) {
        if (const auto rc = aravis->take(waitMs, buffer); rc != ZYT_SUCCESS) {
            return rc;
        }
    } else {
        auto stream = currentStream();
        if (!stream) {
            return connected() ? ZYT_ERR_STREAM_NOT_OPEN : ZYT_ERR_NOT_CONNECTED;
        }
        if (auto owner = device()) {
            // An injected failure is consumed before any buffer is taken, so no buffer leaves the
            // queue.
            if (const auto injected = owner->takeGetFrameFailure(); injected != ZYT_SUCCESS) {
                return injected;
            }
        }
        if (const auto rc = stream->take(waitMs, buffer); rc != ZYT_SUCCESS) {
            return rc;
        }
    }
    // The frame is filled whatever the buffer's status, and that status becomes the return value.
    frame.SetFrame(buffer->pixelFormat, buffer->width, buffer->height, buffer->memory->data(),
                   buffer->sizeBytes);
    frame.SetOffsetX(buffer->offsetX);
    frame.SetOffsetY(buffer->offsetY);
    frame.SetImageSize(buffer->payloadBytes);
    frame.SetTimestamp(buffer->timestamp);
    frame.SetFrameId(buffer->frameId);
    frame.SetStatus(buffer->status);
    frame.SetBufferHandle(buffer, ZYT_BUFFER_STREAM);
    // A buffer too small for the frame comes back with the descriptor filled, so it can be queued again.
    return buffer->status;
}

NodeRef CameraImpl::node(const char* name) const {
    NodeRef ref;
    std::tie(ref.map, ref.token) = currentNodes();
    if (!ref.map) {
        ref.error = ZYT_ERR_NOT_CONNECTED;
        return ref;
    }
    // A token whose state is not success makes every node lookup fail with that state.
    if (const auto state = ref.token->state.load(); state != ZYT_SUCCESS) {
        ref.error = state;
        return ref;
    }
    ref.node = name == nullptr ? nullptr : ref.map->find(name);
    if (ref.node == nullptr) {
        ref.error = ZYT_ERR_NODE_NOT_FOUND;
    }
    return ref;
}

void CameraImpl::notify(const NodeRef& ref, const std::vector<Node*>& changed) {
    ref.map->fireCallbacks(changed, ref.token);
}

CQuorvaneGenICamNodeT CameraImpl::handle(const char* name) const {
    const auto ref = node(name);
    if (ref.error != ZYT_SUCCESS) {
        // Any error yields an empty handle, with no error code for the caller.
        return {};
    }
    return {ref.map, ref.node, ref.token};
}

CQuorvaneGenICamNodeT CameraImpl::root() const {
    const auto [map, token] = currentNodes();
    // Applies the same connection and token checks as node, but returns the map's root instead of
    // looking up a name.
    if (!map || token->state.load() != ZYT_SUCCESS) {
        return {};
    }
    return {map, &map->root(), token};
}

ZYT_ERROR CameraImpl::readIpConfig(bool& dhcp, bool& persistent, std::string& ip, std::string& mask,
                                   std::string& gateway) const {
    if (auto aravis = currentAravis()) {
        return aravis->readIpConfig(dhcp, persistent, ip, mask, gateway);
    }
    // On the simulated path this can still read from lastDevice_ after close.
    const auto owner = device();
    if (!owner) {
        return ZYT_ERR_NOT_CONNECTED;
    }
    owner->readIpConfig(dhcp, persistent, ip, mask, gateway);
    return ZYT_SUCCESS;
}

ZYT_ERROR CameraImpl::writeIpConfig(bool persistent, const std::string& ip, const std::string& mask,
                                    const std::string& gateway) {
    if (auto aravis = currentAravis()) {
        return aravis->writeIpConfig(persistent, ip, mask, gateway);
    }
    const auto owner = device();
    if (!owner) {
        return ZYT_ERR_NOT_CONNECTED;
    }
    return owner->writeIpConfig(persistent, ip, mask, gateway);
}

ZYT_ERROR CameraImpl::runUpdate(bool firmware, const char* path, UpdateProgressCallBackFunc callback,
                                void* context) {
    std::lock_guard operation(operationMutex_);
    if (currentAravis()) {
        return ZYT_ERR_NOT_SUPPORTED; // firmware of real devices is written with their maker's tools
    }
    auto connection = currentConnection();
    if (!connection) {
        return ZYT_ERR_NOT_CONNECTED;
    }
    if (connection->lost()) {
        return ZYT_ERR_DEVICE_LOST;
    }
    // Checks run in this order: lost connection, then an open stream, then a readable file.
    if (currentStream()) {
        return ZYT_ERR_BUSY;
    }
    if (!readableFile(path)) {
        return ZYT_ERR_FILE;
    }
    // Without a callback every report is a no-op, but the scripted delays still run.
    auto report = [&](int32_t code, int32_t value, const char* text) {
        if (callback != nullptr) {
            callback(context, code, value, text);
        }
    };
    const auto script = connection->device()->faults().firmware;
    const char* what = firmware ? "firmware" : "GenICam XML";
    const std::string started = std::string("Writing ") + what + " from " + path;
    report(ZYT_UPDATE_STARTED, 0, started.c_str());
    bool first = true;
    // Each progress value waits stepDelayMs and then reports; a nonzero exception code is reported
    // once, after the first step, and an empty progress list reports neither.
    for (const int32_t percent : script.progress) {
        std::this_thread::sleep_for(std::chrono::milliseconds(script.stepDelayMs));
        report(ZYT_UPDATE_PROGRESS, percent, what);
        if (first && script.exceptionCode != 0) {
            report(ZYT_UPDATE_EXCEPTION, script.exceptionCode, "Device reported an exception");
        }
        first = false;
    }
    // A nonzero final result is reported as finished with that code and returns
    // ZYT_ERR_UPDATE_FAILED, leaving version and XML path unchanged.
    if (script.finalResult != 0) {
        report(ZYT_UPDATE_FINISHED, script.finalResult, "Device rejected the update");
        return ZYT_ERR_UPDATE_FAILED;
    }
    // The firmware version changes only when the script supplies one, while an XML update always
    // records its path.
    if (firmware && !script.newVersion.empty()) {
        connection->device()->setFirmwareVersion(script.newVersion);
    }
    if (!firmware) {
        connection->device()->setLastXmlPath(path);
    }
    report(ZYT_UPDATE_FINISHED, 0, "Update complete");
    return ZYT_SUCCESS;
}

} // namespace Quorvane::detail

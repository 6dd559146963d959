#include "aravis/AravisSession.h"

#include "aravis/AravisErrors.h"
#include "aravis/AravisNodeTree.h"
#include "gigevision/WideMath.h"

#include <arv.h>
#include <spdlog/spdlog.h>

namespace Quorvane::detail {

namespace {

// GigE Vision bootstrap: network interface configuration (persistent 1, DHCP 2, link-local 4).
constexpr uint64_t kRegIpConfig = 0x0014;
constexpr uint32_t kIpConfigPersistent = 1;
constexpr uint32_t kIpConfigDhcp = 2;
// What a stream's socket asks the kernel for: a quarter second of a 1920 x 1200 camera at 60 frames/s.
constexpr int kStreamSocketBufferBytes = 32 * 1024 * 1024;

std::string textOf(GInetAddress* address) {
    if (address == nullptr) {
        return "0.0.0.0";
    }
    gchar* text = g_inet_address_to_string(address);
    std::string value = text != nullptr ? text : "0.0.0.0";
    g_free(text);
    g_object_unref(address);
    return value;
}

std::string maskText(GInetAddressMask* mask) {
    if (mask == nullptr) {
        return "0.0.0.0";
    }
    GInetAddress* address = g_inet_address_mask_get_address(mask);
    std::string value = "0.0.0.0";
    // The mask object keeps the network address and a length; the dotted mask comes from the length.
    const guint length = g_inet_address_mask_get_length(mask);
    if (address != nullptr && length <= 32) {
        const uint32_t bits = length == 0 ? 0 : ~uint32_t{0} << (32 - length);
        value = std::to_string(bits >> 24) + "." + std::to_string((bits >> 16) & 0xFF) + "." +
                std::to_string((bits >> 8) & 0xFF) + "." + std::to_string(bits & 0xFF);
    }
    g_object_unref(mask);
    return value;
}

ZYT_ERROR statusOf(ArvBufferStatus status) {
    switch (status) {
    case ARV_BUFFER_STATUS_SUCCESS:
        return ZYT_SUCCESS;
    case ARV_BUFFER_STATUS_SIZE_MISMATCH:
        return ZYT_ERR_BUFFER_TOO_SMALL;
    default:
        return ZYT_ERR_INCOMPLETE_FRAME;
    }
}

} // namespace

ZYT_ERROR AravisSession::open(const GvcpDevice& device, std::function<void()> onLost,
                              std::unique_ptr<AravisSession>& session) {
    std::unique_ptr<AravisSession> opened(new AravisSession());
    opened->device_ = device;
    opened->onLost_ = std::move(onLost);
    GInetAddress* local = g_inet_address_new_from_string(device.interfaceAddress.c_str());
    GInetAddress* remote = g_inet_address_new_from_string(device.info.IpAddress);
    GError* error = nullptr;
    ArvDevice* arv =
        local != nullptr && remote != nullptr ? arv_gv_device_new(local, remote, &error) : nullptr;
    if (local != nullptr) {
        g_object_unref(local);
    }
    if (remote != nullptr) {
        g_object_unref(remote);
    }
    if (arv == nullptr) {
        const ZYT_ERROR code = error != nullptr ? codeOfError(error) : ZYT_ERR_INVALID_ARGUMENT;
        spdlog::error("[quorvane-aravis] Cannot connect to {} through {}: {}", device.info.IpAddress,
                      device.interfaceAddress, error != nullptr ? error->message : "no address");
        if (error != nullptr) {
            g_error_free(error);
        }
        return code == ZYT_ERR_TIMEOUT || code == ZYT_ERR_GENERAL ? ZYT_ERR_DEVICE_NOT_FOUND : code;
    }
    opened->arv_ = arv;
    if (!arv_gv_device_is_controller(ARV_GV_DEVICE(arv)) &&
        !arv_gv_device_take_control(ARV_GV_DEVICE(arv), &error)) {
        spdlog::error("[quorvane-aravis] Another application controls {}: {}", device.info.IpAddress,
                      error != nullptr ? error->message : "");
        if (error != nullptr) {
            g_error_free(error);
        }
        return ZYT_ERR_ACCESS_DENIED;
    }
    opened->lostHandler_ =
        g_signal_connect(arv, "control-lost", G_CALLBACK(&AravisSession::onControlLost), opened.get());
    AravisSession* raw = opened.get();
    opened->map_ = buildAravisNodeMap(arv, [raw] { raw->newAcquisition_.store(true); });
    session = std::move(opened);
    return ZYT_SUCCESS;
}

AravisSession::~AravisSession() {
    closeStream();
    if (token_->state.load() == ZYT_SUCCESS) {
        token_->state.store(ZYT_ERR_NOT_CONNECTED);
    }
    if (map_) {
        map_->clearCallbacks();
    }
    if (arv_ != nullptr) {
        if (lostHandler_ != 0) {
            g_signal_handler_disconnect(arv_, lostHandler_);
        }
        GError* error = nullptr;
        if (arv_gv_device_is_controller(ARV_GV_DEVICE(arv_)) && !lost()) {
            arv_gv_device_leave_control(ARV_GV_DEVICE(arv_), &error);
        }
        if (error != nullptr) {
            g_error_free(error);
        }
        // Stops the heartbeat thread; the node tree's hooks are never called after this.
        g_object_unref(arv_);
    }
}

namespace {
// The camera library is loaded with the discovery library; from then on a reboot reaches real devices too.
[[maybe_unused]] const bool resetInstalled = [] {
    installRealDeviceReset(&AravisSession::resetDevice);
    return true;
}();
} // namespace

ZYT_ERROR AravisSession::resetDevice(const GvcpDevice& device) {
    std::unique_ptr<AravisSession> session;
    if (const auto rc = open(device, {}, session); rc != ZYT_SUCCESS) {
        return rc;
    }
    ArvGcNode* reset = arv_device_get_feature(session->arv_, "DeviceReset");
    if (reset == nullptr || !ARV_IS_GC_COMMAND(reset)) {
        return ZYT_ERR_NOT_SUPPORTED;
    }
    GError* error = nullptr;
    arv_gc_command_execute(ARV_GC_COMMAND(reset), &error);
    if (error != nullptr) {
        const ZYT_ERROR code = codeOfError(error);
        g_error_free(error);
        return code;
    }
    // The device is gone until it has booted: no goodbye to it.
    session->token_->state.store(ZYT_ERR_DEVICE_LOST);
    return ZYT_SUCCESS;
}

uint16_t AravisSession::frameIdOf(uint64_t blockId) {
    // A device numbers its blocks on from wherever it stood (16-bit ids wrap from 65535 to 1, 64-bit ones
    // run on); the SDK's ids restart at 1 with each acquisition, as the application expects. Counting modulo
    // 65535 keeps both kinds of wrap seamless.
    if (newAcquisition_.exchange(false)) {
        firstBlockKnown_ = false;
        lastFrameId_ = 0;
    }
    const auto next = [](uint16_t id) { return static_cast<uint16_t>(id % 65535 + 1); };
    if (blockId == 0) {
        // The leader, which carries the block id, was lost, and the buffer kept the id it was pushed with.
        // The frame's own id can only lie after the last one handed out, so it takes the next: ids then
        // never repeat or go back, and a later frame's true id is at least that.
        lastFrameId_ = next(lastFrameId_);
        return lastFrameId_;
    }
    if (!firstBlockKnown_) {
        // Frames handed out before without their leader keep their places ahead of this one.
        firstBlockId_ = static_cast<int64_t>(blockId) - lastFrameId_;
        firstBlockKnown_ = true;
    }
    const int64_t steps = static_cast<int64_t>(blockId) - firstBlockId_;
    lastFrameId_ = static_cast<uint16_t>((steps % 65535 + 65535) % 65535 + 1);
    return lastFrameId_;
}

void AravisSession::onControlLost(ArvDevice* /*device*/, void* self) {
    auto* session = static_cast<AravisSession*>(self);
    if (session->token_->state.exchange(ZYT_ERR_DEVICE_LOST) == ZYT_ERR_DEVICE_LOST) {
        return;
    }
    spdlog::warn("[quorvane-aravis] Device {} at {} stopped answering", session->device_.serialText,
                 session->device_.info.IpAddress);
    if (session->onLost_) {
        session->onLost_();
    }
}

ZYT_ERROR AravisSession::openStream() {
    std::lock_guard lock(streamMutex_);
    if (stream_ != nullptr) {
        return ZYT_ERR_STREAM_ALREADY_OPEN;
    }
    if (lost()) {
        return ZYT_ERR_DEVICE_LOST;
    }
    GError* error = nullptr;
    // Aravis gives buffer times in nanoseconds; the SDK's frames carry the device's ticks. Read once here,
    // not per frame: every read is a round trip to the device.
    tickHz_ = arv_gv_device_get_timestamp_tick_frequency(ARV_GV_DEVICE(arv_), &error);
    if (error != nullptr) {
        g_error_free(error);
        error = nullptr;
        tickHz_ = 0;
    }
    // With the privilege for it Aravis would read the stream through a packet socket on the whole interface,
    // which takes in every packet that crosses it until its filter is set: another application's datagram,
    // read as a stream packet, makes the stream drop the device's next frames as late ones, for up to 100
    // frames. A plain socket gets only what is sent to the stream's own port.
    arv_gv_device_set_stream_options(ARV_GV_DEVICE(arv_), ARV_GV_STREAM_OPTION_PACKET_SOCKET_DISABLED);
    stream_ = arv_device_create_stream(arv_, nullptr, nullptr, &error);
    if (stream_ == nullptr) {
        spdlog::error("[quorvane-aravis] Cannot open the stream of {}: {}", device_.info.IpAddress,
                      error != nullptr ? error->message : "");
        const ZYT_ERROR code = error != nullptr ? codeOfError(error) : ZYT_ERR_GENERAL;
        if (error != nullptr) {
            g_error_free(error);
        }
        return code;
    }
    // A plain socket's buffer would hold one frame: a receive thread held back for a few milliseconds (a
    // loaded host) would lose the next frame's packets. The kernel grants at most net.core.rmem_max.
    g_object_set(stream_, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED, "socket-buffer-size",
                 kStreamSocketBufferBytes, nullptr);
    return ZYT_SUCCESS;
}

ZYT_ERROR AravisSession::closeStream() {
    ArvStream* stream = nullptr;
    {
        std::lock_guard lock(streamMutex_);
        stream = stream_;
        stream_ = nullptr;
        lent_.clear();
    }
    if (stream == nullptr) {
        return ZYT_ERR_STREAM_NOT_OPEN;
    }
    // Joins the receive thread and drops the buffer objects it held; their memory is the SDK's.
    g_object_unref(stream);
    std::lock_guard lock(streamMutex_);
    retired_.clear();
    return ZYT_SUCCESS;
}

bool AravisSession::streamOpen() const {
    std::lock_guard lock(streamMutex_);
    return stream_ != nullptr;
}

ZYT_ERROR AravisSession::queue(StreamBuffer* buffer) {
    std::lock_guard lock(streamMutex_);
    if (stream_ == nullptr) {
        return ZYT_ERR_STREAM_NOT_OPEN;
    }
    if (!lent_.insert(buffer).second) {
        return ZYT_ERR_INVALID_BUFFER;
    }
    buffer->state = StreamBuffer::State::Queued;
    arv_stream_push_buffer(stream_,
                           arv_buffer_new_full(buffer->sizeBytes, buffer->memory->data(), buffer, nullptr));
    return ZYT_SUCCESS;
}

void AravisSession::forget(StreamBuffer* buffer) {
    std::lock_guard lock(streamMutex_);
    if (lent_.erase(buffer) > 0 && buffer->memory) {
        retired_.push_back(std::move(buffer->memory));
    }
}

ZYT_ERROR AravisSession::take(uint32_t waitMs, StreamBuffer*& buffer) {
    ArvStream* stream = nullptr;
    {
        std::lock_guard lock(streamMutex_);
        if (stream_ == nullptr) {
            return ZYT_ERR_STREAM_NOT_OPEN;
        }
        stream = ARV_STREAM(g_object_ref(stream_));
    }
    ArvBuffer* filled = arv_stream_timeout_pop_buffer(stream, guint64{waitMs} * 1000);
    g_object_unref(stream);
    if (filled == nullptr) {
        return lost() ? ZYT_ERR_DEVICE_LOST : ZYT_ERR_TIMEOUT;
    }
    auto* owner = static_cast<StreamBuffer*>(const_cast<void*>(arv_buffer_get_user_data(filled)));
    {
        std::lock_guard lock(streamMutex_);
        if (lent_.erase(owner) == 0) {
            // A buffer freed while the stream held it: nothing to hand out.
            g_object_unref(filled);
            return ZYT_ERR_TIMEOUT;
        }
        owner->frameId = frameIdOf(arv_buffer_get_frame_id(filled));
    }
    const ArvBufferStatus status = arv_buffer_get_status(filled);
    size_t size = 0;
    arv_buffer_get_data(filled, &size);
    owner->status = statusOf(status);
    owner->payloadBytes = status == ARV_BUFFER_STATUS_SUCCESS ? size : 0;
    const uint64_t ns = arv_buffer_get_timestamp(filled);
    owner->timestamp = tickHz_ == 0 ? ns : mulDiv(ns, tickHz_, 1000000000);
    if (status == ARV_BUFFER_STATUS_SUCCESS &&
        arv_buffer_get_payload_type(filled) == ARV_BUFFER_PAYLOAD_TYPE_IMAGE) {
        owner->pixelFormat = arv_buffer_get_image_pixel_format(filled);
        owner->width = static_cast<uint32_t>(arv_buffer_get_image_width(filled));
        owner->height = static_cast<uint32_t>(arv_buffer_get_image_height(filled));
        owner->offsetX = static_cast<uint32_t>(arv_buffer_get_image_x(filled));
        owner->offsetY = static_cast<uint32_t>(arv_buffer_get_image_y(filled));
    } else if (owner->status == ZYT_SUCCESS) {
        owner->status = ZYT_ERR_NOT_SUPPORTED; // chunk-only or other payloads carry no image
    }
    owner->state = StreamBuffer::State::Taken;
    g_object_unref(filled);
    buffer = owner;
    return ZYT_SUCCESS;
}

ZYT_ERROR AravisSession::readRegister(uint64_t address, uint32_t& value) const {
    GError* error = nullptr;
    guint32 raw = 0;
    if (!arv_device_read_register(arv_, address, &raw, &error)) {
        const ZYT_ERROR code = codeOfError(error);
        g_error_free(error);
        return code;
    }
    value = raw;
    return ZYT_SUCCESS;
}

ZYT_ERROR AravisSession::readIpConfig(bool& dhcp, bool& persistent, std::string& ip, std::string& mask,
                                      std::string& gateway) const {
    uint32_t config = 0;
    if (const auto rc = readRegister(kRegIpConfig, config); rc != ZYT_SUCCESS) {
        return rc;
    }
    GError* error = nullptr;
    GInetAddress* address = nullptr;
    GInetAddressMask* subnet = nullptr;
    GInetAddress* router = nullptr;
    if (!arv_gv_device_get_persistent_ip(ARV_GV_DEVICE(arv_), &address, &subnet, &router, &error)) {
        const ZYT_ERROR code = codeOfError(error);
        g_error_free(error);
        return code;
    }
    ip = textOf(address);
    mask = maskText(subnet);
    gateway = textOf(router);
    dhcp = (config & kIpConfigDhcp) != 0;
    persistent = (config & kIpConfigPersistent) != 0 && ip != "0.0.0.0";
    return ZYT_SUCCESS;
}

ZYT_ERROR AravisSession::writeIpConfig(bool persistent, const std::string& ip, const std::string& mask,
                                       const std::string& gateway) {
    uint32_t config = 0;
    if (const auto rc = readRegister(kRegIpConfig, config); rc != ZYT_SUCCESS) {
        return rc;
    }
    GError* error = nullptr;
    if (persistent && !arv_gv_device_set_persistent_ip_from_string(ARV_GV_DEVICE(arv_), ip.c_str(),
                                                                   mask.c_str(), gateway.c_str(), &error)) {
        const ZYT_ERROR code = codeOfError(error);
        spdlog::error("[quorvane-aravis] Cannot store {}/{} in {}: {}", ip, mask, device_.info.IpAddress,
                      error->message);
        g_error_free(error);
        return code == ZYT_ERR_GENERAL ? ZYT_ERR_INVALID_ARGUMENT : code;
    }
    config = persistent ? (config | kIpConfigPersistent) : (config & ~kIpConfigPersistent);
    if (!arv_device_write_register(arv_, kRegIpConfig, config, &error)) {
        const ZYT_ERROR code = codeOfError(error);
        g_error_free(error);
        return code;
    }
    return ZYT_SUCCESS;
}

} // namespace Quorvane::detail

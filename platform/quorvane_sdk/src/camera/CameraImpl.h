#pragma once
// The state behind a CQuorvaneCamera: its connection, its stream and the frame buffers it allocated.

#include "Quorvane/QuorvaneCamera.h"
#include "aravis/AravisSession.h"
#include "camera/Connection.h"
#include "camera/Stream.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Quorvane::detail {

// A node of the connected device (simulated or real), or the error that keeps the caller from it.
struct NodeRef {
    ZYT_ERROR error = ZYT_SUCCESS;
    std::shared_ptr<NodeMap> map;
    std::shared_ptr<AccessToken> token;
    Node* node = nullptr;
};

class CameraImpl {
public:
    explicit CameraImpl(CQuorvaneCamera& owner);
    ~CameraImpl();
    CameraImpl(const CameraImpl&) = delete;
    CameraImpl& operator=(const CameraImpl&) = delete;

    ZYT_ERROR open(const GigEVisionDeviceInfo* device, const char* xmlPath);
    ZYT_ERROR close();
    ZYT_ERROR openStream();
    ZYT_ERROR closeStream();

    ZYT_ERROR allocate(CQuorvaneFrame& frame, uint8_t kind);
    ZYT_ERROR release(CQuorvaneFrame& frame);
    ZYT_ERROR queue(CQuorvaneFrame& frame);
    ZYT_ERROR getFrame(CQuorvaneFrame& frame, uint32_t waitMs);

    NodeRef node(const char* name) const;
    // Calls the callbacks of nodes changed by a successful write.
    static void notify(const NodeRef& ref, const std::vector<Node*>& changed);
    CQuorvaneGenICamNodeT handle(const char* name) const;
    CQuorvaneGenICamNodeT root() const;

    void setConnectionCallback(ConnectionCallBackFunc callback, void* context);
    bool connected() const;
    const GigEVisionDeviceInfo& connectedInfo() const { return connectedInfo_; }
    // The device of the current connection, else of the last one; null before the first open.
    std::shared_ptr<SimDevice> device() const;

    ZYT_ERROR readIpConfig(bool& dhcp, bool& persistent, std::string& ip, std::string& mask,
                           std::string& gateway) const;
    ZYT_ERROR writeIpConfig(bool persistent, const std::string& ip, const std::string& mask,
                            const std::string& gateway);

    ZYT_ERROR runUpdate(bool firmware, const char* path, UpdateProgressCallBackFunc callback, void* context);

private:
    void connectionLost();
    std::shared_ptr<Connection> currentConnection() const;
    std::shared_ptr<Stream> currentStream() const;
    ZYT_ERROR closeStreamLocked(); // with operationMutex_ held
    std::shared_ptr<AravisSession> currentAravis() const;
    ZYT_ERROR openAravis(const GvcpDevice& device, const char* xmlPath); // with operationMutex_ held
    // The node map and access token of the current connection, simulated or real; null map when none.
    std::pair<std::shared_ptr<NodeMap>, std::shared_ptr<AccessToken>> currentNodes() const;

    CQuorvaneCamera& owner_;
    CQuorvaneLineReorder lineReorder_;

    // Serialises open, close, stream open and close and updates; never held by frame or parameter calls.
    std::mutex operationMutex_;
    mutable std::mutex stateMutex_; // the three pointers below
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<Stream> stream_;
    std::shared_ptr<SimDevice> lastDevice_;
    std::shared_ptr<AravisSession> aravis_; // a real device's connection, instead of connection_
    GigEVisionDeviceInfo connectedInfo_{};

    std::mutex callbackMutex_;
    ConnectionCallBackFunc callback_ = nullptr;
    void* callbackContext_ = nullptr;

    std::mutex bufferMutex_; // taken before a stream's own lock, never after
    std::unordered_map<const void*, std::unique_ptr<StreamBuffer>> buffers_;
    uint64_t bufferBytes_ = 0;
};

} // namespace Quorvane::detail

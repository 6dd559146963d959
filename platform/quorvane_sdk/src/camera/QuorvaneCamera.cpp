/*
 * Implements the public camera API in two layers. One layer is the CQuorvaneCamera member
 * functions, which pass straight to the CameraImpl the object owns. The other is the free ZYT_
 * functions, which return ZYT_ERR_INVALID_ARGUMENT for a null camera or a null output pointer. For
 * parameter calls, a ZYT_ function first resolves the name with CameraImpl::node(), which yields
 * either an error to return or a node map and node. Reads then ask the map directly. Writes
 * collect the nodes a change touched and fire their callbacks only after the write succeeds.
 */
#include "Quorvane/QuorvaneCamera.h"

#include "camera/CameraImpl.h"
#include "genicam/TextCopy.h"
#include "gigevision/SimRegistry.h"

using Quorvane::CQuorvaneCamera;
using Quorvane::detail::CameraImpl;
using Quorvane::detail::IntField;
using Quorvane::detail::Node;
using Quorvane::detail::NodeRef;

namespace Quorvane {

CQuorvaneCamera::CQuorvaneCamera() : impl_(std::make_unique<detail::CameraImpl>(*this)) {}

CQuorvaneCamera::~CQuorvaneCamera() = default;

const char* CQuorvaneCamera::SDKVersion() {
    // The maker's library opens its transport layer on its first call; the stand-in sets up its simulated
    // rig (and names its cameras in the log) at that point. It answers as the install the server is built
    // against would, so a stock simulated rig raises no version-mismatch warning in the client.
    detail::SimRegistry::instance().rig();
    return "2.55.01";
}

void CQuorvaneCamera::SetConnectionCallBackFunc(ConnectionCallBackFunc callback, void* context) {
    impl_->setConnectionCallback(callback, context);
}

bool CQuorvaneCamera::IsConnected() const {
    return impl_->connected();
}

const GigEVisionDeviceInfo& CQuorvaneCamera::ConnectedDeviceInfo() const {
    return impl_->connectedInfo();
}

CQuorvaneGenICamNodeT CQuorvaneCamera::GetGENiCAMRoot() const {
    return impl_->root();
}

CQuorvaneGenICamNodeT CQuorvaneCamera::GetNodeByName(const char* name) const {
    return impl_->handle(name);
}

// readEnum returns both the entry's name and its number. Only the number is handed back, and the
// name is discarded.
ZYT_ERROR CQuorvaneCamera::GetEnumValue(const char* name, int64_t& value) const {
    const NodeRef ref = impl_->node(name);
    if (ref.error != ZYT_SUCCESS) {
        return ref.error;
    }
    std::string entry;
    return ref.map->readEnum(*ref.node, entry, value);
}

// The two flags come straight from readIpConfig. Only the three addresses arrive as text and are
// converted here.
ZYT_ERROR CQuorvaneCamera::ReadIpConfigure(bool& dhcpEnabled, bool& persistentEnabled, uint32_t& ipAddress,
                                           uint32_t& subnetMask, uint32_t& gateway) const {
    std::string ip;
    std::string mask;
    std::string gw;
    if (const auto rc = impl_->readIpConfig(dhcpEnabled, persistentEnabled, ip, mask, gw);
        rc != ZYT_SUCCESS) {
        return rc;
    }
    // The outputs are zeroed so each has a set value before parseIpv4 writes it. The parse results
    // are not checked, so success depends only on readIpConfig.
    ipAddress = subnetMask = gateway = 0;
    detail::parseIpv4(ip, ipAddress);
    detail::parseIpv4(mask, subnetMask);
    detail::parseIpv4(gw, gateway);
    return ZYT_SUCCESS;
}

// The same update routine serves both entry points. true selects the firmware path and false, in
// ProgramXML, selects the XML path. The skip-version-check flag is never read.
ZYT_ERROR CQuorvaneCamera::FirmwareUpgrade(const char* path, bool /*skipVersionCheck*/,
                                           UpdateProgressCallBackFunc callback, void* context) {
    return impl_->runUpdate(true, path, callback, context);
}

ZYT_ERROR CQuorvaneCamera::ProgramXML(const char* path, UpdateProgressCallBackFunc callback, void* context) {
    return impl_->runUpdate(false, path, callback, context);
}

} // namespace Quorvane

namespace {

// Maps a null camera to a null impl, so each ZYT_ entry point can return ZYT_ERR_INVALID_ARGUMENT
// with a single test.
CameraImpl* implOf(CQuorvaneCamera* camera) {
    return camera == nullptr ? nullptr : &camera->Impl();
}

// The value is always read as int64_t and then narrowed to T, with wrap-around under C++20 rules.
// For example, a raw 4294967296 read as uint32_t gives 0. *value is written only when the read
// succeeds.
template <class T>
ZYT_ERROR readInt(CQuorvaneCamera* camera, const char* name, ZYT_PARAM_TYPE type, IntField field, T* value) {
    if (camera == nullptr || value == nullptr) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    const NodeRef ref = camera->Impl().node(name);
    if (ref.error != ZYT_SUCCESS) {
        return ref.error;
    }
    int64_t raw = 0;
    const auto rc = ref.map->readInt(*ref.node, type, field, raw);
    if (rc == ZYT_SUCCESS) {
        *value = static_cast<T>(raw);
    }
    return rc;
}

// writeNode makes the change and lists every node it affected in changed. notify runs only on
// success, so a failed write fires no callbacks.
template <class Write> ZYT_ERROR write(CQuorvaneCamera* camera, const char* name, Write&& writeNode) {
    if (camera == nullptr) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    const NodeRef ref = camera->Impl().node(name);
    if (ref.error != ZYT_SUCCESS) {
        return ref.error;
    }
    std::vector<Node*> changed;
    const auto rc = writeNode(*ref.map, *ref.node, changed);
    // The lambdas passed here capture the caller's value by reference. That is sound because write
    // calls them before it returns.
    if (rc == ZYT_SUCCESS) {
        CameraImpl::notify(ref, changed);
    }
    return rc;
}

template <class Read>
ZYT_ERROR readText(CQuorvaneCamera* camera, const char* name, char* text, uint32_t size, Read&& readNode) {
    if (camera == nullptr || text == nullptr || size == 0) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    // The buffer is cleared before the lookup, so every failure after the argument check leaves
    // the caller an empty string. copyText runs only on success.
    text[0] = '\0';
    const NodeRef ref = camera->Impl().node(name);
    if (ref.error != ZYT_SUCCESS) {
        return ref.error;
    }
    std::string value;
    // size is passed to the reader so a reader that builds its text, such as the enum range list,
    // can fit it to the caller's buffer.
    const auto rc = readNode(*ref.map, *ref.node, value, size);
    if (rc == ZYT_SUCCESS) {
        Quorvane::detail::copyText(value, text, size);
    }
    return rc;
}

} // namespace

ZYT_ERROR ZYT_CameraOpen(CQuorvaneCamera* camera, const GigEVisionDeviceInfo* device, const char* xmlPath) {
    auto* impl = implOf(camera);
    return impl == nullptr ? ZYT_ERR_INVALID_ARGUMENT : impl->open(device, xmlPath);
}

ZYT_ERROR ZYT_CameraClose(CQuorvaneCamera* camera) {
    auto* impl = implOf(camera);
    return impl == nullptr ? ZYT_ERR_INVALID_ARGUMENT : impl->close();
}

// The stream attributes are never read, so every stream opens the same way.
ZYT_ERROR ZYT_CameraOpenStream(CQuorvaneCamera* camera, const ZYT_STREAM_ATTR* /*attributes*/) {
    auto* impl = implOf(camera);
    return impl == nullptr ? ZYT_ERR_INVALID_ARGUMENT : impl->openStream();
}

ZYT_ERROR ZYT_CameraCloseStream(CQuorvaneCamera* camera) {
    auto* impl = implOf(camera);
    return impl == nullptr ? ZYT_ERR_INVALID_ARGUMENT : impl->closeStream();
}

ZYT_ERROR ZYT_AllocateFrameBuffer(CQuorvaneCamera* camera, Quorvane::CQuorvaneFrame* frame, uint8_t kind) {
    auto* impl = implOf(camera);
    return impl == nullptr || frame == nullptr ? ZYT_ERR_INVALID_ARGUMENT : impl->allocate(*frame, kind);
}

ZYT_ERROR ZYT_ReleaseFrameBuffer(CQuorvaneCamera* camera, Quorvane::CQuorvaneFrame* frame) {
    auto* impl = implOf(camera);
    return impl == nullptr || frame == nullptr ? ZYT_ERR_INVALID_ARGUMENT : impl->release(*frame);
}

ZYT_ERROR ZYT_CameraQueueFrame(CQuorvaneCamera* camera, Quorvane::CQuorvaneFrame* frame) {
    auto* impl = implOf(camera);
    return impl == nullptr || frame == nullptr ? ZYT_ERR_INVALID_ARGUMENT : impl->queue(*frame);
}

ZYT_ERROR ZYT_CameraGetFrame(CQuorvaneCamera* camera, Quorvane::CQuorvaneFrame* frame, uint32_t waitMs) {
    auto* impl = implOf(camera);
    return impl == nullptr || frame == nullptr ? ZYT_ERR_INVALID_ARGUMENT : impl->getFrame(*frame, waitMs);
}

ZYT_ERROR ZYT_CameraGetParamAttr(CQuorvaneCamera* camera, const char* name, ZYT_PARAM_ATTR* attr) {
    if (camera == nullptr || attr == nullptr) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    *attr = ZYT_PARAM_ATTR{};
    attr->DataType = ZYT_PARAM_NONE;
    attr->AccessMode = AccessModeNI;
    const NodeRef ref = camera->Impl().node(name);
    if (ref.error != ZYT_SUCCESS) {
        return ref.error;
    }
    attr->DataType = ref.node->type;
    attr->AccessMode = ref.map->accessMode(*ref.node);
    attr->IsCachable = ref.node->cachable;
    // Each name is copied with the size of its destination array.
    Quorvane::detail::copyText(ref.node->name, attr->Name, sizeof attr->Name);
    Quorvane::detail::copyText(ref.node->displayName, attr->DisplayName, sizeof attr->DisplayName);
    return ZYT_SUCCESS;
}

ZYT_ERROR ZYT_CameraGetUInt32(CQuorvaneCamera* camera, const char* name, uint32_t* value) {
    return readInt(camera, name, ZYT_PARAM_UINT32, IntField::Value, value);
}
ZYT_ERROR ZYT_CameraGetUInt32Min(CQuorvaneCamera* camera, const char* name, uint32_t* value) {
    return readInt(camera, name, ZYT_PARAM_UINT32, IntField::Min, value);
}
ZYT_ERROR ZYT_CameraGetUInt32Max(CQuorvaneCamera* camera, const char* name, uint32_t* value) {
    return readInt(camera, name, ZYT_PARAM_UINT32, IntField::Max, value);
}
ZYT_ERROR ZYT_CameraGetUInt32Inc(CQuorvaneCamera* camera, const char* name, uint32_t* value) {
    return readInt(camera, name, ZYT_PARAM_UINT32, IntField::Inc, value);
}
ZYT_ERROR ZYT_CameraSetUInt32(CQuorvaneCamera* camera, const char* name, uint32_t value) {
    return write(camera, name, [&](auto& map, Node& node, auto& changed) {
        return map.writeInt(node, ZYT_PARAM_UINT32, value, changed);
    });
}
ZYT_ERROR ZYT_CameraGetInt32(CQuorvaneCamera* camera, const char* name, int32_t* value) {
    return readInt(camera, name, ZYT_PARAM_INT32, IntField::Value, value);
}
ZYT_ERROR ZYT_CameraGetInt32Min(CQuorvaneCamera* camera, const char* name, int32_t* value) {
    return readInt(camera, name, ZYT_PARAM_INT32, IntField::Min, value);
}
ZYT_ERROR ZYT_CameraGetInt32Max(CQuorvaneCamera* camera, const char* name, int32_t* value) {
    return readInt(camera, name, ZYT_PARAM_INT32, IntField::Max, value);
}
ZYT_ERROR ZYT_CameraGetInt32Inc(CQuorvaneCamera* camera, const char* name, int32_t* value) {
    return readInt(camera, name, ZYT_PARAM_INT32, IntField::Inc, value);
}
ZYT_ERROR ZYT_CameraSetInt32(CQuorvaneCamera* camera, const char* name, int32_t value) {
    return write(camera, name, [&](auto& map, Node& node, auto& changed) {
        return map.writeInt(node, ZYT_PARAM_INT32, value, changed);
    });
}

namespace {
// Floats reuse IntField to pick the value, minimum or maximum. The result goes straight into the
// caller's double, since no narrowing step is needed as in readInt.
ZYT_ERROR readFloat(CQuorvaneCamera* camera, const char* name, IntField field, double* value) {
    if (camera == nullptr || value == nullptr) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    const NodeRef ref = camera->Impl().node(name);
    if (ref.error != ZYT_SUCCESS) {
        return ref.error;
    }
    return ref.map->readFloat(*ref.node, field, *value);
}
} // namespace

ZYT_ERROR ZYT_CameraGetFloat(CQuorvaneCamera* camera, const char* name, double* value) {
    return readFloat(camera, name, IntField::Value, value);
}
ZYT_ERROR ZYT_CameraGetFloatMin(CQuorvaneCamera* camera, const char* name, double* value) {
    return readFloat(camera, name, IntField::Min, value);
}
ZYT_ERROR ZYT_CameraGetFloatMax(CQuorvaneCamera* camera, const char* name, double* value) {
    return readFloat(camera, name, IntField::Max, value);
}
ZYT_ERROR ZYT_CameraSetFloat(CQuorvaneCamera* camera, const char* name, double value) {
    return write(camera, name,
                 [&](auto& map, Node& node, auto& changed) { return map.writeFloat(node, value, changed); });
}

ZYT_ERROR ZYT_CameraGetBoolean(CQuorvaneCamera* camera, const char* name, bool* value) {
    if (camera == nullptr || value == nullptr) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    const NodeRef ref = camera->Impl().node(name);
    if (ref.error != ZYT_SUCCESS) {
        return ref.error;
    }
    return ref.map->readBool(*ref.node, *value);
}

ZYT_ERROR ZYT_CameraSetBoolean(CQuorvaneCamera* camera, const char* name, bool value) {
    return write(camera, name,
                 [&](auto& map, Node& node, auto& changed) { return map.writeBool(node, value, changed); });
}

ZYT_ERROR ZYT_CameraGetString(CQuorvaneCamera* camera, const char* name, char* text, uint32_t size) {
    // Plain strings ignore the byte limit. Only the final copy into the caller's buffer uses it.
    return readText(camera, name, text, size, [](auto& map, const Node& node, std::string& value, uint32_t) {
        return map.readString(node, value);
    });
}

ZYT_ERROR ZYT_CameraSetString(CQuorvaneCamera* camera, const char* name, const char* text) {
    // write checks only the camera, so a null string is rejected here before it can reach
    // writeString.
    if (text == nullptr) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    return write(camera, name,
                 [&](auto& map, Node& node, auto& changed) { return map.writeString(node, text, changed); });
}

ZYT_ERROR ZYT_CameraGetEnumString(CQuorvaneCamera* camera, const char* name, char* text, uint32_t size) {
    return readText(camera, name, text, size, [](auto& map, const Node& node, std::string& value, uint32_t) {
        // The entry's number is read only because readEnum requires it, and it is dropped.
        int64_t entry = 0;
        return map.readEnum(node, value, entry);
    });
}

ZYT_ERROR ZYT_CameraGetEnumRange(CQuorvaneCamera* camera, const char* name, char* text, uint32_t size) {
    return readText(camera, name, text, size,
                    [](auto& map, const Node& node, std::string& value, uint32_t bytes) {
                        std::vector<std::string> entries;
                        const auto rc = map.readEnumEntries(node, entries);
                        // The list is joined before rc is checked, but readText copies it out only
                        // when rc is success.
                        value = Quorvane::detail::joinEntries(entries, bytes);
                        return rc;
                    });
}

ZYT_ERROR ZYT_CameraSetEnumString(CQuorvaneCamera* camera, const char* name, const char* entry) {
    // A null entry name is rejected here for the same reason as in ZYT_CameraSetString.
    if (entry == nullptr) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    return write(camera, name, [&](auto& map, Node& node, auto& changed) {
        return map.writeEnumName(node, entry, changed);
    });
}

ZYT_ERROR ZYT_CameraExecuteCommand(CQuorvaneCamera* camera, const char* name) {
    // A command is run as a write, so after a successful execute the callbacks of every node it
    // changed are called.
    return write(camera, name,
                 [](auto& map, Node& node, auto& changed) { return map.execute(node, changed); });
}

ZYT_ERROR ZYT_IPConfig(CQuorvaneCamera* camera, bool persistent, const char* ipAddress,
                       const char* subnetMask, const char* defaultGateway) {
    auto* impl = implOf(camera);
    if (impl == nullptr) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    // Null address pointers become empty strings, so writeIpConfig decides what an empty field
    // means.
    auto text = [](const char* value) { return value == nullptr ? std::string() : std::string(value); };
    return impl->writeIpConfig(persistent, text(ipAddress), text(subnetMask), text(defaultGateway));
}

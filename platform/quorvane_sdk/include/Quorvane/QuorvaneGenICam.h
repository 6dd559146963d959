#pragma once
// The camera's GenICam node tree as the SDK offers it (library QuorvaneGenICam).
//
// A node handle (CQuorvaneGenICamNodeT) is a small copyable reference to one node of a connected camera.
// Handles stay safe to hold after the connection closed; every operation on them then raises
// CQuorvaneException with ZYT_ERR_NOT_CONNECTED (or ZYT_ERR_DEVICE_LOST after a lost heartbeat).
//
// Node values, ranges and access modes are read live from the device: a range may depend on other nodes
// ("Width" bounds "OffsetX"), an access mode on the device's state (payload-shaping nodes are read-only while
// the camera acquires). Writing a node through the connection calls the callbacks registered on that node and
// on every node whose value, range or access mode the write may have changed, synchronously on the writing
// thread, after the write is complete and without any SDK lock held. Changes the device makes on its own
// (temperature, lens motion, PTP state) call no callback; such nodes are not cachable.

#include "Quorvane/ZytTypes.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quorvane {

namespace detail {
class NodeMap;
struct Node;
struct AccessToken;
} // namespace detail

// Raised by node operations. code() is a ZYT_ERROR.
class CQuorvaneException : public std::runtime_error {
public:
    CQuorvaneException(ZYT_ERROR code, const std::string& message);
    ZYT_ERROR code() const noexcept { return code_; }

private:
    ZYT_ERROR code_;
};

class CQuorvaneGenICamNodeT;

// Base of node-changed callbacks. The SDK never owns a callback: the registering side keeps it alive until
// the connection is closed (closing drops every registration of that connection).
class CQuorvaneGenICamNodeCallback {
public:
    virtual ~CQuorvaneGenICamNodeCallback();
    // Runs on the thread whose write changed the node; the node may be read but must not be written here.
    virtual void NodeChanged(const CQuorvaneGenICamNodeT& node) = 0;
};

class CQuorvaneGenICamNodeT {
public:
    // A null node: DataType() answers ZYT_PARAM_NONE, every other operation raises ZYT_ERR_NODE_NOT_FOUND.
    CQuorvaneGenICamNodeT();
    CQuorvaneGenICamNodeT(std::shared_ptr<detail::NodeMap> map, detail::Node* node,
                          std::shared_ptr<const detail::AccessToken> token);
    CQuorvaneGenICamNodeT(const CQuorvaneGenICamNodeT&);
    CQuorvaneGenICamNodeT& operator=(const CQuorvaneGenICamNodeT&);
    CQuorvaneGenICamNodeT(CQuorvaneGenICamNodeT&&) noexcept;
    CQuorvaneGenICamNodeT& operator=(CQuorvaneGenICamNodeT&&) noexcept;
    ~CQuorvaneGenICamNodeT();

    bool IsValid() const { return node_ != nullptr; }

    // Never raises: ZYT_PARAM_NONE for a null node.
    ZYT_PARAM_TYPE DataType() const;

    std::string Name() const;
    // Copies at most size - 1 characters and always terminates.
    void Name(char* text, size_t size) const;
    std::string DisplayName() const;
    void DisplayName(char* text, size_t size) const;
    std::string ToolTip() const;
    ZYT_ACCESS_MODE AccessMode() const;
    bool IsCachable() const;

    // UInt32 nodes.
    uint32_t GetUInt32Value() const;
    uint32_t GetUInt32Min() const;
    uint32_t GetUInt32Max() const;
    uint32_t GetUInt32Inc() const;
    void SetUInt32Value(uint32_t value);
    // Int32 nodes.
    int32_t GetInt32Value() const;
    int32_t GetInt32Min() const;
    int32_t GetInt32Max() const;
    int32_t GetInt32Inc() const;
    void SetInt32Value(int32_t value);
    // Float nodes.
    double GetFloatValue() const;
    double GetFloatMin() const;
    double GetFloatMax() const;
    void SetFloatValue(double value);
    // Boolean nodes.
    bool GetBooleanValue() const;
    void SetBooleanValue(bool value);
    // String nodes; the text form copies at most size - 1 characters.
    std::string GetStringValue() const;
    void GetStringValue(char* text, size_t size) const;
    void SetStringValue(const char* text);
    // Enumeration nodes: the current entry's name, its integer value, and the available entries' names
    // joined by "," (cut before the first entry that does not fit completely).
    std::string GetEnumValue() const;
    void GetEnumValue(char* text, size_t size) const;
    int64_t GetEnumIntValue() const;
    std::string GetEnumRange() const;
    void GetEnumRange(char* text, size_t size) const;
    std::vector<std::string> GetEnumEntries() const;
    void SetEnumValue(const char* entryName);
    void SetEnumIntValue(int64_t value);
    // Command nodes.
    void Execute();
    // Category nodes: the features in the device description's order.
    std::vector<CQuorvaneGenICamNodeT> GetCategoryFeatures() const;

    // Adds a callback (not owned) for changes of this node; registering the same callback twice on one node
    // registers it once.
    void RegisterCallBack(CQuorvaneGenICamNodeCallback* callback);
    void DeregisterCallBack(CQuorvaneGenICamNodeCallback* callback);

private:
    void requireUsable() const;

    std::shared_ptr<detail::NodeMap> map_;
    detail::Node* node_ = nullptr;
    std::shared_ptr<const detail::AccessToken> token_;
};

} // namespace Quorvane

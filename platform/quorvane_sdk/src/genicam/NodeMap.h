#pragma once
// The node store behind CQuorvaneGenICamNodeT: typed nodes with live ranges, access modes and side effects.
//
// A device builds one NodeMap from its description and keeps it; connections reach it through handles that
// carry the connection's AccessToken. The map's structure is fixed once built; values change under mutex().
// Behaviour hooks run with mutex() held and may read and write other nodes' fields directly, never through
// the locking operations below.

#include "Quorvane/QuorvaneGenICam.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Quorvane::detail {

// Shared by every handle a connection gives out; non-zero state makes each node operation fail with it.
struct AccessToken {
    std::atomic<ZYT_ERROR> state{ZYT_SUCCESS};
};

struct EnumEntry {
    std::string name;
    int64_t value = 0;
};

enum class IntField { Value, Min, Max, Inc };

struct Node {
    std::string name;
    std::string displayName;
    std::string toolTip;
    ZYT_PARAM_TYPE type = ZYT_PARAM_NONE;
    bool cachable = true;

    // Stored value: UInt32, Int32 and Boolean (0/1) in intValue, Enumeration as the current entry's value.
    int64_t intValue = 0;
    double floatValue = 0.0;
    std::string text;
    size_t maxLength = 63; // String nodes: longest text accepted

    int64_t minValue = 0;
    int64_t maxValue = 0;
    int64_t incValue = 1;
    double floatMin = 0.0;
    double floatMax = 0.0;
    ZYT_ACCESS_MODE baseAccess = AccessModeRW;
    std::vector<EnumEntry> entries;
    std::vector<Node*> features;    // Category nodes, in order
    std::vector<Node*> invalidates; // every node a write or command on this node may change

    // Optional hooks; an empty hook means the stored field.
    std::function<ZYT_ACCESS_MODE()> access;
    std::function<int64_t()> readInt; // live value (volatile nodes)
    std::function<double()> readFloat;
    std::function<double()> floatMinFn;
    std::function<double()> floatMaxFn;
    std::function<std::string()> readText;
    std::function<int64_t()> minFn;
    std::function<int64_t()> maxFn;
    std::function<int64_t()> incFn;
    std::function<bool(const EnumEntry&)> entryAvailable;
    // Called after a valid value has been stored (or for commands: executed); may return an error, in which
    // case the previous value is restored.
    std::function<ZYT_ERROR()> afterWrite;

    std::vector<CQuorvaneGenICamNodeCallback*> callbacks;

    int64_t intMin() const { return minFn ? minFn() : minValue; }
    int64_t intMax() const { return maxFn ? maxFn() : maxValue; }
    int64_t intInc() const { return incFn ? incFn() : incValue; }
    int64_t intNow() const { return readInt ? readInt() : intValue; }
    double floatLow() const { return floatMinFn ? floatMinFn() : floatMin; }
    double floatHigh() const { return floatMaxFn ? floatMaxFn() : floatMax; }
    ZYT_ACCESS_MODE accessNow() const { return access ? access() : baseAccess; }
    const EnumEntry* currentEntry() const;
    bool entryUsable(const EnumEntry& entry) const { return !entryAvailable || entryAvailable(entry); }
};

class NodeMap : public std::enable_shared_from_this<NodeMap> {
public:
    NodeMap();
    NodeMap(const NodeMap&) = delete;
    NodeMap& operator=(const NodeMap&) = delete;

    // Building (before the map is shared). A node with a category is appended to its features. A hidden
    // node exists for the others' hooks but cannot be found or listed (a feature the device lacks).
    Node& add(std::string name, ZYT_PARAM_TYPE type, Node* category = nullptr, bool hidden = false);
    Node& root() { return *root_; }

    // Keeps an object the nodes' hooks refer to alive as long as the map.
    void keep(std::shared_ptr<void> data) { kept_.push_back(std::move(data)); }

    Node* find(std::string_view name) const;
    std::mutex& mutex() const { return mutex_; }

    // Locked operations. expectedType is checked against the node's type (ZYT_ERR_TYPE_MISMATCH).
    ZYT_ERROR readInt(const Node& node, ZYT_PARAM_TYPE expectedType, IntField field, int64_t& out) const;
    ZYT_ERROR readFloat(const Node& node, IntField field, double& out) const;
    ZYT_ERROR readBool(const Node& node, bool& out) const;
    ZYT_ERROR readString(const Node& node, std::string& out) const;
    ZYT_ERROR readEnum(const Node& node, std::string& name, int64_t& value) const;
    ZYT_ERROR readEnumEntries(const Node& node, std::vector<std::string>& names) const;
    ZYT_ACCESS_MODE accessMode(const Node& node) const;

    // Writes validate type, access mode and range; on success `changed` holds the node and every node it
    // may have changed, each once, the written node first.
    ZYT_ERROR writeInt(Node& node, ZYT_PARAM_TYPE expectedType, int64_t value, std::vector<Node*>& changed);
    ZYT_ERROR writeFloat(Node& node, double value, std::vector<Node*>& changed);
    ZYT_ERROR writeBool(Node& node, bool value, std::vector<Node*>& changed);
    ZYT_ERROR writeString(Node& node, const std::string& value, std::vector<Node*>& changed);
    ZYT_ERROR writeEnumName(Node& node, const std::string& entry, std::vector<Node*>& changed);
    ZYT_ERROR writeEnumValue(Node& node, int64_t value, std::vector<Node*>& changed);
    ZYT_ERROR execute(Node& node, std::vector<Node*>& changed);

    void registerCallback(Node& node, CQuorvaneGenICamNodeCallback* callback);
    void deregisterCallback(Node& node, CQuorvaneGenICamNodeCallback* callback);
    void clearCallbacks();

    // Calls the callbacks of the changed nodes, outside the lock; handles passed to them carry the token.
    void fireCallbacks(const std::vector<Node*>& changed, const std::shared_ptr<const AccessToken>& token);

private:
    ZYT_ERROR checkWritable(const Node& node) const;
    ZYT_ERROR finishWrite(Node& node, const std::function<void()>& restore, std::vector<Node*>& changed);
    void collectChanged(Node& node, std::vector<Node*>& changed) const;

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::unordered_map<std::string, Node*> byName_;
    Node* root_ = nullptr;
    std::vector<std::shared_ptr<void>> kept_;
};

} // namespace Quorvane::detail

/*
 * Holds the GenICam node tree and performs every typed read and write on it under one mutex. Nodes
 * are owned by nodes_ and found by name through byName_; the root category is created first, and
 * add appends further nodes, linking visible ones into the index and their category. Each
 * operation checks the node's type before taking the lock, then access mode and range under it. A
 * write stores the new value, runs the node's afterWrite hook through finishWrite, rolls back if
 * the hook fails, and lists the node with the nodes it invalidates, which fireCallbacks then
 * delivers outside the lock. Device exceptions thrown inside any operation become error codes
 * through guarded.
 */
#include "genicam/NodeMap.h"

#include <algorithm>

namespace Quorvane::detail {

namespace {

bool readable(ZYT_ACCESS_MODE mode) {
    return mode == AccessModeRO || mode == AccessModeRW;
}
bool writable(ZYT_ACCESS_MODE mode) {
    return mode == AccessModeWO || mode == AccessModeRW;
}

// NI and NA are rejected explicitly, and any other mode must be RO or RW, so a write-only node
// cannot be read. Only the Value field passes through here; minimum, maximum and increment stay
// readable whatever the access mode.
ZYT_ERROR checkReadable(const Node& node) {
    const auto mode = node.accessNow();
    if (mode == AccessModeNI || mode == AccessModeNA) {
        return ZYT_ERR_NOT_READABLE;
    }
    return readable(mode) ? ZYT_SUCCESS : ZYT_ERR_NOT_READABLE;
}

// Booleans and enumerations also keep their state in intValue but are excluded here, so readInt
// and writeInt reject them with TYPE_MISMATCH.
bool isIntegerType(ZYT_PARAM_TYPE type) {
    return type == ZYT_PARAM_UINT32 || type == ZYT_PARAM_INT32;
}

// A device behind a node may fail a read or write; its exception becomes the call's error code.
template <typename Body> ZYT_ERROR guarded(Body&& body) {
    // Only CQuorvaneException is caught; any other exception leaves the NodeMap call. The
    // lock_guards live inside body, so the lock is already released when the code is returned.
    try {
        return body();
    } catch (const CQuorvaneException& e) {
        return e.code();
    }
}

} // namespace

// Linear search on the node's current integer. With duplicate values the first entry wins; with no
// match the result is null, which readEnum reports as ZYT_ERR_GENERAL.
const EnumEntry* Node::currentEntry() const {
    const auto now = intNow();
    for (const auto& entry : entries) {
        if (entry.value == now) {
            return &entry;
        }
    }
    return nullptr;
}

// The root is a read-only category that is both indexed by name and owned in nodes_; root_ keeps a
// raw pointer, valid for as long as the map exists.
NodeMap::NodeMap() {
    auto root = std::make_unique<Node>();
    root->name = "Root";
    root->displayName = "Root";
    root->type = ZYT_PARAM_CATEGORY;
    root->baseAccess = AccessModeRO;
    root_ = root.get();
    byName_.emplace(root->name, root_);
    nodes_.push_back(std::move(root));
}

// Categories default to read-only and commands to write-only; other types keep Node's default
// access. The display name starts out equal to the name. A hidden node is owned by the map but
// neither findable by name nor listed under a category, so only the returned reference reaches it.
Node& NodeMap::add(std::string name, ZYT_PARAM_TYPE type, Node* category, bool hidden) {
    auto node = std::make_unique<Node>();
    node->name = name;
    node->displayName = std::move(name);
    node->type = type;
    if (type == ZYT_PARAM_CATEGORY) {
        node->baseAccess = AccessModeRO;
    } else if (type == ZYT_PARAM_COMMAND) {
        node->baseAccess = AccessModeWO;
    }
    Node* raw = node.get();
    nodes_.push_back(std::move(node));
    if (hidden) {
        return *raw;
    }
    // operator[] overwrites: a second visible node with an existing name replaces the earlier one
    // in the index, while the earlier node stays owned in nodes_.
    byName_[raw->name] = raw;
    if (category != nullptr) {
        category->features.push_back(raw);
    }
    return *raw;
}

// Builds a std::string key from the view on every lookup; an unknown name returns null instead of
// throwing.
Node* NodeMap::find(std::string_view name) const {
    const auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

// Not wrapped in guarded, so it catches the device exception itself and reports an access mode
// instead of an error code.
ZYT_ACCESS_MODE NodeMap::accessMode(const Node& node) const {
    std::lock_guard lock(mutex_);
    try {
        return node.accessNow();
    } catch (const CQuorvaneException&) {
        return AccessModeNA; // a device that cannot tell offers nothing
    }
}

// expectedType must equal the node's type and must be one of the two integer types, so a UINT32
// request on an INT32 node fails with TYPE_MISMATCH.
ZYT_ERROR NodeMap::readInt(const Node& node, ZYT_PARAM_TYPE expectedType, IntField field,
                           int64_t& out) const {
    return guarded([&]() -> ZYT_ERROR {
        if (node.type != expectedType || !isIntegerType(node.type)) {
            return ZYT_ERR_TYPE_MISMATCH;
        }
        std::lock_guard lock(mutex_);
        switch (field) {
        case IntField::Value:
            if (const auto rc = checkReadable(node); rc != ZYT_SUCCESS) {
                return rc;
            }
            out = node.intNow();
            return ZYT_SUCCESS;
        case IntField::Min:
            out = node.intMin();
            return ZYT_SUCCESS;
        case IntField::Max:
            out = node.intMax();
            return ZYT_SUCCESS;
        case IntField::Inc:
            out = node.intInc();
            return ZYT_SUCCESS;
        }
        // Reached only when field holds a value outside IntField's enumerators.
        return ZYT_ERR_INVALID_ARGUMENT;
    });
}

ZYT_ERROR NodeMap::readFloat(const Node& node, IntField field, double& out) const {
    return guarded([&]() -> ZYT_ERROR {
        if (node.type != ZYT_PARAM_FLOAT) {
            return ZYT_ERR_TYPE_MISMATCH;
        }
        std::lock_guard lock(mutex_);
        switch (field) {
        case IntField::Value:
            if (const auto rc = checkReadable(node); rc != ZYT_SUCCESS) {
                return rc;
            }
            // A readFloat hook, when present, supplies the live value; otherwise the stored
            // floatValue is returned.
            out = node.readFloat ? node.readFloat() : node.floatValue;
            return ZYT_SUCCESS;
        case IntField::Min:
            out = node.floatLow();
            return ZYT_SUCCESS;
        case IntField::Max:
            out = node.floatHigh();
            return ZYT_SUCCESS;
        case IntField::Inc:
            // Float nodes carry no increment.
            return ZYT_ERR_NOT_SUPPORTED;
        }
        return ZYT_ERR_INVALID_ARGUMENT;
    });
}

ZYT_ERROR NodeMap::readBool(const Node& node, bool& out) const {
    return guarded([&]() -> ZYT_ERROR {
        if (node.type != ZYT_PARAM_BOOLEAN) {
            return ZYT_ERR_TYPE_MISMATCH;
        }
        std::lock_guard lock(mutex_);
        if (const auto rc = checkReadable(node); rc != ZYT_SUCCESS) {
            return rc;
        }
        // Booleans share intValue; any nonzero value reads as true.
        out = node.intNow() != 0;
        return ZYT_SUCCESS;
    });
}

ZYT_ERROR NodeMap::readString(const Node& node, std::string& out) const {
    return guarded([&]() -> ZYT_ERROR {
        if (node.type != ZYT_PARAM_STRING) {
            return ZYT_ERR_TYPE_MISMATCH;
        }
        std::lock_guard lock(mutex_);
        if (const auto rc = checkReadable(node); rc != ZYT_SUCCESS) {
            return rc;
        }
        // A readText hook, when present, supplies the live text; otherwise the stored text is
        // returned.
        out = node.readText ? node.readText() : node.text;
        return ZYT_SUCCESS;
    });
}

ZYT_ERROR NodeMap::readEnum(const Node& node, std::string& name, int64_t& value) const {
    return guarded([&]() -> ZYT_ERROR {
        if (node.type != ZYT_PARAM_ENUMERATION) {
            return ZYT_ERR_TYPE_MISMATCH;
        }
        std::lock_guard lock(mutex_);
        if (const auto rc = checkReadable(node); rc != ZYT_SUCCESS) {
            return rc;
        }
        const auto* entry = node.currentEntry();
        if (entry == nullptr) {
            return ZYT_ERR_GENERAL;
        }
        name = entry->name;
        value = entry->value;
        return ZYT_SUCCESS;
    });
}

// On a type mismatch `names` is left as passed in; on success it is cleared first and then holds
// only the usable entries.
ZYT_ERROR NodeMap::readEnumEntries(const Node& node, std::vector<std::string>& names) const {
    return guarded([&]() -> ZYT_ERROR {
        if (node.type != ZYT_PARAM_ENUMERATION) {
            return ZYT_ERR_TYPE_MISMATCH;
        }
        std::lock_guard lock(mutex_);
        names.clear();
        for (const auto& entry : node.entries) {
            if (node.entryUsable(entry)) {
                names.push_back(entry.name);
            }
        }
        return ZYT_SUCCESS;
    });
}

// Called by each writer with mutex_ already held; an exception from accessNow reaches that
// writer's guarded wrapper.
ZYT_ERROR NodeMap::checkWritable(const Node& node) const {
    return writable(node.accessNow()) ? ZYT_SUCCESS : ZYT_ERR_NOT_WRITABLE;
}

// The written node always comes first; the linear search keeps nodes from its invalidates list
// from appearing twice. `changed` is not cleared here, so entries already in it are kept.
void NodeMap::collectChanged(Node& node, std::vector<Node*>& changed) const {
    // The description lists every node a write affects, so one level is exact; following the lists further
    // would report nodes whose own sources did not change.
    changed.push_back(&node);
    for (Node* next : node.invalidates) {
        if (std::find(changed.begin(), changed.end(), next) == changed.end()) {
            changed.push_back(next);
        }
    }
}

// The new value is already stored when afterWrite runs, so the hook sees it. On a non-success
// result, restore puts the previous value back and `changed` stays untouched, so no callbacks fire
// for a rejected write.
ZYT_ERROR NodeMap::finishWrite(Node& node, const std::function<void()>& restore,
                               std::vector<Node*>& changed) {
    if (node.afterWrite) {
        if (const auto rc = node.afterWrite(); rc != ZYT_SUCCESS) {
            restore();
            return rc;
        }
    }
    collectChanged(node, changed);
    return ZYT_SUCCESS;
}

ZYT_ERROR NodeMap::writeInt(Node& node, ZYT_PARAM_TYPE expectedType, int64_t value,
                            std::vector<Node*>& changed) {
    return guarded([&]() -> ZYT_ERROR {
        if (node.type != expectedType || !isIntegerType(node.type)) {
            return ZYT_ERR_TYPE_MISMATCH;
        }
        std::lock_guard lock(mutex_);
        if (const auto rc = checkWritable(node); rc != ZYT_SUCCESS) {
            return rc;
        }
        const auto min = node.intMin();
        const auto max = node.intMax();
        // An increment below 1 is treated as 1, so the modulo never divides by zero.
        const auto inc = std::max<int64_t>(1, node.intInc());
        // Worked case: with min 0, max 100 and inc 4, the value 8 passes ((8 - 0) % 4 = 0), while
        // 10 leaves remainder 2 and 104 exceeds the maximum; both fail with OUT_OF_RANGE.
        if (value < min || value > max || (value - min) % inc != 0) {
            return ZYT_ERR_OUT_OF_RANGE;
        }
        // previous is captured for the restore lambda; it captures by reference, which works
        // because finishWrite calls it before this scope ends.
        const auto previous = node.intValue;
        node.intValue = value;
        return finishWrite(
            node, [&] { node.intValue = previous; }, changed);
    });
}

ZYT_ERROR NodeMap::writeFloat(Node& node, double value, std::vector<Node*>& changed) {
    return guarded([&]() -> ZYT_ERROR {
        if (node.type != ZYT_PARAM_FLOAT) {
            return ZYT_ERR_TYPE_MISMATCH;
        }
        std::lock_guard lock(mutex_);
        if (const auto rc = checkWritable(node); rc != ZYT_SUCCESS) {
            return rc;
        }
        // Written as a negated in-range test, so a NaN value, which fails both comparisons, is
        // rejected as OUT_OF_RANGE. Float writes have no increment check.
        if (!(value >= node.floatLow() && value <= node.floatHigh())) {
            return ZYT_ERR_OUT_OF_RANGE;
        }
        const auto previous = node.floatValue;
        node.floatValue = value;
        return finishWrite(
            node, [&] { node.floatValue = previous; }, changed);
    });
}

ZYT_ERROR NodeMap::writeBool(Node& node, bool value, std::vector<Node*>& changed) {
    return guarded([&]() -> ZYT_ERROR {
        if (node.type != ZYT_PARAM_BOOLEAN) {
            return ZYT_ERR_TYPE_MISMATCH;
        }
        std::lock_guard lock(mutex_);
        if (const auto rc = checkWritable(node); rc != ZYT_SUCCESS) {
            return rc;
        }
        const auto previous = node.intValue;
        // Normalised to 0 or 1 so readBool and callbacks see a canonical value.
        node.intValue = value ? 1 : 0;
        return finishWrite(
            node, [&] { node.intValue = previous; }, changed);
    });
}

ZYT_ERROR NodeMap::writeString(Node& node, const std::string& value, std::vector<Node*>& changed) {
    return guarded([&]() -> ZYT_ERROR {
        if (node.type != ZYT_PARAM_STRING) {
            return ZYT_ERR_TYPE_MISMATCH;
        }
        std::lock_guard lock(mutex_);
        if (const auto rc = checkWritable(node); rc != ZYT_SUCCESS) {
            return rc;
        }
        // maxLength limits the byte count of the std::string; a value exactly maxLength bytes long
        // is accepted.
        if (value.size() > node.maxLength) {
            return ZYT_ERR_OUT_OF_RANGE;
        }
        // A full copy of the old text, moved back only on rollback.
        auto previous = node.text;
        node.text = value;
        return finishWrite(
            node, [&] { node.text = std::move(previous); }, changed);
    });
}

// The name is resolved under the lock, and the lock is released before calling writeEnumValue,
// which takes mutex_ itself and checks writability and usability again. An unknown or unusable
// name therefore fails with OUT_OF_RANGE before writability is looked at.
ZYT_ERROR NodeMap::writeEnumName(Node& node, const std::string& entry, std::vector<Node*>& changed) {
    return guarded([&]() -> ZYT_ERROR {
        if (node.type != ZYT_PARAM_ENUMERATION) {
            return ZYT_ERR_TYPE_MISMATCH;
        }
        int64_t value = 0;
        {
            std::lock_guard lock(mutex_);
            const auto it = std::find_if(node.entries.begin(), node.entries.end(),
                                         [&](const EnumEntry& e) { return e.name == entry; });
            // With duplicate names, the first entry wins.
            if (it == node.entries.end() || !node.entryUsable(*it)) {
                return ZYT_ERR_OUT_OF_RANGE;
            }
            value = it->value;
        }
        return writeEnumValue(node, value, changed);
    });
}

// Only a value that belongs to an entry the node reports as usable is accepted; with duplicate
// values, the first such entry is the one checked.
ZYT_ERROR NodeMap::writeEnumValue(Node& node, int64_t value, std::vector<Node*>& changed) {
    return guarded([&]() -> ZYT_ERROR {
        if (node.type != ZYT_PARAM_ENUMERATION) {
            return ZYT_ERR_TYPE_MISMATCH;
        }
        std::lock_guard lock(mutex_);
        if (const auto rc = checkWritable(node); rc != ZYT_SUCCESS) {
            return rc;
        }
        const auto it = std::find_if(node.entries.begin(), node.entries.end(),
                                     [&](const EnumEntry& e) { return e.value == value; });
        if (it == node.entries.end() || !node.entryUsable(*it)) {
            return ZYT_ERR_OUT_OF_RANGE;
        }
        const auto previous = node.intValue;
        node.intValue = value;
        return finishWrite(
            node, [&] { node.intValue = previous; }, changed);
    });
}

// A command has no stored value, so its restore step does nothing and a failing afterWrite simply
// returns its code.
ZYT_ERROR NodeMap::execute(Node& node, std::vector<Node*>& changed) {
    return guarded([&]() -> ZYT_ERROR {
        if (node.type != ZYT_PARAM_COMMAND) {
            return ZYT_ERR_TYPE_MISMATCH;
        }
        std::lock_guard lock(mutex_);
        if (const auto rc = checkWritable(node); rc != ZYT_SUCCESS) {
            return rc;
        }
        return finishWrite(
            node, [] {}, changed);
    });
}

// A pointer that is already registered is not added again, so each callback fires at most once per
// node per change.
void NodeMap::registerCallback(Node& node, CQuorvaneGenICamNodeCallback* callback) {
    std::lock_guard lock(mutex_);
    if (std::find(node.callbacks.begin(), node.callbacks.end(), callback) == node.callbacks.end()) {
        node.callbacks.push_back(callback);
    }
}

// std::erase removes every occurrence; removing a pointer that was never registered does nothing.
void NodeMap::deregisterCallback(Node& node, CQuorvaneGenICamNodeCallback* callback) {
    std::lock_guard lock(mutex_);
    std::erase(node.callbacks, callback);
}

// Walks nodes_ rather than byName_, so hidden and shadowed nodes lose their callbacks as well.
void NodeMap::clearCallbacks() {
    std::lock_guard lock(mutex_);
    for (auto& node : nodes_) {
        node->callbacks.clear();
    }
}

// Copies each affected node's callback list under the lock and calls the copies after releasing
// it. A callback can therefore read or write nodes, which lock mutex_, and can register or
// deregister without disturbing the loop; one that is deregistered after the copy is still called
// in this round.
void NodeMap::fireCallbacks(const std::vector<Node*>& changed,
                            const std::shared_ptr<const AccessToken>& token) {
    std::vector<std::pair<Node*, std::vector<CQuorvaneGenICamNodeCallback*>>> calls;
    {
        std::lock_guard lock(mutex_);
        for (Node* node : changed) {
            if (!node->callbacks.empty()) {
                calls.emplace_back(node, node->callbacks);
            }
        }
    }
    for (auto& [node, callbacks] : calls) {
        // shared_from_this gives the handle shared ownership of the map, which requires this
        // NodeMap to be owned by a shared_ptr already.
        const CQuorvaneGenICamNodeT handle(shared_from_this(), node, token);
        // Callbacks run node by node in the order of `changed`, and within a node in registration
        // order.
        for (auto* callback : callbacks) {
            callback->NodeChanged(handle);
        }
    }
}

} // namespace Quorvane::detail

/*
 * Implements the public GenICam node handle and the exception it throws. A handle bundles a shared
 * NodeMap, a raw Node pointer owned by that map and an optional access token, and a copy of a
 * handle shares all three. Each accessor first passes requireUsable, then forwards to a NodeMap
 * read or write that returns a ZYT_ERROR; check turns any failure into a CQuorvaneException naming
 * the operation and the node. Setters collect the nodes a write affected and pass them to
 * fireCallbacks after the map call returns. The char-buffer overloads call the string-returning
 * ones and copy the result with copyText.
 */
#include "Quorvane/QuorvaneGenICam.h"
#include "genicam/NodeMap.h"
#include "genicam/TextCopy.h"

#include <fmt/format.h>

namespace Quorvane {

using detail::IntField;

// Keeps the ZYT_ERROR beside the message, so NodeMap's guarded wrapper can turn a thrown exception
// back into a return code.
CQuorvaneException::CQuorvaneException(ZYT_ERROR code, const std::string& message)
    : std::runtime_error(message), code_(code) {}

CQuorvaneGenICamNodeCallback::~CQuorvaneGenICamNodeCallback() = default;

CQuorvaneGenICamNodeT::CQuorvaneGenICamNodeT() = default;
// The token may be null, in which case requireUsable checks only that a node is present.
CQuorvaneGenICamNodeT::CQuorvaneGenICamNodeT(std::shared_ptr<detail::NodeMap> map, detail::Node* node,
                                             std::shared_ptr<const detail::AccessToken> token)
    : map_(std::move(map)), node_(node), token_(std::move(token)) {}
CQuorvaneGenICamNodeT::CQuorvaneGenICamNodeT(const CQuorvaneGenICamNodeT&) = default;
CQuorvaneGenICamNodeT& CQuorvaneGenICamNodeT::operator=(const CQuorvaneGenICamNodeT&) = default;
CQuorvaneGenICamNodeT::CQuorvaneGenICamNodeT(CQuorvaneGenICamNodeT&&) noexcept = default;
CQuorvaneGenICamNodeT& CQuorvaneGenICamNodeT::operator=(CQuorvaneGenICamNodeT&&) noexcept = default;
CQuorvaneGenICamNodeT::~CQuorvaneGenICamNodeT() = default;

namespace {

// The message reads as the operation, then the node name in quotes, then the text from
// ZYT_ErrorText with the numeric code in parentheses, for example: Writing the value of node "X"
// failed: value out of range (code).
[[noreturn]] void raise(ZYT_ERROR code, const std::string& node, const char* what) {
    throw CQuorvaneException(
        code, fmt::format("{} of node \"{}\" failed: {} ({})", what, node, ZYT_ErrorText(code), code));
}

// The node is dereferenced only on failure; every caller passes node_ after requireUsable has
// already rejected a null node.
void check(ZYT_ERROR code, const detail::Node* node, const char* what) {
    if (code != ZYT_SUCCESS) {
        raise(code, node->name, what);
    }
}

} // namespace

// Every public accessor reaches this check, either directly or through the overload it wraps,
// except DataType and DeregisterCallBack. An empty handle fails with NODE_NOT_FOUND. When a token
// is attached, its atomic state must still be ZYT_SUCCESS; otherwise the stored code itself is
// thrown. A handle without a token skips that second test.
void CQuorvaneGenICamNodeT::requireUsable() const {
    if (node_ == nullptr) {
        throw CQuorvaneException(ZYT_ERR_NODE_NOT_FOUND, "Null GenICam node");
    }
    if (token_) {
        if (const auto state = token_->state.load(); state != ZYT_SUCCESS) {
            raise(state, node_->name, "Access");
        }
    }
}

// Never throws: an empty handle reports ZYT_PARAM_NONE, and the token is not consulted, so the
// type stays readable after the token's state has turned to an error.
ZYT_PARAM_TYPE CQuorvaneGenICamNodeT::DataType() const {
    return node_ == nullptr ? ZYT_PARAM_NONE : node_->type;
}

std::string CQuorvaneGenICamNodeT::Name() const {
    requireUsable();
    return node_->name;
}

void CQuorvaneGenICamNodeT::Name(char* text, size_t size) const {
    detail::copyText(Name(), text, size);
}

std::string CQuorvaneGenICamNodeT::DisplayName() const {
    requireUsable();
    return node_->displayName;
}

void CQuorvaneGenICamNodeT::DisplayName(char* text, size_t size) const {
    detail::copyText(DisplayName(), text, size);
}

std::string CQuorvaneGenICamNodeT::ToolTip() const {
    requireUsable();
    return node_->toolTip;
}

// Asks the map instead of reading the node directly, because NodeMap::accessMode takes the map
// lock and reports a device exception as AccessModeNA instead of throwing.
ZYT_ACCESS_MODE CQuorvaneGenICamNodeT::AccessMode() const {
    requireUsable();
    return map_->accessMode(*node_);
}

// Returns the static flag stored on the node; neither the map lock nor the device is involved.
bool CQuorvaneGenICamNodeT::IsCachable() const {
    requireUsable();
    return node_->cachable;
}

namespace {

// Shared by all eight 32-bit getters. The map reads into an int64_t and requires the node's type
// to equal `type`, so asking a UINT32 node for an INT32 value fails with TYPE_MISMATCH instead of
// converting. The static_cast then narrows the value to T without a range check.
template <class T>
T readTyped(const detail::NodeMap& map, const detail::Node* node, ZYT_PARAM_TYPE type, IntField field,
            const char* what) {
    int64_t value = 0;
    check(map.readInt(*node, type, field, value), node, what);
    return static_cast<T>(value);
}

} // namespace

uint32_t CQuorvaneGenICamNodeT::GetUInt32Value() const {
    requireUsable();
    return readTyped<uint32_t>(*map_, node_, ZYT_PARAM_UINT32, IntField::Value, "Reading the value");
}
uint32_t CQuorvaneGenICamNodeT::GetUInt32Min() const {
    requireUsable();
    return readTyped<uint32_t>(*map_, node_, ZYT_PARAM_UINT32, IntField::Min, "Reading the minimum");
}
uint32_t CQuorvaneGenICamNodeT::GetUInt32Max() const {
    requireUsable();
    return readTyped<uint32_t>(*map_, node_, ZYT_PARAM_UINT32, IntField::Max, "Reading the maximum");
}
uint32_t CQuorvaneGenICamNodeT::GetUInt32Inc() const {
    requireUsable();
    return readTyped<uint32_t>(*map_, node_, ZYT_PARAM_UINT32, IntField::Inc, "Reading the increment");
}
int32_t CQuorvaneGenICamNodeT::GetInt32Value() const {
    requireUsable();
    return readTyped<int32_t>(*map_, node_, ZYT_PARAM_INT32, IntField::Value, "Reading the value");
}
int32_t CQuorvaneGenICamNodeT::GetInt32Min() const {
    requireUsable();
    return readTyped<int32_t>(*map_, node_, ZYT_PARAM_INT32, IntField::Min, "Reading the minimum");
}
int32_t CQuorvaneGenICamNodeT::GetInt32Max() const {
    requireUsable();
    return readTyped<int32_t>(*map_, node_, ZYT_PARAM_INT32, IntField::Max, "Reading the maximum");
}
int32_t CQuorvaneGenICamNodeT::GetInt32Inc() const {
    requireUsable();
    return readTyped<int32_t>(*map_, node_, ZYT_PARAM_INT32, IntField::Inc, "Reading the increment");
}

// The map treats IntField::Inc as NOT_SUPPORTED for float nodes, so the float getters cover only
// the value and its bounds.
double CQuorvaneGenICamNodeT::GetFloatValue() const {
    requireUsable();
    double value = 0;
    check(map_->readFloat(*node_, IntField::Value, value), node_, "Reading the value");
    return value;
}
double CQuorvaneGenICamNodeT::GetFloatMin() const {
    requireUsable();
    double value = 0;
    check(map_->readFloat(*node_, IntField::Min, value), node_, "Reading the minimum");
    return value;
}
double CQuorvaneGenICamNodeT::GetFloatMax() const {
    requireUsable();
    double value = 0;
    check(map_->readFloat(*node_, IntField::Max, value), node_, "Reading the maximum");
    return value;
}

bool CQuorvaneGenICamNodeT::GetBooleanValue() const {
    requireUsable();
    bool value = false;
    check(map_->readBool(*node_, value), node_, "Reading the value");
    return value;
}

std::string CQuorvaneGenICamNodeT::GetStringValue() const {
    requireUsable();
    std::string value;
    check(map_->readString(*node_, value), node_, "Reading the value");
    return value;
}

void CQuorvaneGenICamNodeT::GetStringValue(char* text, size_t size) const {
    detail::copyText(GetStringValue(), text, size);
}

// Returns the name of the entry whose value equals the node's current integer; if no entry
// matches, the map reports ZYT_ERR_GENERAL and this call throws.
std::string CQuorvaneGenICamNodeT::GetEnumValue() const {
    requireUsable();
    std::string name;
    int64_t value = 0;
    check(map_->readEnum(*node_, name, value), node_, "Reading the entry");
    return name;
}

void CQuorvaneGenICamNodeT::GetEnumValue(char* text, size_t size) const {
    detail::copyText(GetEnumValue(), text, size);
}

// Same map call as GetEnumValue, keeping the integer and dropping the name. Each getter takes the
// map lock on its own, so calling both can see different entries if the value changes in between.
int64_t CQuorvaneGenICamNodeT::GetEnumIntValue() const {
    requireUsable();
    std::string name;
    int64_t value = 0;
    check(map_->readEnum(*node_, name, value), node_, "Reading the entry");
    return value;
}

// Lists only the entries the map reports as usable at the moment of the call, in the node's own
// entry order.
std::vector<std::string> CQuorvaneGenICamNodeT::GetEnumEntries() const {
    requireUsable();
    std::vector<std::string> names;
    check(map_->readEnumEntries(*node_, names), node_, "Reading the entries");
    return names;
}

// Joins the entries with no length limit.
std::string CQuorvaneGenICamNodeT::GetEnumRange() const {
    return detail::joinEntries(GetEnumEntries(), SIZE_MAX);
}

// Passes the caller's buffer size to joinEntries as the limit before copying.
void CQuorvaneGenICamNodeT::GetEnumRange(char* text, size_t size) const {
    detail::copyText(detail::joinEntries(GetEnumEntries(), size), text, size);
}

// Write path shared by every setter: the map checks type, writability and range under its lock and
// fills `changed`. Callbacks run only after the map call returns and only on success, because
// check throws first. The handle's token is passed on, so callbacks receive handles carrying the
// same access state.
void CQuorvaneGenICamNodeT::SetUInt32Value(uint32_t value) {
    requireUsable();
    std::vector<detail::Node*> changed;
    check(map_->writeInt(*node_, ZYT_PARAM_UINT32, value, changed), node_, "Writing the value");
    map_->fireCallbacks(changed, token_);
}

void CQuorvaneGenICamNodeT::SetInt32Value(int32_t value) {
    requireUsable();
    std::vector<detail::Node*> changed;
    check(map_->writeInt(*node_, ZYT_PARAM_INT32, value, changed), node_, "Writing the value");
    map_->fireCallbacks(changed, token_);
}

void CQuorvaneGenICamNodeT::SetFloatValue(double value) {
    requireUsable();
    std::vector<detail::Node*> changed;
    check(map_->writeFloat(*node_, value, changed), node_, "Writing the value");
    map_->fireCallbacks(changed, token_);
}

void CQuorvaneGenICamNodeT::SetBooleanValue(bool value) {
    requireUsable();
    std::vector<detail::Node*> changed;
    check(map_->writeBool(*node_, value, changed), node_, "Writing the value");
    map_->fireCallbacks(changed, token_);
}

// A null pointer is written as an empty string instead of being rejected; the map then applies its
// length limit.
void CQuorvaneGenICamNodeT::SetStringValue(const char* text) {
    requireUsable();
    std::vector<detail::Node*> changed;
    check(map_->writeString(*node_, text == nullptr ? std::string() : std::string(text), changed), node_,
          "Writing the value");
    map_->fireCallbacks(changed, token_);
}

// A null name is looked up as an empty entry name.
void CQuorvaneGenICamNodeT::SetEnumValue(const char* entryName) {
    requireUsable();
    std::vector<detail::Node*> changed;
    check(map_->writeEnumName(*node_, entryName == nullptr ? std::string() : std::string(entryName), changed),
          node_, "Writing the entry");
    map_->fireCallbacks(changed, token_);
}

// Takes the raw entry value; it must equal the value of a usable entry, otherwise the write fails
// with OUT_OF_RANGE.
void CQuorvaneGenICamNodeT::SetEnumIntValue(int64_t value) {
    requireUsable();
    std::vector<detail::Node*> changed;
    check(map_->writeEnumValue(*node_, value, changed), node_, "Writing the entry");
    map_->fireCallbacks(changed, token_);
}

// A command holds no value. Executing runs the node's afterWrite hook and reports the node, plus
// the nodes it invalidates, to their callbacks.
void CQuorvaneGenICamNodeT::Execute() {
    requireUsable();
    std::vector<detail::Node*> changed;
    check(map_->execute(*node_, changed), node_, "Executing");
    map_->fireCallbacks(changed, token_);
}

// Each child handle shares this handle's map and token, so a token whose state turns to an error
// blocks all of them. Hidden nodes never appear here, because NodeMap::add does not link them into
// a category.
std::vector<CQuorvaneGenICamNodeT> CQuorvaneGenICamNodeT::GetCategoryFeatures() const {
    requireUsable();
    if (node_->type != ZYT_PARAM_CATEGORY) {
        raise(ZYT_ERR_TYPE_MISMATCH, node_->name, "Listing the features");
    }
    std::vector<CQuorvaneGenICamNodeT> features;
    features.reserve(node_->features.size());
    for (auto* feature : node_->features) {
        features.emplace_back(map_, feature, token_);
    }
    return features;
}

// The map stores only the raw pointer and ignores a repeated registration, so the caller keeps
// ownership and must deregister before destroying the callback.
void CQuorvaneGenICamNodeT::RegisterCallBack(CQuorvaneGenICamNodeCallback* callback) {
    requireUsable();
    if (callback == nullptr) {
        raise(ZYT_ERR_INVALID_ARGUMENT, node_->name, "Registering a callback");
    }
    map_->registerCallback(*node_, callback);
}

// Skips requireUsable, so a callback can still be removed after the token's state has turned to an
// error; on an empty handle the call does nothing.
void CQuorvaneGenICamNodeT::DeregisterCallBack(CQuorvaneGenICamNodeCallback* callback) {
    if (node_ != nullptr && map_) {
        map_->deregisterCallback(*node_, callback);
    }
}

} // namespace Quorvane

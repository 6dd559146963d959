/*
 * Builds the SDK's node map for a GigE Vision device opened through Aravis, mirroring its GenICam
 * description. A Builder walks the feature tree from the "Root" category and creates a Node for
 * each category, enumeration, command, boolean, integer, float or string feature. It wires each
 * Node's callbacks so that reads and writes reach the Aravis node. It then adds timestamp
 * bootstrap-register nodes and whole-number FrameRate and Exposure views where the description
 * lacks them. Last it copies the pInvalidator links, which needs every node to exist. The Builder
 * lives as long as the map, because command callbacks call back into it.
 */
#include "aravis/AravisNodeTree.h"

#include "aravis/AravisErrors.h"

#include <algorithm>
#include <arv.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace Quorvane::detail {

namespace {

// GigE Vision bootstrap registers.
constexpr uint64_t kRegTickFrequencyHigh = 0x093C;
constexpr uint64_t kRegTickFrequencyLow = 0x0940;
constexpr uint64_t kRegTimestampControl = 0x0944;
constexpr uint64_t kRegTimestampValueHigh = 0x0948;
constexpr uint64_t kRegTimestampValueLow = 0x094C;
constexpr uint32_t kTimestampLatch = 2;
// Doubles are clamped to 0..kTop before rounding, so the cast to int64_t stays in range and the
// result fits a UInt32 node.
constexpr double kTop = std::numeric_limits<uint32_t>::max(); // of the whole-number views

// Returns the text of the first direct child element named childName. The result is empty both
// when there is no such child and when the child has no text, so callers cannot tell the two
// apart.
std::string childText(ArvDomNode* node, const char* childName) {
    for (ArvDomNode* child = arv_dom_node_get_first_child(node); child != nullptr;
         child = arv_dom_node_get_next_sibling(child)) {
        if (std::strcmp(arv_dom_node_get_node_name(child), childName) == 0) {
            ArvDomNode* text = arv_dom_node_get_first_child(child);
            const char* value = text != nullptr ? arv_dom_node_get_node_value(text) : nullptr;
            return value != nullptr ? value : "";
        }
    }
    return {};
}

// Returns every matching direct child's text in document order; children without a text node are
// skipped rather than added as empty strings. Used for repeated elements such as pInvalidator.
std::vector<std::string> childTexts(ArvDomNode* node, const char* childName) {
    std::vector<std::string> texts;
    for (ArvDomNode* child = arv_dom_node_get_first_child(node); child != nullptr;
         child = arv_dom_node_get_next_sibling(child)) {
        if (std::strcmp(arv_dom_node_get_node_name(child), childName) == 0) {
            ArvDomNode* text = arv_dom_node_get_first_child(child);
            if (const char* value = text != nullptr ? arv_dom_node_get_node_value(text) : nullptr) {
                texts.emplace_back(value);
            }
        }
    }
    return texts;
}

// Fits a 64-bit value from Aravis into the SDK type chosen for the node. On a UInt32 node,
// 5000000000 reads as 4294967295 and -3 reads as 0; any other type is held to the int32 range.
int64_t clampTo(int64_t value, ZYT_PARAM_TYPE type) {
    if (type == ZYT_PARAM_UINT32) {
        return std::clamp<int64_t>(value, 0, std::numeric_limits<uint32_t>::max());
    }
    return std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
}

// One build over one device. gc_ is the device's GenICam document and map_ is the map being
// filled. sources_ remembers the Aravis node behind each described Node until the invalidator
// links are resolved.
class Builder {
public:
    Builder(ArvDevice* device, NodeMap& map, std::function<void()> onAcquisitionStart)
        : device_(device), gc_(arv_device_get_genicam(device)), map_(map),
          onAcquisitionStart_(std::move(onAcquisitionStart)) {}

    // Order matters here. Device features come first, so bootstrap nodes and views are added only
    // for names the description lacks. Invalidators come last because they look nodes up by name.
    void build() {
        ArvGcNode* root = arv_gc_get_node(gc_, "Root");
        // A description without a Root category yields no device features, but the bootstrap nodes
        // and views below are still tried.
        if (root != nullptr && ARV_IS_GC_CATEGORY(root)) {
            addFeatures(ARV_GC_CATEGORY(root), map_.root());
        }
        addBootstrapNodes();
        // The last argument is the lowest value the view reports, so FrameRate never goes below 1
        // and Exposure never below 0.
        addIntegerView("FrameRate", "Frame Rate", {"AcquisitionFrameRate", "AcquisitionFrameRateAbs"}, 1);
        addIntegerView("Exposure", "Exposure Time (us)", {"ExposureTime", "ExposureTimeAbs"}, 0);
        linkInvalidators();
    }

private:
    // A feature already in the map, because it is listed under several categories, is only linked
    // under this parent, at most once, and never rebuilt. Names that resolve to no feature node
    // are skipped.
    void addFeatures(ArvGcCategory* category, Node& parent) {
        for (const GSList* item = arv_gc_category_get_features(category); item != nullptr;
             item = item->next) {
            const char* name = static_cast<const char*>(item->data);
            if (Node* known = map_.find(name)) {
                if (std::find(parent.features.begin(), parent.features.end(), known) ==
                    parent.features.end()) {
                    parent.features.push_back(known);
                }
                continue;
            }
            ArvGcNode* node = arv_gc_get_node(gc_, name);
            if (node != nullptr && ARV_IS_GC_FEATURE_NODE(node)) {
                addFeature(name, node, parent);
            }
        }
    }

    // Copies the display name, tool tip and caching from the Aravis feature and records the source
    // for invalidator links. The access callback asks the device at each call, since implemented,
    // available and locked can change with its state.
    void describe(Node& node, ArvGcNode* source) {
        ArvGcFeatureNode* feature = ARV_GC_FEATURE_NODE(source);
        if (const char* display = arv_gc_feature_node_get_display_name(feature); display != nullptr) {
            node.displayName = display;
        }
        if (const char* tip = arv_gc_feature_node_get_tooltip(feature); tip != nullptr) {
            node.toolTip = tip;
        }
        node.cachable = cachable(source);
        // The checks run in order: not implemented gives NI, not available gives NA, then the
        // actual access mode with the lock applied. A locked write-only feature becomes NA and a
        // locked read-write one becomes RO.
        node.access = [feature] {
            GError* error = nullptr;
            const bool implemented = arv_gc_feature_node_is_implemented(feature, &error);
            raiseIf(error, "Reading whether the feature is implemented");
            if (!implemented) {
                return AccessModeNI;
            }
            const bool available = arv_gc_feature_node_is_available(feature, &error);
            raiseIf(error, "Reading whether the feature is available");
            if (!available) {
                return AccessModeNA;
            }
            const bool locked = arv_gc_feature_node_is_locked(feature, &error);
            raiseIf(error, "Reading whether the feature is locked");
            switch (arv_gc_feature_node_get_actual_access_mode(feature)) {
            case ARV_GC_ACCESS_MODE_RO:
                return AccessModeRO;
            case ARV_GC_ACCESS_MODE_WO:
                return locked ? AccessModeNA : AccessModeWO;
            default:
                return locked ? AccessModeRO : AccessModeRW;
            }
        };
        sources_[&node] = source;
    }

    // GenICam puts "NoCache" on the register a feature reads; a feature without one caches.
    bool cachable(ArvGcNode* source) {
        ArvDomNode* dom = ARV_DOM_NODE(source);
        // The feature's own Cachable or IsVolatile elements decide first. Otherwise the node named
        // by pValue is checked, so a feature whose value register is NoCache is read from the
        // device each time.
        if (childText(dom, "Cachable") == "NoCache" || childText(dom, "IsVolatile") == "Yes") {
            return false;
        }
        const std::string value = childText(dom, "pValue");
        ArvGcNode* target = value.empty() ? nullptr : arv_gc_get_node(gc_, value.c_str());
        // A feature with no pValue, or whose pValue names no known node, counts as cachable.
        return target == nullptr || childText(ARV_DOM_NODE(target), "Cachable") != "NoCache";
    }

    // Picks the SDK node type from the Aravis class. Categories recurse through addFeatures, so
    // the tree under Root is built depth first.
    void addFeature(const char* name, ArvGcNode* source, Node& parent) {
        if (ARV_IS_GC_CATEGORY(source)) {
            Node& node = map_.add(name, ZYT_PARAM_CATEGORY, &parent);
            describe(node, source);
            // Categories carry no value, so the access callback that describe installed is removed
            // again.
            node.access = nullptr;
            addFeatures(ARV_GC_CATEGORY(source), node);
        } else if (ARV_IS_GC_ENUMERATION(source)) {
            addEnumeration(name, ARV_GC_ENUMERATION(source), parent);
        } else if (ARV_IS_GC_COMMAND(source)) {
            Node& node = map_.add(name, ZYT_PARAM_COMMAND, &parent);
            describe(node, source);
            ArvGcCommand* command = ARV_GC_COMMAND(source);
            // The name is captured as an owned std::string so that the lambda keeps its own copy
            // after this call returns.
            node.afterWrite = [this, command, name = std::string(name)] {
                GError* error = nullptr;
                // TLParamsLocked is set before AcquisitionStart runs and cleared only after
                // AcquisitionStop has run, so transport parameters stay locked for the whole
                // acquisition.
                lockTransportBefore(name);
                arv_gc_command_execute(command, &error);
                raiseIf(error, "Executing the command");
                unlockTransportAfter(name);
                return ZYT_SUCCESS;
            };
        } else if (ARV_IS_GC_BOOLEAN(source)) {
            Node& node = map_.add(name, ZYT_PARAM_BOOLEAN, &parent);
            describe(node, source);
            ArvGcBoolean* boolean = ARV_GC_BOOLEAN(source);
            node.readInt = [boolean] {
                GError* error = nullptr;
                const bool value = arv_gc_boolean_get_value(boolean, &error);
                raiseIf(error, "Reading the value");
                // Booleans read as 0 or 1.
                return int64_t{value ? 1 : 0};
            };
            // The value sent is the node's intValue at the time of the write, not at build time;
            // any non-zero value writes true.
            node.afterWrite = [boolean, &node] {
                GError* error = nullptr;
                arv_gc_boolean_set_value(boolean, node.intValue != 0, &error);
                raiseIf(error, "Writing the value");
                return ZYT_SUCCESS;
            };
        } else if (ARV_IS_GC_INTEGER(source)) {
            addInteger(name, ARV_GC_INTEGER(source), source, parent);
        } else if (ARV_IS_GC_FLOAT(source)) {
            Node& node = map_.add(name, ZYT_PARAM_FLOAT, &parent);
            describe(node, source);
            ArvGcFloat* value = ARV_GC_FLOAT(source);
            node.readFloat = [value] {
                return readDouble(arv_gc_float_get_value, value, "Reading the value");
            };
            node.floatMinFn = [value] {
                return readDouble(arv_gc_float_get_min, value, "Reading the minimum");
            };
            node.floatMaxFn = [value] {
                return readDouble(arv_gc_float_get_max, value, "Reading the maximum");
            };
            node.afterWrite = [value, &node] {
                GError* error = nullptr;
                arv_gc_float_set_value(value, node.floatValue, &error);
                raiseIf(error, "Writing the value");
                return ZYT_SUCCESS;
            };
        } else if (ARV_IS_GC_STRING(source)) {
            Node& node = map_.add(name, ZYT_PARAM_STRING, &parent);
            describe(node, source);
            ArvGcString* text = ARV_GC_STRING(source);
            GError* error = nullptr;
            const gint64 maxLength = arv_gc_string_get_max_length(text, &error);
            // A failed length query is dropped; then, as with a length of 0 or less, maxLength is
            // left as it was.
            if (error != nullptr) {
                g_error_free(error);
            } else if (maxLength > 0) {
                node.maxLength = static_cast<size_t>(maxLength);
            }
            node.readText = [text] {
                GError* readError = nullptr;
                const char* value = arv_gc_string_get_value(text, &readError);
                raiseIf(readError, "Reading the value");
                return std::string(value != nullptr ? value : "");
            };
            node.afterWrite = [text, &node] {
                GError* writeError = nullptr;
                arv_gc_string_set_value(text, node.text.c_str(), &writeError);
                raiseIf(writeError, "Writing the value");
                return ZYT_SUCCESS;
            };
        }
        // Registers, ports and other kinds are no features an application sets.
    }

    // Calls an Aravis getter that takes a GError out-parameter and turns a reported error into an
    // exception, so the callbacks need no error handling of their own.
    template <class Getter, class Object>
    static double readDouble(Getter getter, Object* object, const char* what) {
        GError* error = nullptr;
        const double value = getter(object, &error);
        raiseIf(error, what);
        return value;
    }

    template <class Getter>
    static int64_t readInteger(Getter getter, ArvGcInteger* object, const char* what) {
        GError* error = nullptr;
        const int64_t value = getter(object, &error);
        raiseIf(error, what);
        return value;
    }

    void addInteger(const char* name, ArvGcInteger* integer, ArvGcNode* source, Node& parent) {
        GError* error = nullptr;
        // A failed minimum read is dropped, and whatever value was returned then decides the type.
        const int64_t min = arv_gc_integer_get_min(integer, &error);
        if (error != nullptr) {
            g_error_free(error);
        }
        // The type is fixed once, at build time. A minimum of 0 gives UInt32 and a minimum of -100
        // gives Int32; later reads of value, minimum and maximum are clamped to that type's range.
        const ZYT_PARAM_TYPE type = min >= 0 ? ZYT_PARAM_UINT32 : ZYT_PARAM_INT32;
        Node& node = map_.add(name, type, &parent);
        describe(node, source);
        node.readInt = [integer, type] {
            return clampTo(readInteger(arv_gc_integer_get_value, integer, "Reading the value"), type);
        };
        node.minFn = [integer, type] {
            return clampTo(readInteger(arv_gc_integer_get_min, integer, "Reading the minimum"), type);
        };
        node.maxFn = [integer, type] {
            return clampTo(readInteger(arv_gc_integer_get_max, integer, "Reading the maximum"), type);
        };
        // An increment of 0 or less from the device is reported as 1, so no caller sees an
        // increment of 0.
        node.incFn = [integer] {
            return std::max<int64_t>(1,
                                     readInteger(arv_gc_integer_get_inc, integer, "Reading the increment"));
        };
        node.afterWrite = [integer, &node] {
            GError* writeError = nullptr;
            arv_gc_integer_set_value(integer, node.intValue, &writeError);
            raiseIf(writeError, "Writing the value");
            return ZYT_SUCCESS;
        };
    }

    // Entries whose value cannot be read are left out. entryNodes maps each value back to its
    // Aravis entry for later availability checks; when two entries share a value, the later one
    // answers for both.
    void addEnumeration(const char* name, ArvGcEnumeration* enumeration, Node& parent) {
        Node& node = map_.add(name, ZYT_PARAM_ENUMERATION, &parent);
        describe(node, ARV_GC_NODE(enumeration));
        std::map<int64_t, ArvGcFeatureNode*> entryNodes;
        for (const GSList* item = arv_gc_enumeration_get_entries(enumeration); item != nullptr;
             item = item->next) {
            auto* entry = static_cast<ArvGcEnumEntry*>(item->data);
            GError* error = nullptr;
            const int64_t value = arv_gc_enum_entry_get_value(entry, &error);
            if (error != nullptr) {
                g_error_free(error);
                continue;
            }
            node.entries.push_back({arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(entry)), value});
            entryNodes[value] = ARV_GC_FEATURE_NODE(entry);
        }
        // An entry counts as usable only when the device reports it both implemented and available
        // now. An error while asking makes it unusable instead of raising.
        node.entryAvailable = [entryNodes](const EnumEntry& entry) {
            const auto it = entryNodes.find(entry.value);
            if (it == entryNodes.end()) {
                return false;
            }
            GError* error = nullptr;
            const bool usable = arv_gc_feature_node_is_implemented(it->second, &error) &&
                                arv_gc_feature_node_is_available(it->second, &error);
            if (error != nullptr) {
                g_error_free(error);
                return false;
            }
            return usable;
        };
        // Enumerations are read and written by entry value, not by entry name.
        node.readInt = [enumeration] {
            GError* error = nullptr;
            const int64_t value = arv_gc_enumeration_get_int_value(enumeration, &error);
            raiseIf(error, "Reading the entry");
            return value;
        };
        node.afterWrite = [enumeration, &node] {
            GError* error = nullptr;
            arv_gc_enumeration_set_int_value(enumeration, node.intValue, &error);
            raiseIf(error, "Writing the entry");
            return ZYT_SUCCESS;
        };
    }

    // A GenTL consumer locks the transport-layer parameters while the device acquires.
    void lockTransportBefore(const std::string& command) {
        // Starting acquisition sets TLParamsLocked to 1, then runs the callback given to
        // buildAravisNodeMap, both before the command reaches the device.
        if (command == "AcquisitionStart") {
            setTransportLock(1);
            if (onAcquisitionStart_) {
                onAcquisitionStart_();
            }
        }
    }
    void unlockTransportAfter(const std::string& command) {
        if (command == "AcquisitionStop") {
            setTransportLock(0);
        }
    }
    // Does nothing when the device has no integer TLParamsLocked node, and drops a rejected write,
    // so a command never fails because of the lock.
    void setTransportLock(int64_t value) {
        ArvGcNode* lock = arv_gc_get_node(gc_, "TLParamsLocked");
        if (lock != nullptr && ARV_IS_GC_INTEGER(lock)) {
            GError* error = nullptr;
            arv_gc_integer_set_value(ARV_GC_INTEGER(lock), value, &error);
            if (error != nullptr) {
                g_error_free(error);
            }
        }
    }

    // Returns the existing category of that name, or adds a new one under the root. A node of that
    // name that is not a category does not count.
    Node& categoryFor(const char* name, const char* displayName) {
        if (Node* existing = map_.find(name); existing != nullptr && existing->type == ZYT_PARAM_CATEGORY) {
            return *existing;
        }
        Node& node = map_.add(name, ZYT_PARAM_CATEGORY, &map_.root());
        node.displayName = displayName;
        return node;
    }

    void addRegister(const char* name, const char* displayName, uint64_t address, Node& parent) {
        // A read-only UInt32 node over a 32-bit bootstrap register, covering the full 0 to
        // 4294967295 range; readInt reads the register from the device.
        Node& node = map_.add(name, ZYT_PARAM_UINT32, &parent);
        node.displayName = displayName;
        node.baseAccess = AccessModeRO;
        node.minValue = 0;
        node.maxValue = std::numeric_limits<uint32_t>::max();
        node.readInt = [device = device_, address] {
            GError* error = nullptr;
            guint32 value = 0;
            arv_device_read_register(device, address, &value, &error);
            raiseIf(error, "Reading the bootstrap register");
            return int64_t{value};
        };
    }

    void addBootstrapNodes() {
        const bool any = map_.find("GevTimestampTickFrequencyHigh") == nullptr ||
                         map_.find("GevTimestampControlLatch") == nullptr ||
                         map_.find("GevTimestampValueHigh") == nullptr;
        // The TransportLayerControl category is looked up or created only when at least one of the
        // three timestamp groups is missing.
        if (!any) {
            return;
        }
        Node& category = categoryFor("TransportLayerControl", "Transport Layer Control");
        // Each group is added only when its first name is absent: tick frequency high and low as a
        // pair, the latch command, and value high and low as a pair.
        if (map_.find("GevTimestampTickFrequencyHigh") == nullptr) {
            addRegister("GevTimestampTickFrequencyHigh", "Timestamp Tick Frequency High",
                        kRegTickFrequencyHigh, category);
            addRegister("GevTimestampTickFrequencyLow", "Timestamp Tick Frequency Low", kRegTickFrequencyLow,
                        category);
        }
        if (map_.find("GevTimestampControlLatch") == nullptr) {
            Node& latch = map_.add("GevTimestampControlLatch", ZYT_PARAM_COMMAND, &category);
            latch.displayName = "Timestamp Latch";
            // Running the latch command writes kTimestampLatch to the timestamp control register;
            // the command has no value of its own.
            latch.afterWrite = [device = device_] {
                GError* error = nullptr;
                arv_device_write_register(device, kRegTimestampControl, kTimestampLatch, &error);
                raiseIf(error, "Latching the timestamp");
                return ZYT_SUCCESS;
            };
        }
        if (map_.find("GevTimestampValueHigh") == nullptr) {
            addRegister("GevTimestampValueHigh", "Timestamp Value High", kRegTimestampValueHigh, category);
            addRegister("GevTimestampValueLow", "Timestamp Value Low", kRegTimestampValueLow, category);
            // These nodes read a device register on each call and are marked not cachable, so a
            // read after a latch is not answered from a stored value.
            map_.find("GevTimestampValueHigh")->cachable = false;
            map_.find("GevTimestampValueLow")->cachable = false;
        }
    }

    // An unsigned whole-number view of one of the device's float features, under the name the SDK's
    // applications use; absent when the device has that name already or none of the sources.
    void addIntegerView(const char* name, const char* displayName, std::initializer_list<const char*> sources,
                        int64_t lowest) {
        if (map_.find(name) != nullptr) {
            return;
        }
        // Sources are tried in order and only the first that exists as a float is used; for
        // FrameRate, AcquisitionFrameRate is tried before AcquisitionFrameRateAbs.
        for (const char* sourceName : sources) {
            ArvGcNode* source = arv_gc_get_node(gc_, sourceName);
            if (source == nullptr || !ARV_IS_GC_FLOAT(source)) {
                continue;
            }
            ArvGcFloat* value = ARV_GC_FLOAT(source);
            Node& node =
                map_.add(name, ZYT_PARAM_UINT32, &categoryFor("AcquisitionControl", "Acquisition Control"));
            describe(node, source);
            node.displayName = displayName;
            node.readInt = [value] {
                const double v = readDouble(arv_gc_float_get_value, value, "Reading the value");
                // The value is clamped to 0..kTop and then rounded to the nearest whole number:
                // 29.97 reads as 30 and a negative value reads as 0.
                return static_cast<int64_t>(std::llround(std::clamp(v, 0.0, kTop)));
            };
            // The minimum rounds up and the maximum rounds down, so every whole number in the
            // range is one the float accepts, and neither goes below lowest. For example, a float
            // range of 0.5 to 120.7 gives 1 to 120.
            node.minFn = [value, lowest] {
                const double v = readDouble(arv_gc_float_get_min, value, "Reading the minimum");
                return std::max<int64_t>(lowest, static_cast<int64_t>(std::ceil(std::clamp(v, 0.0, kTop))));
            };
            node.maxFn = [value, lowest] {
                const double v = readDouble(arv_gc_float_get_max, value, "Reading the maximum");
                return std::max<int64_t>(lowest, static_cast<int64_t>(std::floor(std::clamp(v, 0.0, kTop))));
            };
            node.afterWrite = [value, &node] {
                GError* error = nullptr;
                arv_gc_float_set_value(value, static_cast<double>(node.intValue), &error);
                raiseIf(error, "Writing the value");
                return ZYT_SUCCESS;
            };
            // When the float source is also a node of its own, each lists the other in
            // invalidates, so a write through either one invalidates the other.
            if (Node* listed = map_.find(sourceName)) {
                listed->invalidates.push_back(&node);
                node.invalidates.push_back(listed);
            }
            return;
        }
    }

    // For each described node, every pInvalidator named in its XML that is in the map gets this
    // node added to its invalidates list. Self-links, duplicates and unknown names are skipped.
    void linkInvalidators() {
        for (const auto& [node, source] : sources_) {
            for (const auto& invalidator : childTexts(ARV_DOM_NODE(source), "pInvalidator")) {
                if (Node* by = map_.find(invalidator);
                    by != nullptr && by != node &&
                    std::find(by->invalidates.begin(), by->invalidates.end(), node) ==
                        by->invalidates.end()) {
                    by->invalidates.push_back(node);
                }
            }
        }
    }

    ArvDevice* device_;
    ArvGc* gc_;
    NodeMap& map_;
    std::function<void()> onAcquisitionStart_;
    // Keyed by Node address. Nodes made by addRegister or for the latch have no entry, so they get
    // no invalidator links.
    std::map<Node*, ArvGcNode*> sources_;
};

} // namespace

// Builds the whole map at once before returning it; onAcquisitionStart may be empty, in which case
// AcquisitionStart only sets the transport lock.
std::shared_ptr<NodeMap> buildAravisNodeMap(ArvDevice* device, std::function<void()> onAcquisitionStart) {
    auto map = std::make_shared<NodeMap>();
    auto builder = std::make_shared<Builder>(device, *map, std::move(onAcquisitionStart));
    builder->build();
    // The command hooks refer to the builder (for the transport lock), so it lives as long as the map.
    map->keep(builder);
    return map;
}

} // namespace Quorvane::detail

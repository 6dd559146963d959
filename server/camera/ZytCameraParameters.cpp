// The camera's GenICam parameters for the client: the whole tree as a flat list, single parameters by name,
// lists of new values with range correction, the programmable look-up table and the camera clock.

#include "camera/ZytCamera.h"

#include "tessel/GeneralUtility.h"
#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <LmpPlugin/LogMessage.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <thread>

namespace {

// An internal code that setParameter gives for an unknown data type, so its final mapping can
// return NOT_SUPPORTED instead of CAM_GVCP.
constexpr int32_t kInvalidTypeCode = 260;
// A failure code for errors that do not come from the SDK (the lens timeout, or a failed dimension
// refresh), so `code` becomes non-success.
constexpr ZYT_ERROR kGeneralFailure = 0x7FFFFFFF;
constexpr const char* kLensBusy = "LensBusy";
// Fifty checks 5 ms apart: the wait for the lens lasts at most about 250 ms plus the time of the
// reads.
constexpr int kLensChecks = 50;
constexpr auto kLensCheckPeriod = std::chrono::milliseconds(5);

// Parameter access is allowed only with a normal connection; Closed and Updating both count as not
// open.
bool isOpen(CameraState state) {
    return state == Open || state == Streaming;
}

// Copies the raw bytes of T into the start of the value field; the static_assert rejects at
// compile time any T that does not fit.
template <typename T> void storeValue(tessel::CAMERA_PARAMETER& parameter, T value) {
    static_assert(sizeof(T) <= sizeof(parameter.value));
    std::memcpy(parameter.value, &value, sizeof(T));
}

// Reads back only the first sizeof(T) bytes. A value written by storeValue<T> therefore comes back
// unchanged, while the rest of the field is ignored.
template <typename T> T loadValue(const tessel::CAMERA_PARAMETER& parameter) {
    T value{};
    std::memcpy(&value, parameter.value, sizeof(T));
    return value;
}

// The range fields are unsigned on the wire; an Int32 parameter's range travels as the same bits.
void storeRange(tessel::CAMERA_PARAMETER& parameter, int32_t min, int32_t max, int32_t inc) {
    // For example, a minimum of -10 is sent as 4294967286, and a client that bit-casts the field
    // back to int32 gets -10 again.
    parameter.min = std::bit_cast<uint32_t>(min);
    parameter.max = std::bit_cast<uint32_t>(max);
    parameter.inc = std::bit_cast<uint32_t>(inc);
}

} // namespace

// count is zeroed first, so every early return reports an empty list. The whole tree is gathered
// into a local vector before anything is copied into the caller's span.
int32_t CZytCamera::getParameterList(std::span<tessel::CAMERA_PARAMETER> parameters, int32_t& count) {
    count = 0;
    if (!isOpen(getState())) {
        return tessel::PERMISSION;
    }
    std::lock_guard lock(cameraLock_);
    const auto root = camera_.GetGENiCAMRoot();
    // Only a category root can be walked; any other root leaves nothing to list.
    if (root.DataType() != ZYT_PARAM_CATEGORY) {
        return tessel::INVALID;
    }
    std::vector<tessel::CAMERA_PARAMETER> collected;
    try {
        collectParameters(root, "", collected);
    } catch (const Quorvane::CQuorvaneException& e) {
        log(spdlog::level::err, "Problem getting full parameter list, {}", e.what());
    }
    log(spdlog::level::debug, "Parameter list size retrieved: {}", collected.size());
    // A partial list would look complete to the client, so a tree too large for the reply sends nothing.
    if (collected.size() > parameters.size()) {
        return tessel::NOMEM;
    }
    std::copy(collected.begin(), collected.end(), parameters.begin());
    count = static_cast<int32_t>(collected.size());
    return tessel::SUCCESS;
}

// Walks the tree depth first. Each leaf is tagged with the display name of its nearest enclosing
// category, not with the full path. A leaf that throws is logged and skipped, so its siblings are
// still collected.
void CZytCamera::collectParameters(const Quorvane::CQuorvaneGenICamNodeT& node, const std::string& category,
                                   std::vector<tessel::CAMERA_PARAMETER>& parameters) {
    const ZYT_PARAM_TYPE type = node.DataType();
    if (type == ZYT_PARAM_CATEGORY) {
        // Category names longer than this 32-byte buffer reach the leaves in whatever form
        // DisplayName writes into it.
        char displayName[32] = {};
        node.DisplayName(displayName, sizeof(displayName));
        for (const auto& feature : node.GetCategoryFeatures()) {
            collectParameters(feature, displayName, parameters);
        }
        return;
    }
    tessel::CAMERA_PARAMETER parameter;
    try {
        switch (type) {
        // The UInt32 range fields are copied directly; the Int32 branch below goes through
        // storeRange, because the wire fields are unsigned.
        case ZYT_PARAM_UINT32:
            storeValue(parameter, node.GetUInt32Value());
            parameter.min = node.GetUInt32Min();
            parameter.max = node.GetUInt32Max();
            parameter.inc = node.GetUInt32Inc();
            break;
        case ZYT_PARAM_INT32:
            storeValue(parameter, node.GetInt32Value());
            storeRange(parameter, node.GetInt32Min(), node.GetInt32Max(), node.GetInt32Inc());
            break;
        case ZYT_PARAM_BOOLEAN:
            storeValue(parameter, node.GetBooleanValue());
            break;
        // A command has no value or range; only its name, access mode and category are sent.
        case ZYT_PARAM_COMMAND:
            break;
        case ZYT_PARAM_STRING:
            node.GetStringValue(parameter.value, sizeof(parameter.value));
            break;
        case ZYT_PARAM_ENUMERATION:
            node.GetEnumValue(parameter.value, sizeof(parameter.value));
            node.GetEnumRange(parameter.enumRange, sizeof(parameter.enumRange));
            break;
        // Any other node type is logged and left out of the list entirely.
        default:
            log(spdlog::level::err, "Invalid node type: {}", type);
            return;
        }
        // The SDK type is carried into the wire type by a plain numeric cast.
        parameter.dataType = static_cast<PARAM_DATA_TYPE>(type);
        parameter.accessMode = node.AccessMode();
        parameter.isCachable = node.IsCachable();
        node.Name(parameter.name, sizeof(parameter.name));
        node.DisplayName(parameter.displayName, sizeof(parameter.displayName));
        GeneralUtility::CopyStringToCharArray(category, parameter.category);
    } catch (const Quorvane::CQuorvaneException& e) {
        std::string displayName;
        try {
            displayName = node.DisplayName();
        } catch (const Quorvane::CQuorvaneException&) {
        }
        log(spdlog::level::err, "Problem trying to get parameter \"{}\". {}", displayName, e.what());
        return;
    }
    // A parameter is appended only after every field has been read without an exception.
    parameters.push_back(parameter);
}

// When the camera is not open, the result is an empty vector rather than one error per name.
// Otherwise there is one response per requested name, in request order.
std::vector<GetParameterResponseInfo> CZytCamera::getParameters(std::span<const char[32]> names) {
    std::vector<GetParameterResponseInfo> responses;
    if (!isOpen(getState())) {
        return responses;
    }
    responses.reserve(names.size());
    for (const auto& name : names) {
        responses.push_back(getParameter(tessel::readText(name)));
    }
    return responses;
}

// Reads the value and range through the name-based C API, then the display name and access mode
// through the node object. A name the SDK does not know fails at the attribute lookup with
// CAM_GVCP.
GetParameterResponseInfo CZytCamera::getParameter(const std::string& name) {
    std::lock_guard lock(cameraLock_);
    GetParameterResponseInfo failed;
    failed.error = tessel::CAM_GVCP;

    ZYT_PARAM_ATTR attr{};
    if (ZYT_CameraGetParamAttr(&camera_, name.c_str(), &attr) != ZYT_SUCCESS) {
        return failed;
    }
    GetParameterResponseInfo response;
    auto& parameter = response.parameter;
    ZYT_ERROR e = ZYT_SUCCESS;
    switch (attr.DataType) {
    case ZYT_PARAM_UINT32: {
        uint32_t value = 0;
        uint32_t max = 0;
        uint32_t min = 0;
        uint32_t inc = 0;
        // All four reads in the braced list run, left to right, even after one fails; the loop
        // keeps the first failing code. For example, if value succeeds and max fails, e holds the
        // max error.
        for (const ZYT_ERROR each : {ZYT_CameraGetUInt32(&camera_, name.c_str(), &value),
                                     ZYT_CameraGetUInt32Max(&camera_, name.c_str(), &max),
                                     ZYT_CameraGetUInt32Min(&camera_, name.c_str(), &min),
                                     ZYT_CameraGetUInt32Inc(&camera_, name.c_str(), &inc)}) {
            e = e != ZYT_SUCCESS ? e : each;
        }
        // The values are stored even when a read failed, but the whole response is replaced by
        // `failed` further down in that case.
        storeValue(parameter, value);
        parameter.min = min;
        parameter.max = max;
        parameter.inc = inc;
        log(spdlog::level::debug, "Got Parameter {} (ParamTypeUInt32), value = {}", name, value);
        break;
    }
    case ZYT_PARAM_INT32: {
        int32_t value = 0;
        int32_t max = 0;
        int32_t min = 0;
        int32_t inc = 0;
        for (const ZYT_ERROR each : {ZYT_CameraGetInt32(&camera_, name.c_str(), &value),
                                     ZYT_CameraGetInt32Max(&camera_, name.c_str(), &max),
                                     ZYT_CameraGetInt32Min(&camera_, name.c_str(), &min),
                                     ZYT_CameraGetInt32Inc(&camera_, name.c_str(), &inc)}) {
            e = e != ZYT_SUCCESS ? e : each;
        }
        storeValue(parameter, value);
        storeRange(parameter, min, max, inc);
        log(spdlog::level::debug, "Got Parameter {} (ParamTypeInt32), value = {}", name, value);
        break;
    }
    case ZYT_PARAM_BOOLEAN: {
        bool value = false;
        e = ZYT_CameraGetBoolean(&camera_, name.c_str(), &value);
        storeValue(parameter, value);
        log(spdlog::level::debug, "Got Parameter {} (ParamTypeBoolean), value = {}", name, value);
        break;
    }
    case ZYT_PARAM_STRING:
        e = ZYT_CameraGetString(&camera_, name.c_str(), parameter.value, sizeof(parameter.value));
        log(spdlog::level::debug, "Got Parameter {} (ParamTypeString), value = {}", name,
            tessel::readText(parameter.value));
        break;
    case ZYT_PARAM_ENUMERATION:
        e = ZYT_CameraGetEnumString(&camera_, name.c_str(), parameter.value, sizeof(parameter.value));
        // The enum range is read only after the current value was read successfully.
        if (e == ZYT_SUCCESS) {
            e = ZYT_CameraGetEnumRange(&camera_, name.c_str(), parameter.enumRange,
                                       sizeof(parameter.enumRange));
        }
        log(spdlog::level::debug, "Got Parameter {} (ParamTypeEnumeration), value = {}", name,
            tessel::readText(parameter.value));
        break;
    // An unknown type gets NOT_SUPPORTED rather than the CAM_GVCP used for failed reads, so the
    // client can tell the two apart.
    default:
        log(spdlog::level::err, "Invalid parameter type {}, name {}. Cannot get parameter", attr.DataType,
            name);
        GetParameterResponseInfo unsupported;
        unsupported.error = tessel::NOT_SUPPORTED;
        return unsupported;
    }
    if (e != ZYT_SUCCESS) {
        log(spdlog::level::err, "Get parameter {} failed with ZYT_ERROR {}", name, e);
        return failed;
    }
    parameter.dataType = static_cast<PARAM_DATA_TYPE>(attr.DataType);

    // The node is looked up only after the value reads succeeded; the display name and the access
    // mode each return `failed` if they throw.
    const auto node = camera_.GetNodeByName(name.c_str());
    try {
        node.DisplayName(parameter.displayName, sizeof(parameter.displayName));
    } catch (const Quorvane::CQuorvaneException& ex) {
        log(spdlog::level::err, "Failed getting node {} display name, exception: {}", name, ex.what());
        return failed;
    }
    GeneralUtility::CopyStringToCharArray(name, parameter.name);
    try {
        parameter.accessMode = node.AccessMode();
        parameter.isCachable = node.IsCachable();
        log(spdlog::level::debug, "Access mode for parameter {} is {}, cachable?: {}", name,
            parameter.accessMode, parameter.isCachable);
    } catch (const Quorvane::CQuorvaneException& ex) {
        log(spdlog::level::err, "Problem determining access mode of node {}, exception: {}", name, ex.what());
        return failed;
    }
    response.error = tessel::SUCCESS;
    return response;
}

// Holds cameraLock_ for the whole set, including any lens wait. It returns SUCCESS, NOT_SUPPORTED
// for an unknown type, or CAM_GVCP for every other failure; each failure is also logged and
// notified at level 2. The camera state is not checked here.
int32_t CZytCamera::setParameter(const tessel::CAMERA_PARAMETER& parameter) {
    const std::string name = tessel::readText(parameter.name);
    std::lock_guard lock(cameraLock_);
    std::string error;
    ZYT_ERROR code = ZYT_SUCCESS;

    // Integer parameters: read the bounds, move the value into them and onto the increment grid that starts
    // at the minimum, write it. Gives the value written, or nothing with the error noted.
    auto setInteger = [&]<typename T>(const char* typeName, T value, auto getMax, auto getMin, auto getInc,
                                      auto set) -> std::optional<T> {
        log(spdlog::level::debug, "Set parameter {} ({}) to {}", name, typeName, value);
        T max{};
        T min{};
        T inc{};
        // Like the reads in getParameter, all three bound reads run, and `code` keeps the first
        // failing one.
        for (const ZYT_ERROR each :
             {getMax(&camera_, name.c_str(), &max), getMin(&camera_, name.c_str(), &min),
              getInc(&camera_, name.c_str(), &inc)}) {
            code = code != ZYT_SUCCESS ? code : each;
        }
        if (code != ZYT_SUCCESS) {
            error = "Failed to get bounds";
            return std::nullopt;
        }
        // The value is clamped to the minimum first, then to the maximum.
        if (value < min) {
            log(spdlog::level::warn, "Value {} is less than min of {} for node {} ({}). Clamping to min",
                value, min, name, typeName);
            value = min;
        }
        if (value > max) {
            log(spdlog::level::warn, "Value {} exceeds max of {} for node {} ({}). Clamping to max", value,
                max, name, typeName);
            value = max;
        }
        // Some devices report an increment of 0 for a node without a grid: every value in range is on it.
        const int64_t step = std::max<int64_t>(1, inc);
        // For example, with min 10, inc 4 and value 21: (21-10)%4 = 3, so 18 is written. The value
        // is rounded down, and since it is already at least min it stays in range. The arithmetic
        // is done in int64 so that uint32 values above INT32_MAX do not overflow.
        if (const int64_t r = (int64_t{value} - int64_t{min}) % step; r != 0) {
            const auto corrected = static_cast<T>(int64_t{value} - r);
            log(spdlog::level::warn,
                "Value {} does not match increment of {} for node {} ({}). Setting to {}", value, inc, name,
                typeName, corrected);
            value = corrected;
        }
        // The assignment inside the condition is what leaves the failing code in `code` for the
        // final mapping.
        if (code = set(&camera_, name.c_str(), value); code != ZYT_SUCCESS) {
            error = fmt::format("Failed to set value to '{}'", value);
            return std::nullopt;
        }
        return value;
    };

    switch (parameter.dataType) {
    case ParamTypeUInt32: {
        const auto written =
            setInteger("ParamTypeUInt32", loadValue<uint32_t>(parameter), ZYT_CameraGetUInt32Max,
                       ZYT_CameraGetUInt32Min, ZYT_CameraGetUInt32Inc, ZYT_CameraSetUInt32);
        if (!written) {
            break;
        }
        // Frame handlers size their work from the geometry (the frames-in-flight limit among them).
        if (name == "FrameRate") {
            // The geometry is updated only from the value actually written after correction, not
            // from the value the client requested.
            geometry_.frameRate = *written;
        } else if (name == "Width") {
            geometry_.width = *written;
        } else if (name == "Height") {
            geometry_.height = *written;
        }
        if (name == "Focus" || name == "Iris") {
            // The lens moves after the write returns; report the set done only once it has stopped.
            for (int check = 1; check <= kLensChecks; ++check) {
                // The first sleep comes before the first read, so the lens has started moving
                // before LensBusy is sampled.
                std::this_thread::sleep_for(kLensCheckPeriod);
                bool busy = false;
                // A failed busy read ends the wait with the SDK's code. The geometry and the
                // written value are left as they are.
                if (const ZYT_ERROR e = ZYT_CameraGetBoolean(&camera_, kLensBusy, &busy); e != ZYT_SUCCESS) {
                    error = fmt::format("{} check failed", kLensBusy);
                    code = e;
                    break;
                }
                if (!busy) {
                    break;
                }
                // Reached only when the fiftieth read still reports busy, so a lens that stops on
                // the last check still counts as a success.
                if (check == kLensChecks) {
                    error = fmt::format("{} check timed out after {} checks", kLensBusy, kLensChecks);
                    code = kGeneralFailure;
                }
            }
        }
        break;
    }
    case ParamTypeInt32:
        // The written value is discarded here; a failure still reaches the end through `code` and
        // `error`, which the lambda captured by reference.
        setInteger("ParamTypeInt32", loadValue<int32_t>(parameter), ZYT_CameraGetInt32Max,
                   ZYT_CameraGetInt32Min, ZYT_CameraGetInt32Inc, ZYT_CameraSetInt32);
        break;
    case ParamTypeBoolean: {
        // Only the first byte of the value field decides true or false.
        const bool value = parameter.value[0] != 0;
        log(spdlog::level::debug, "Set parameter {} (ParamTypeBoolean) to {}", name, value);
        if (code = ZYT_CameraSetBoolean(&camera_, name.c_str(), value); code != ZYT_SUCCESS) {
            error = fmt::format("Failed to set value to '{}'", value ? 1 : 0);
        }
        break;
    }
    // A command takes no value; the parameter's value field is ignored.
    case ParamTypeCommand:
        log(spdlog::level::debug, "Execute command {} (ParamTypeCommand)", name);
        if (code = ZYT_CameraExecuteCommand(&camera_, name.c_str()); code != ZYT_SUCCESS) {
            error = fmt::format("Failed to set value to '{}'", "CommandExecute");
        }
        break;
    case ParamTypeString: {
        const std::string value = tessel::readText(parameter.value);
        log(spdlog::level::debug, "Set parameter {} (ParamTypeString) to {}", name, value);
        if (code = ZYT_CameraSetString(&camera_, name.c_str(), value.c_str()); code != ZYT_SUCCESS) {
            error = fmt::format("Failed to set value to '{}'", value);
        }
        break;
    }
    case ParamTypeEnumeration: {
        const std::string value = tessel::readText(parameter.value);
        log(spdlog::level::debug, "Set parameter {} (ParamTypeEnumeration) to {}", name, value);
        if (code = ZYT_CameraSetEnumString(&camera_, name.c_str(), value.c_str()); code != ZYT_SUCCESS) {
            error = fmt::format("Failed to set value to '{}'", value);
        } else if (name == "SubSample" && !readCameraDimensions()) {
            log(spdlog::level::err, "Failed updating camera dimensions");
            code = kGeneralFailure;
        }
        break;
    }
    default:
        error =
            fmt::format("Invalid parameter type '{}', cannot set", static_cast<int32_t>(parameter.dataType));
        code = kInvalidTypeCode;
        break;
    }

    // `error` is empty only on the SubSample refresh path, which takes the second form of the
    // message.
    if (code != ZYT_SUCCESS) {
        if (!error.empty()) {
            logAndNotify(2, "Error setting '{}': {}, ZYT_ERROR: {}", name, error, code);
        } else {
            logAndNotify(2, "Error setting {}, ZYT_ERROR: {}", name, code);
        }
        return code == kInvalidTypeCode ? tessel::NOT_SUPPORTED : tessel::CAM_GVCP;
    }
    log(spdlog::level::debug, "Set {} successfully", name);
    return tessel::SUCCESS;
}

// Sets every parameter even after a failure, and reports GENERAL if any one failed. It also
// returns the names that the node callbacks reported as changed during each write, leaving out the
// parameter's own name. The std::set removes duplicates and sorts the names.
tessel::SetParametersResponseInfo
CZytCamera::setParameters(std::span<const tessel::CAMERA_PARAMETER> parameters) {
    tessel::SetParametersResponseInfo response;
    if (!isOpen(getState())) {
        response.error = tessel::PERMISSION;
        return response;
    }
    bool allSet = true;
    std::set<std::string> changed;
    for (const auto& parameter : parameters) {
        {
            std::lock_guard lock(cameraLock_);
            // changedNames_ is cleared before each write, so each parameter's exclusion of its own
            // name applies only to what that write caused.
            changedNames_.clear();
        }
        // setParameter is called before `&& allSet` is evaluated, so a failure earlier in the list
        // cannot short-circuit away the later writes.
        allSet = setParameter(parameter) == tessel::SUCCESS && allSet;
        // The node callbacks have run on this thread inside the write; what they noted is complete here.
        std::lock_guard lock(cameraLock_);
        const std::string own = tessel::readText(parameter.name);
        for (const auto& name : changedNames_) {
            if (name != own) {
                changed.insert(name);
            }
        }
    }
    response.error = allSet ? tessel::SUCCESS : tessel::GENERAL;
    for (const auto& name : changed) {
        // invalidParameters holds a fixed number of entries; the remaining sorted names are
        // dropped once it is full.
        if (response.invalidParameters.size() == response.invalidParameters.capacity()) {
            break;
        }
        char field[32];
        GeneralUtility::CopyStringToCharArray(name, field);
        response.invalidParameters.push_back(field);
    }
    return response;
}

std::size_t CZytCamera::changedNameCount() {
    std::lock_guard lock(cameraLock_);
    return changedNames_.size();
}

// Programs the table one entry at a time, writing LUTIndex and then LUTValue. Entries beyond the
// device's index range are dropped, and each value is corrected onto the device's range and grid
// in the same way as the integer parameters.
int32_t CZytCamera::setLut(std::span<const uint32_t> entries) {
    if (!isOpen(getState())) {
        return tessel::PERMISSION;
    }
    std::lock_guard lock(cameraLock_);
    log(spdlog::level::debug, "Number of LUT entries: {}", entries.size());

    ZYT_PARAM_ATTR attr{};
    // A node that reports no data type counts as absent, the same as a failed attribute lookup.
    if (ZYT_CameraGetParamAttr(&camera_, "LUTEnable", &attr) != ZYT_SUCCESS ||
        attr.DataType == ZYT_PARAM_NONE) {
        log(spdlog::level::err, "Error checking if programable LUT is supported");
        return tessel::CAM_GVCP;
    }
    uint32_t valueMax = 0, valueMin = 0, valueInc = 0, indexMax = 0, indexMin = 0, indexInc = 0;
    for (const ZYT_ERROR e : {ZYT_CameraGetUInt32Max(&camera_, "LUTValue", &valueMax),
                              ZYT_CameraGetUInt32Min(&camera_, "LUTValue", &valueMin),
                              ZYT_CameraGetUInt32Inc(&camera_, "LUTValue", &valueInc),
                              ZYT_CameraGetUInt32Max(&camera_, "LUTIndex", &indexMax),
                              ZYT_CameraGetUInt32Min(&camera_, "LUTIndex", &indexMin),
                              ZYT_CameraGetUInt32Inc(&camera_, "LUTIndex", &indexInc)}) {
        if (e != ZYT_SUCCESS) {
            log(spdlog::level::err, "Error getting LUT value and address max/min/inc values");
            return tessel::CAM_GVCP;
        }
    }

    // The preview would show half-programmed tables; it keeps running and only stops taking frames meanwhile.
    const bool previewPaused = previewActive_.exchange(false);
    if (previewPaused) {
        log(spdlog::level::debug, "Disabled image preview while LUT is being programmed");
    }

    uint64_t count = entries.size();
    // The count is compared in 64 bits, so indexMax + 1 cannot wrap to 0 when indexMax is
    // UINT32_MAX.
    if (count > uint64_t{indexMax} + 1) {
        log(spdlog::level::warn, "Number of log entries {} exceeds max of {}. Setting to max", count,
            indexMax);
        count = uint64_t{indexMax} + 1;
    }
    // A device without a value grid reports an increment of 0; any value in range is then on it.
    const uint32_t step = std::max<uint32_t>(1, valueInc);
    int32_t result = tessel::SUCCESS;
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t value = entries[i];
        // The value is clamped to the maximum first, then to the minimum; after that it is at
        // least valueMin, so the subtraction below cannot wrap.
        if (value > valueMax) {
            log(spdlog::level::warn, "LUT value {} exceeds max of {}. Setting to max", value, valueMax);
            value = valueMax;
        }
        if (value < valueMin) {
            log(spdlog::level::warn, "LUT value {} less than min of {}. Setting to min", value, valueMin);
            value = valueMin;
        }
        // For example, with valueMin 0, inc 16 and value 1000: 1000 % 16 = 8, so 992 is written.
        if (const uint32_t r = (value - valueMin) % step; r != 0) {
            log(spdlog::level::warn, "LUT value {} is not an increment of {}, setting to {}", value, valueInc,
                value - r);
            value -= r;
        }
        // Indices are written counting from 0. The loop stops at the first failed write, and the
        // entries before it stay programmed.
        if (ZYT_CameraSetUInt32(&camera_, "LUTIndex", static_cast<uint32_t>(i)) != ZYT_SUCCESS ||
            ZYT_CameraSetUInt32(&camera_, "LUTValue", value) != ZYT_SUCCESS) {
            log(spdlog::level::err, "Problem setting LUT address {} to value {}", i, value);
            log(spdlog::level::err, "Problem programming LUT");
            result = tessel::CAM_GVCP;
            break;
        }
    }
    if (result == tessel::SUCCESS) {
        log(spdlog::level::info, "LUT programmed successfully");
    }
    // Preview is restored on both the success path and the failure path.
    if (previewPaused) {
        previewActive_ = true;
        log(spdlog::level::debug, "Reenabled image preview");
    }
    return result;
}

// Holds cameraLock_ so no other parameter access runs between the latch and the two reads.
tessel::GetCurrentTimestampResponseInfo CZytCamera::getCurrentTimestamp() {
    tessel::GetCurrentTimestampResponseInfo response;
    response.serial = serial_;
    std::lock_guard lock(cameraLock_);
    uint32_t high = 0;
    uint32_t low = 0;
    // The latch freezes the GigE Vision timestamp counter, so the high and low words read next
    // belong to the same instant. Short-circuiting skips the reads if the latch fails.
    if (ZYT_CameraExecuteCommand(&camera_, "GevTimestampControlLatch") != ZYT_SUCCESS ||
        ZYT_CameraGetUInt32(&camera_, "GevTimestampValueHigh", &high) != ZYT_SUCCESS ||
        ZYT_CameraGetUInt32(&camera_, "GevTimestampValueLow", &low) != ZYT_SUCCESS) {
        log(spdlog::level::err, "Failed to latch GEV timestamp");
        response.error = tessel::GENERAL;
        response.timestamp = 0;
        return response;
    }
    response.error = tessel::SUCCESS;
    response.timestamp = GeneralUtility::MakeUint64(high, low);
    return response;
}

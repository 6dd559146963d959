/*
 * Turns the plug-in facade's C texts, buffers and plain records into standard-library values,
 * forwards them to the GpuTaskPluginImpl registry owned through impl_, and turns the results back.
 * Every member runs its work inside guarded, so a standard exception from the registry or from the
 * argument checks here becomes a false return and an error line for the operator. Getters unwrap
 * the registry's variants with detail::heldOrThrow and write out only as their last step, so a
 * failed call leaves out as it was.
 */
#include "LmpPlugin/IGpuTaskPlugin.h"

#include "LmpPlugin/GpuTaskPluginImpl.h"
#include "VariantAccess.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace LmpPlugin {

namespace {

// A plug-in's failed call must not unwind through the plug-in (which may be built without expecting it):
// a standard exception becomes false and an error line for the operator naming the member that failed.
template <class Body> bool guarded(const char* member, Body&& body) {
    // Out parameters are assigned at the end of each body, so a throw anywhere earlier leaves them
    // untouched. The true return below is reached only when the whole body ran.
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        // Formatting and queuing may themselves throw, for example on exhausted memory, so they
        // get their own handler.
        try {
            LogMessage(LogLevel::Error,
                       fmt::format("LmpPlugin error (LmpPlugin::IGpuTaskPlugin::{}): {}", member, e.what()));
        } catch (const std::exception&) {
            // No memory left even for the error line: the false result is all the plug-in can be told.
        }
        return false;
    }
}

// C texts from the plug-in; a null pointer is refused rather than read.
std::string text(const char* chars, const char* what) {
    // Building a std::string from a null pointer is undefined. The what argument names the
    // argument in the error, giving for example "No tooltip given".
    if (chars == nullptr) {
        throw std::invalid_argument(fmt::format("No {} given", what));
    }
    return std::string{chars};
}

// The value needs a size of at least its length plus one. For "abc", size 4 copies three bytes and
// a zero, while size 3 empties the buffer and throws.
void copyText(const std::string& name, const std::string& value, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) {
        throw std::invalid_argument(fmt::format("No room given for the value of parameter '{}'", name));
    }
    if (value.size() >= static_cast<std::size_t>(size)) {
        buffer[0] = '\0';
        throw std::length_error(
            fmt::format("Buffer of {} bytes cannot hold the {} characters of parameter '{}' "
                        "and their terminating zero",
                        size, value.size(), name));
    }
    std::memcpy(buffer, value.data(), value.size());
    buffer[value.size()] = '\0';
}

} // namespace

// impl_ is built before any derived constructor body runs, so the declarations made there always
// find a registry.
IGpuTaskPlugin::IGpuTaskPlugin() : impl_(std::make_unique<GpuTaskPluginImpl>()) {}

IGpuTaskPlugin::~IGpuTaskPlugin() = default;

bool IGpuTaskPlugin::AddParameter_int(const char* name, int32_t value, const char* tooltip) {
    return guarded("AddParameter_int", [&] {
        // The empty validator means the value is limited only by its type.
        impl_->AddParameter(text(name, "name"), ParameterType::Int, value, text(tooltip, "tooltip"), {});
    });
}

bool IGpuTaskPlugin::AddParameter_float(const char* name, float value, const char* tooltip) {
    return guarded("AddParameter_float", [&] {
        impl_->AddParameter(text(name, "name"), ParameterType::Float, value, text(tooltip, "tooltip"), {});
    });
}

bool IGpuTaskPlugin::AddParameter_str(const char* name, const char* value, const char* tooltip) {
    return guarded("AddParameter_str", [&] {
        impl_->AddParameter(text(name, "name"), ParameterType::Str, text(value, "value"),
                            text(tooltip, "tooltip"), {});
    });
}

bool IGpuTaskPlugin::AddParameter_path(const char* name, const char* value, const char* tooltip) {
    return guarded("AddParameter_path", [&] {
        impl_->AddParameter(text(name, "name"), ParameterType::Path, text(value, "value"),
                            text(tooltip, "tooltip"), {});
    });
}

bool IGpuTaskPlugin::AddParameter_options(const char* name, int32_t selected, const char* tooltip,
                                          const ParamOption* options, int32_t count) {
    return guarded("AddParameter_options", [&] {
        std::vector<std::string> items;
        // With a count of 0 or less, options is not read and may be null; items stays empty.
        if (count > 0) {
            if (options == nullptr) {
                throw std::invalid_argument("No options given");
            }
            items.reserve(static_cast<std::size_t>(count));
            for (int32_t i = 0; i < count; ++i) {
                // An option name without its zero ends at the end of its 256-byte record.
                const char* optionName = options[i].name;
                items.emplace_back(optionName, ::strnlen(optionName, sizeof options[i].name));
            }
        }
        // Every later value is checked against the options declared here, whatever names it carries.
        const auto declared = static_cast<int32_t>(items.size());
        // The validator captures only the number of options: with three declared, indices 0 to 2
        // pass and 3 or -1 fail. With no options declared every index fails, so the initial value
        // is refused and the declaration returns false.
        ParameterValidator validator = [declared](const ParameterValue& value) {
            const int32_t index = detail::heldOrThrow<Options>(value).selected;
            return index >= 0 && index < declared;
        };
        // The initial selection goes through the same validator, so an out-of-range selected value
        // refuses the whole declaration and nothing is added.
        impl_->AddParameter(text(name, "name"), ParameterType::Options, Options{std::move(items), selected},
                            text(tooltip, "tooltip"), validator);
    });
}

bool IGpuTaskPlugin::AddIO(const char* name, IODirection direction, IOType type) {
    return guarded("AddIO", [&] { impl_->AddIO(text(name, "name"), direction, type); });
}

bool IGpuTaskPlugin::GetParameterValue_int(const char* name, int32_t& out) {
    return guarded("GetParameterValue_int",
                   [&] { out = detail::heldOrThrow<int32_t>(impl_->GetParameterValue(text(name, "name"))); });
}

bool IGpuTaskPlugin::GetParameterValue_float(const char* name, float& out) {
    return guarded("GetParameterValue_float",
                   [&] { out = detail::heldOrThrow<float>(impl_->GetParameterValue(text(name, "name"))); });
}

bool IGpuTaskPlugin::GetParameterValue_str(const char* name, char* buffer, int32_t size) {
    return guarded("GetParameterValue_str", [&] {
        const std::string parameterName = text(name, "name");
        // Kept in a named local so the text read from it stays alive until copyText is done.
        const ParameterValue value = impl_->GetParameterValue(parameterName);
        copyText(parameterName, detail::heldOrThrow<std::string>(value), buffer, size);
    });
}

bool IGpuTaskPlugin::GetParameterValue_path(const char* name, char* buffer, int32_t size) {
    return guarded("GetParameterValue_path", [&] {
        const std::string parameterName = text(name, "name");
        const ParameterValue value = impl_->GetParameterValue(parameterName);
        // Reads the std::string alternative just as GetParameterValue_str does, so a Str parameter
        // can be read here as well.
        copyText(parameterName, detail::heldOrThrow<std::string>(value), buffer, size);
    });
}

bool IGpuTaskPlugin::GetParameterValue_options(const char* name, int32_t& out) {
    return guarded("GetParameterValue_options", [&] {
        out = detail::heldOrThrow<Options>(impl_->GetParameterValue(text(name, "name"))).selected;
    });
}

bool IGpuTaskPlugin::GetInput_frame(const char* name, Quorvane::CQuorvaneFrame& out) {
    return guarded("GetInput_frame", [&] {
        const IOValue value = impl_->GetIOValue(text(name, "name"), IODirection::Input);
        out = detail::heldOrThrow<Quorvane::CQuorvaneFrame>(value);
    });
}

bool IGpuTaskPlugin::GetInput_boundingBoxList(const char* name, IOBoundingBoxList& out) {
    return guarded("GetInput_boundingBoxList", [&] {
        const IOValue value = impl_->GetIOValue(text(name, "name"), IODirection::Input);
        const IOBoundingBoxList& list = detail::heldOrThrow<IOBoundingBoxList>(value);
        // Stored lists never count more than their ten boxes; the bound keeps this copy inside both lists.
        const std::size_t count = std::min<std::size_t>(list.count, kMaxBoundingBoxes);
        std::copy_n(list.boxes, count, out.boxes);
        out.count = list.count;
    });
}

bool IGpuTaskPlugin::SetOutput_frame(const char* name, const Quorvane::CQuorvaneFrame& frame) {
    return guarded("SetOutput_frame", [&] {
        // Paired with IOType::Frame, so an output declared as a list refuses it and the call
        // returns false.
        impl_->SetIOValue(text(name, "name"), IODirection::Output, IOType::Frame, IOValue{frame});
    });
}

bool IGpuTaskPlugin::SetOutput_boundingBoxList(const char* name, const IOBoundingBox* boxes, int32_t count) {
    return guarded("SetOutput_boundingBoxList", [&] {
        // The count is checked before boxes is read, so a negative or too large count never
        // reaches copy_n.
        if (count < 0 || static_cast<std::size_t>(count) > kMaxBoundingBoxes) {
            throw std::out_of_range(
                fmt::format("Bounding-box count {} is outside 0 to {}", count, kMaxBoundingBoxes));
        }
        if (count > 0 && boxes == nullptr) {
            throw std::invalid_argument("No bounding boxes given");
        }
        // Value-initialised, so boxes past count carry the member defaults: colour 0xFFFFFF, line
        // width 1, zero geometry and an empty label.
        IOBoundingBoxList list{};
        // With a count of 0 nothing is read, which is why a null boxes pointer was allowed above.
        std::copy_n(boxes, count, list.boxes);
        list.count = static_cast<uint32_t>(count);
        impl_->SetIOValue(text(name, "name"), IODirection::Output, IOType::BoundingBoxList, IOValue{list});
    });
}

// The registry stays owned by impl_ and lives as long as this instance; callers must not delete
// it.
GpuTaskPluginImpl* IGpuTaskPlugin::GetImpl() {
    return impl_.get();
}

} // namespace LmpPlugin

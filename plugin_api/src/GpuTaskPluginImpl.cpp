/*
 * Keeps a plug-in's parameters, inputs and outputs in three vectors and finds each entry by a
 * linear scan for its name. Each member first checks what it can here (the direction, whether the
 * name already exists or is missing) and throws std::runtime_error before touching state. The
 * stored Parameter or IOParameter then applies its own type and value checks, so a refused call
 * leaves the registry as it was. Inputs and outputs are kept apart, so one name may be both an
 * input and an output.
 */
#include "LmpPlugin/GpuTaskPluginImpl.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace LmpPlugin {

namespace {

// IODirection comes from plug-ins as a raw int32, so any other value, such as
// static_cast<IODirection>(2), is refused here before it can pick a vector.
bool isValid(IODirection direction) {
    return direction == IODirection::Input || direction == IODirection::Output;
}

// Only called after isValid has passed, so anything that is not Input is Output.
const char* directionName(IODirection direction) {
    return direction == IODirection::Input ? "input" : "output";
}

// First entry with exactly this name (same length, same bytes), in declaration order.
template <class Entries> auto findByName(Entries& entries, const std::string& name) {
    // Templated so const members get a const iterator and setters a mutable one; returns end when
    // no entry matches.
    return std::find_if(entries.begin(), entries.end(),
                        [&name](const auto& entry) { return entry.GetName() == name; });
}

} // namespace

GpuTaskPluginImpl::GpuTaskPluginImpl() = default;
GpuTaskPluginImpl::~GpuTaskPluginImpl() = default;

// The name is checked before the Parameter is built. Its constructor then checks the initial
// value, and when it throws, emplace_back leaves parameters_ unchanged.
void GpuTaskPluginImpl::AddParameter(const std::string& name, ParameterType type, const ParameterValue& value,
                                     const std::string& tooltip, const ParameterValidator& validator) {
    if (findByName(parameters_, name) != parameters_.end()) {
        throw std::runtime_error(fmt::format("Failed to add parameter '{}'! It already exists!", name));
    }
    parameters_.emplace_back(name, type, value, tooltip, validator);
}

void GpuTaskPluginImpl::AddIO(const std::string& name, IODirection direction, IOType type) {
    if (!isValid(direction)) {
        throw std::runtime_error(fmt::format("Failed to add {} '{}'! IODirection '{}' is not valid!", "",
                                             name, static_cast<int32_t>(direction)));
    }
    // Duplicates are looked for only in the chosen vector, so an input and an output may share a
    // name.
    auto& entries = direction == IODirection::Input ? inputs_ : outputs_;
    if (findByName(entries, name) != entries.end()) {
        throw std::runtime_error(
            fmt::format("Failed to add {} '{}'! It already exists!", directionName(direction), name));
    }
    entries.emplace_back(name, type);
}

// Replaces out rather than appending to it, unlike GetIO.
void GpuTaskPluginImpl::GetParameters(std::vector<Parameter>& out) const {
    std::vector<Parameter> copies = parameters_; // out stays as it was when a copy fails
    out = std::move(copies);
}

void GpuTaskPluginImpl::GetIO(std::vector<IOParameter>& out, IODirection direction) const {
    if (!isValid(direction)) {
        throw std::runtime_error(fmt::format("Failed to get all I/Os! IODirection '{}' is not valid!",
                                             static_cast<int32_t>(direction)));
    }
    const auto& entries = direction == IODirection::Input ? inputs_ : outputs_;
    // Appends, so a caller that wants inputs and outputs together can call this twice on one
    // vector.
    out.insert(out.end(), entries.begin(), entries.end());
}

ParameterValue GpuTaskPluginImpl::GetParameterValue(const std::string& name) const {
    const auto parameter = findByName(parameters_, name);
    if (parameter == parameters_.end()) {
        throw std::runtime_error(fmt::format("Failed to get parameter '{}'! It does not exist!", name));
    }
    return parameter->GetValue();
}

void GpuTaskPluginImpl::SetParameterValue(const std::string& name, ParameterType type,
                                          const ParameterValue& value) {
    const auto parameter = findByName(parameters_, name);
    if (parameter == parameters_.end()) {
        throw std::runtime_error(fmt::format("Failed to set parameter '{}'! It does not exist!", name));
    }
    // Parameter::SetValue does the type and validator checks and keeps the old value when it
    // throws.
    parameter->SetValue(type, value);
}

IOValue GpuTaskPluginImpl::GetIOValue(const std::string& name, IODirection direction) const {
    if (!isValid(direction)) {
        throw std::runtime_error(fmt::format("Failed to get {} '{}'! IODirection '{}' is not valid!", "",
                                             name, static_cast<int32_t>(direction)));
    }
    const auto& entries = direction == IODirection::Input ? inputs_ : outputs_;
    const auto entry = findByName(entries, name);
    if (entry == entries.end()) {
        throw std::runtime_error(
            fmt::format("Failed to get {} '{}'! It does not exist!", directionName(direction), name));
    }
    return entry->GetValue();
}

void GpuTaskPluginImpl::SetIOValue(const std::string& name, IODirection direction, IOType type,
                                   const IOValue& value) {
    if (!isValid(direction)) {
        throw std::runtime_error(fmt::format("Failed to set {} '{}'! IODirection '{}' is not valid!", "",
                                             name, static_cast<int32_t>(direction)));
    }
    auto& entries = direction == IODirection::Input ? inputs_ : outputs_;
    const auto entry = findByName(entries, name);
    if (entry == entries.end()) {
        throw std::runtime_error(
            fmt::format("Failed to set {} '{}'! It does not exist!", directionName(direction), name));
    }
    // The entry checks the declared IOType itself, so a list set on a Frame output throws here.
    entry->SetValue(type, value);
}

} // namespace LmpPlugin

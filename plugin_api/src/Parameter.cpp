#include "LmpPlugin/Parameter.h"

#include <fmt/format.h>

#include <optional>
#include <stdexcept>
#include <utility>

namespace LmpPlugin {

namespace {

// The alternative of ParameterValue that a type's values hold; none for a number that names no type.
std::optional<std::size_t> alternativeOf(ParameterType type) {
    switch (type) {
    case ParameterType::Int:
        return 0;
    case ParameterType::Float:
        return 1;
    case ParameterType::Str:
    case ParameterType::Path:
        return 2;
    case ParameterType::Options:
        return 3;
    }
    return std::nullopt;
}

} // namespace

Options::Options() = default;
Options::Options(std::vector<std::string> optionNames, int32_t selectedIndex)
    : items(std::move(optionNames)), selected(selectedIndex) {}
Options::Options(const Options& other) = default;
Options::Options(Options&& other) noexcept = default;
Options& Options::operator=(const Options& other) = default;
Options& Options::operator=(Options&& other) noexcept = default;
Options::~Options() = default;

Parameter::Parameter(std::string name, ParameterType type, const ParameterValue& value, std::string tooltip,
                     ParameterValidator validator)
    : name_(std::move(name)), type_(type), value_(int32_t{0}), tooltip_(std::move(tooltip)),
      validator_(std::move(validator)) {
    SetValue(type, value);
}

Parameter::Parameter(const Parameter& other) = default;
Parameter::Parameter(Parameter&& other) noexcept = default;
Parameter& Parameter::operator=(const Parameter& other) = default;
Parameter& Parameter::operator=(Parameter&& other) noexcept = default;
Parameter::~Parameter() = default;

std::string Parameter::GetName() const {
    return name_;
}
std::string Parameter::GetTooltip() const {
    return tooltip_;
}
ParameterType Parameter::GetType() const {
    return type_;
}
ParameterValue Parameter::GetValue() const {
    return value_;
}

void Parameter::SetValue(ParameterType type, const ParameterValue& value) {
    if (type != type_) {
        throw std::runtime_error(fmt::format("Invalid parameter type. Got {} expected {}",
                                             static_cast<int32_t>(type), static_cast<int32_t>(type_)));
    }
    // A value of another kind than the type would be stored as a success and then fail every reader of the
    // parameter (the plug-in's getters, the server's description of the plug-in).
    if (alternativeOf(type) != value.index()) {
        throw std::runtime_error(fmt::format("Invalid parameter value. Got alternative {} for type {}",
                                             value.index(), static_cast<int32_t>(type)));
    }
    if (validator_ && !validator_(value)) {
        throw std::runtime_error("Invalid parameter value. Constraint check failed.");
    }
    ParameterValue copy = value; // may throw; the move below does not, so a refused value changes nothing
    value_ = std::move(copy);
}

} // namespace LmpPlugin

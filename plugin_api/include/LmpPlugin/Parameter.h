#pragma once
// Typed parameters of a plug-in: what the operator sets before a task starts and the plug-in reads while it
// runs. A parameter checks every value it is given against its declared type and its validator, so a plug-in
// can rely on what it reads.

#include "LmpPlugin/Export.h"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace LmpPlugin {

enum class ParameterType : int32_t {
    Str = 0, // text
    Int = 1, // int32
    Float = 2,
    Path = 3, // a file path, held as text
    Options = 4,
};

// A choice among named options: the names in declaration order and the index of the chosen one.
struct LMP_API Options {
    std::vector<std::string> items;
    int32_t selected = 0;

    Options();
    Options(std::vector<std::string> optionNames, int32_t selectedIndex);
    Options(const Options& other);
    Options(Options&& other) noexcept;
    Options& operator=(const Options& other);
    Options& operator=(Options&& other) noexcept;
    ~Options();
};

// The alternative a value holds belongs to the parameter's type: Int -> int32_t, Float -> float,
// Str and Path -> text, Options -> Options.
using ParameterValue = std::variant<int32_t, float, std::string, Options>;

// Returns whether a value is acceptable; empty when the parameter has no constraint.
using ParameterValidator = std::function<bool(const ParameterValue&)>;

class LMP_API Parameter {
public:
    // The initial value goes through the same checks as every later one, so a parameter never holds a
    // value its own checks refuse. Throws std::runtime_error when it does not pass them.
    Parameter(std::string name, ParameterType type, const ParameterValue& value, std::string tooltip,
              ParameterValidator validator);
    Parameter(const Parameter& other);
    Parameter(Parameter&& other) noexcept;
    Parameter& operator=(const Parameter& other);
    Parameter& operator=(Parameter&& other) noexcept;
    ~Parameter();

    std::string GetName() const;
    std::string GetTooltip() const;
    ParameterType GetType() const;
    ParameterValue GetValue() const;

    // Stores the value when type is the declared one, the value holds that type's alternative and the
    // validator accepts it; otherwise throws std::runtime_error and keeps the old value.
    void SetValue(ParameterType type, const ParameterValue& value);

private:
    std::string name_;
    ParameterType type_;
    ParameterValue value_;
    std::string tooltip_;
    ParameterValidator validator_;
};

} // namespace LmpPlugin

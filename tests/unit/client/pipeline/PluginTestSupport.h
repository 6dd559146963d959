#pragma once
// Plug-in descriptions as a capture server reports them, for the tests of the tasks that run plug-ins.

#include "devices/TaskParameter.h"

#include "tessel/SystemRecords.h"
#include "tessel/TextField.h"

#include <QStringList>

#include <cstring>
#include <initializer_list>
#include <string>

namespace vela::test {

template <typename Number> void putNumber(Number number, char (&field)[256]) {
    std::memcpy(field, &number, sizeof number);
}

inline PluginParameterInfo describedParameter(int32_t kind, const char* name) {
    PluginParameterInfo description;
    description.type = kind;
    GeneralUtility::CopyStringToCharArray(name, description.name);
    GeneralUtility::CopyStringToCharArray(std::string("about ") + name, description.tooltip);
    return description;
}

inline PluginIoParameterInfo port(int32_t kind, const char* name) {
    PluginIoParameterInfo description;
    description.type = kind;
    GeneralUtility::CopyStringToCharArray(name, description.name);
    return description;
}

// A plug-in with no parameters and the given ports.
inline tessel::PluginInfo pluginNamed(const char* name, std::initializer_list<PluginIoParameterInfo> inputs,
                                      std::initializer_list<PluginIoParameterInfo> outputs,
                                      bool available = true) {
    tessel::PluginInfo info;
    GeneralUtility::CopyStringToCharArray(name, info.name);
    info.isLoaded = available;
    info.isCompatible = true;
    for (const PluginIoParameterInfo& input : inputs) {
        info.inputs.push_back(input);
    }
    for (const PluginIoParameterInfo& output : outputs) {
        info.outputs.push_back(output);
    }
    return info;
}

// The text shown for each option, in order.
inline QStringList optionTexts(const TaskParameter* parameter) {
    QStringList texts;
    for (const QVariant& option : parameter->options()) {
        texts << parameter->getOptionStr(option);
    }
    return texts;
}

} // namespace vela::test

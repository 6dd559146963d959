/*
 * Turns a GPU task plug-in's parameter description into a typed parameter definition with a
 * default value, adds option texts for options parameters, and says which port kinds a task knows.
 * addPluginDescription calls these for each entry in description order.
 */
#include "devices/PluginDescription.h"

#include "tessel/TextField.h"

#include <QList>
#include <QStringList>

#include <cstring>

namespace vela {

namespace {

// The value field holds the number's bytes for the numeric kinds.
template <typename Number> Number numberIn(const char (&field)[256]) {
    // Zero-initialised, then overwritten by the first sizeof(Number) bytes of the field, read in
    // the machine's byte order.
    Number number{};
    std::memcpy(&number, field, sizeof number);
    return number;
}

} // namespace

QString pluginText(const char (&field)[256]) {
    return QString::fromStdString(tessel::readText(field));
}

std::optional<TaskParameterDefinition> pluginParameterDefinition(const PluginParameterInfo& description) {
    // Starts as a string parameter with an empty default; each known kind then sets its own type
    // and default.
    TaskParameterDefinition definition{pluginText(description.name), TaskParameter::STRING,
                                       pluginText(description.tooltip), QString()};
    switch (description.type) {
    case 0:
        definition.defaultValue = pluginText(description.value);
        return definition;
    case 1:
        definition.type = TaskParameter::INT32;
        definition.defaultValue = numberIn<int32_t>(description.value);
        return definition;
    case 2:
        definition.type = TaskParameter::FLOAT32;
        definition.defaultValue = numberIn<float>(description.value);
        return definition;
    case 3:
        definition.type = TaskParameter::FILEPATH;
        definition.defaultValue = pluginText(description.value);
        return definition;
    case 4:
        definition.type = TaskParameter::OPTIONS;
        // The default of an options parameter is the index of the chosen option.
        definition.defaultValue = QVariant(numberIn<int32_t>(description.value));
        return definition;
    default:
        // An unknown kind yields nothing, so addPluginDescription skips that parameter.
        return std::nullopt;
    }
}

void applyPluginOptions(TaskParameter& parameter, const PluginParameterInfo& description) {
    if (description.type != 4) {
        return;
    }
    QList<int> options;
    QStringList texts;
    // Each option value is its text's position: three texts give options 0, 1 and 2.
    for (const auto& text : description.options) {
        options.append(texts.size());
        texts.append(pluginText(text));
    }
    parameter.setOptions(options);
    // The lambda captures the texts by value. An index past the end gives an empty string.
    parameter.setOptionStrFunction([texts](const QVariant& option) { return texts.value(option.toInt()); });
}

bool isKnownPluginIoType(int32_t type) {
    return type == TaskIoParameter::Frame || type == TaskIoParameter::BoundingBoxList;
}

} // namespace vela

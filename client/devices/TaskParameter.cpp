/*
 * Holds one task setting as a variant whose alternative must match the parameter's type, and turns
 * it to and from JSON. Values enter through the constructor or setVal, which check the alternative
 * against the type with alternativeOf, or through the typed setters, which store without that
 * check. Each store goes through write, which wraps it in preValChanged and valChanged. Options
 * and their display texts are kept apart from the value: the texts come from an installed
 * function, which TaskParameterBuilder makes from the JSON texts. toJson writes the value first,
 * so a value or option with no JSON form yields an empty object.
 */
#include "devices/TaskParameter.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QStringList>

namespace vela {

namespace {

Q_LOGGING_CATEGORY(lc, "lumora.pipeline.parameters")

bool isKnownType(int type) {
    // Relies on the enumerators running without gaps from STRING (0) to FILEPATH (5); a type added
    // after FILEPATH is refused here until this bound moves.
    return type >= TaskParameter::STRING && type <= TaskParameter::FILEPATH;
}

void logUnimplementedType(int type) {
    qCDebug(lc).noquote() << QStringLiteral("Unimplemented TaskParameter type ") + QString::number(type);
}

// The alternative of TaskParameterValue that a type uses.
std::size_t alternativeOf(TaskParameter::PARAM_TYPE type) {
    // Must follow the order of TaskParameterValue's alternatives. FILEPATH shares index 0 with
    // STRING, so setVal(QString) is taken by both, while setVal(int32_t{1}) on a BOOL parameter
    // gives index 2 against 3 and is refused.
    switch (type) {
    case TaskParameter::STRING:
    case TaskParameter::FILEPATH:
        return 0;
    case TaskParameter::FLOAT32:
        return 1;
    case TaskParameter::INT32:
        return 2;
    case TaskParameter::BOOL:
        return 3;
    case TaskParameter::OPTIONS:
        return 4;
    }
    return std::variant_npos;
}

// Only an option held as a plain int has a JSON form; enumerations and object pointers have none.
bool isPlainInt(const QVariant& option) {
    return option.userType() == QMetaType::Int;
}

} // namespace

TaskParameter::TaskParameter(const QString& name, PARAM_TYPE type, const QString& tooltip,
                             const TaskParameterValue& value, QObject* parent)
    : QObject(parent), name_(name), type_(type), tooltip_(tooltip) {
    // A refused type leaves value_ default-constructed, an empty text, and emits no signal.
    setVal(value);
}

QString TaskParameter::valStr() const {
    // Reads without converting: a FLOAT32 parameter holding 2.5 still gives an empty text here.
    const auto* text = std::get_if<QString>(&value_);
    return text != nullptr ? *text : QString();
}

float TaskParameter::valFloat() const {
    const auto* number = std::get_if<float>(&value_);
    return number != nullptr ? *number : 0.0F;
}

int TaskParameter::valInt() const {
    const auto* number = std::get_if<int32_t>(&value_);
    return number != nullptr ? *number : 0;
}

bool TaskParameter::valBool() const {
    const auto* flag = std::get_if<bool>(&value_);
    return flag != nullptr && *flag;
}

QVariant TaskParameter::valOption() const {
    const auto* option = std::get_if<QVariant>(&value_);
    return option != nullptr ? *option : QVariant();
}

bool TaskParameter::setVal(const TaskParameterValue& value) {
    if (!isKnownType(type_) || value.index() != alternativeOf(type_)) {
        return false;
    }
    write(value);
    return true;
}

void TaskParameter::write(const TaskParameterValue& value) {
    // Emitted before the store so that a connected listener can still read the old value.
    emit preValChanged();
    value_ = value;
    emit valChanged();
}

void TaskParameter::setOptions(const QVariantList& options) {
    options_ = options;
    emit optionsChanged();
}

void TaskParameter::setOptions(const QList<int>& options) {
    QVariantList variants;
    variants.reserve(options.size());
    for (int option : options) {
        variants.append(QVariant(option));
    }
    setOptions(variants);
}

int TaskParameter::selectedOptionIdx() const {
    const QVariant value = valOption();
    for (int i = 0; i < options_.size(); ++i) {
        const QVariant& option = options_.at(i);
        // A null value matches the first null option explicitly; with the value 1 and options {0,
        // 1, 2}, the loop stops at i = 1.
        if ((value.isNull() && option.isNull()) || option == value) {
            return i;
        }
    }
    return -1;
}

QString TaskParameter::getOptionStr(QVariant option) const {
    return optionStrFunction_ ? optionStrFunction_(option) : QString();
}

bool TaskParameter::valueToJson(QJsonObject& object) const {
    const QLatin1String key("value");
    switch (type_) {
    case STRING:
    case FILEPATH:
        object.insert(key, valStr());
        return true;
    case FLOAT32:
        object.insert(key, static_cast<double>(valFloat()));
        return true;
    case INT32:
        object.insert(key, valInt());
        return true;
    case BOOL:
        object.insert(key, valBool());
        return true;
    case OPTIONS:
        // A tessel::NvencCodec or an object pointer fails here, and the caller gets false with the
        // object untouched.
        if (!isPlainInt(valOption())) {
            return false;
        }
        object.insert(key, valOption().toInt());
        return true;
    }
    // Reached only for a type outside 0..5, which the switch does not list.
    logUnimplementedType(type_);
    return false;
}

QJsonObject TaskParameter::toJson() const {
    QJsonObject object;
    if (!valueToJson(object)) {
        // Returns before name and type are written, so a caller sees either the whole object or an
        // empty one.
        return {};
    }
    object.insert(QLatin1String("name"), name_);
    object.insert(QLatin1String("tooltip"), tooltip_);
    object.insert(QLatin1String("type"), static_cast<int>(type_));
    if (type_ == OPTIONS) {
        QJsonArray options;
        for (const QVariant& option : options_) {
            if (!isPlainInt(option)) {
                // One non-integer option discards the whole object, including the value already
                // written.
                return {};
            }
            // Each text comes from the installed function, so without one every text is empty.
            options.append(QJsonObject{{QLatin1String("value"), option.toInt()},
                                       {QLatin1String("text"), getOptionStr(option)}});
        }
        object.insert(QLatin1String("options"), options);
    }
    return object;
}

namespace {

// The value of a parameter object for its type; false when the JSON kind does not fit the type.
bool readValue(const QJsonValue& json, TaskParameter::PARAM_TYPE type, TaskParameterValue& value) {
    switch (type) {
    case TaskParameter::STRING:
    case TaskParameter::FILEPATH:
        if (!json.isString()) {
            return false;
        }
        value = json.toString();
        return true;
    case TaskParameter::FLOAT32:
        if (!json.isDouble()) {
            return false;
        }
        value = static_cast<float>(json.toDouble());
        return true;
    case TaskParameter::INT32:
        if (!json.isDouble()) {
            return false;
        }
        value = int32_t{json.toInt()};
        return true;
    case TaskParameter::BOOL:
        if (!json.isBool()) {
            return false;
        }
        value = json.toBool();
        return true;
    case TaskParameter::OPTIONS:
        if (!json.isDouble()) {
            return false;
        }
        // Stored as a plain int, so a parameter read back from JSON can be written out again by
        // toJson.
        value = QVariant(json.toInt());
        return true;
    }
    return false;
}

} // namespace

TaskParameter* TaskParameterBuilder(const QJsonObject& object, QObject* parent) {
    const QString name = object.value(QLatin1String("name")).toString();
    if (name.isEmpty()) {
        return nullptr;
    }
    const QJsonValue typeValue = object.value(QLatin1String("type"));
    if (!typeValue.isDouble()) {
        return nullptr;
    }
    const int typeNumber = typeValue.toInt();
    // Only this refusal is logged; the other refusals return null silently.
    if (!isKnownType(typeNumber)) {
        logUnimplementedType(typeNumber);
        return nullptr;
    }
    const auto type = static_cast<TaskParameter::PARAM_TYPE>(typeNumber);
    TaskParameterValue value;
    // A missing "value" is undefined JSON and fails every kind check, so the object is refused
    // rather than given a default.
    if (!readValue(object.value(QLatin1String("value")), type, value)) {
        return nullptr;
    }

    QList<int> options;
    QStringList texts;
    if (type == TaskParameter::OPTIONS) {
        const QJsonValue optionsValue = object.value(QLatin1String("options"));
        if (!optionsValue.isArray()) {
            return nullptr;
        }
        for (const QJsonValue& element : optionsValue.toArray()) {
            // An element that is not an object reads as an empty object; its missing entries fail
            // the check below, and the whole parameter is refused.
            const QJsonValue optionValue = element.toObject().value(QLatin1String("value"));
            const QJsonValue text = element.toObject().value(QLatin1String("text"));
            if (!optionValue.isDouble() || !text.isString()) {
                return nullptr;
            }
            options.append(optionValue.toInt());
            texts.append(text.toString());
        }
    }

    // A missing "tooltip" reads as an empty text.
    auto* parameter =
        new TaskParameter(name, type, object.value(QLatin1String("tooltip")).toString(), value, parent);
    if (type == TaskParameter::OPTIONS) {
        parameter->setOptions(options);
        // The lists the client writes hold the positions 0..n-1, so an option is also its text's position.
        // An option that is no number counts as 0; a position past the texts has the empty text.
        parameter->setOptionStrFunction(
            [texts](const QVariant& option) { return texts.value(option.toInt()); });
    }
    return parameter;
}

} // namespace vela

#pragma once
// One typed, editable setting of a processing task (a GPU task or a pipeline task), with its tooltip and,
// for a choice, the values the operator may pick and the texts shown for them. Lives on the GUI thread; a
// child of the task that made it.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <variant>

namespace vela {

// Text, float, int32, bool or an option value, in this order; a fresh value holds an empty text. STRING and
// FILEPATH use the text, FLOAT32 the float, INT32 the int, BOOL the bool and OPTIONS the option value.
using TaskParameterValue = std::variant<QString, float, int32_t, bool, QVariant>;

class TaskParameter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(PARAM_TYPE type READ type CONSTANT)
    Q_PROPERTY(QString tooltip READ tooltip CONSTANT)
    Q_PROPERTY(QString valStr READ valStr WRITE setValStr NOTIFY valChanged)
    Q_PROPERTY(float valFloat READ valFloat WRITE setValFloat NOTIFY valChanged)
    Q_PROPERTY(int valInt READ valInt WRITE setValInt NOTIFY valChanged)
    Q_PROPERTY(bool valBool READ valBool WRITE setValBool NOTIFY valChanged)
    Q_PROPERTY(QString valFilePathStr READ valFilePathStr WRITE setValFilePathStr NOTIFY valChanged)
    Q_PROPERTY(QVariant valOption READ valOption WRITE setValOption NOTIFY valChanged)
    Q_PROPERTY(QString selectedOptionStr READ selectedOptionStr NOTIFY valChanged)
    Q_PROPERTY(int selectedOptionIdx READ selectedOptionIdx NOTIFY valChanged)
    Q_PROPERTY(QVariantList options READ options NOTIFY optionsChanged)

public:
    // A whole int, so that a type outside 0..5 (which the constructor takes and refuses to store into) is
    // still a value of the enumeration.
    enum PARAM_TYPE : int {
        STRING = 0,
        FLOAT32 = 1,
        INT32 = 2,
        BOOL = 3,
        OPTIONS = 4,
        FILEPATH = 5,
    };
    Q_ENUM(PARAM_TYPE)

    using OptionStrFunction = std::function<QString(const QVariant&)>;

    // Emits preValChanged and valChanged once, as setVal does, before anyone can be connected.
    TaskParameter(const QString& name, PARAM_TYPE type, const QString& tooltip,
                  const TaskParameterValue& value, QObject* parent = nullptr);

    QString name() const { return name_; }
    PARAM_TYPE type() const { return type_; }
    QString tooltip() const { return tooltip_; }
    const TaskParameterValue& value() const { return value_; }

    // Each accessor serves the type whose alternative it reads; on another type it gives an empty text, 0,
    // false or an invalid variant.
    QString valStr() const;
    float valFloat() const;
    int valInt() const;
    bool valBool() const;
    QString valFilePathStr() const { return valStr(); }
    QVariant valOption() const;
    QVariantList options() const { return options_; }
    QString selectedOptionStr() const { return getOptionStr(valOption()); }

    // Every write emits preValChanged, stores and emits valChanged, also when the value is unchanged.
    void setValStr(const QString& value) { write(value); }
    void setValFloat(float value) { write(value); }
    void setValInt(int value) { write(int32_t{value}); }
    void setValBool(bool value) { write(value); }
    void setValFilePathStr(const QString& value) { write(value); }
    void setValOption(const QVariant& value) { write(value); }
    // Stores a value of the parameter's own alternative; a value of another alternative, or a parameter of a
    // type outside 0..5, stores nothing, emits nothing and answers false.
    bool setVal(const TaskParameterValue& value);

    // Replaces the options and always emits optionsChanged.
    void setOptions(const QVariantList& options);
    void setOptions(const QList<int>& options);
    void setOptionStrFunction(OptionStrFunction function) { optionStrFunction_ = std::move(function); }

    // The index of the first option equal to the value, or of the first null option when the value is null;
    // -1 when none matches.
    int selectedOptionIdx() const;

    // {"name", "tooltip", "type", "value"} and for OPTIONS "options" ([{"value", "text"}]); an empty object
    // when the value or an option cannot be written (an option that is not a plain integer).
    QJsonObject toJson() const;
    // Only the "value" entry; false, and nothing written, when the value cannot be written.
    bool valueToJson(QJsonObject& object) const;

    Q_INVOKABLE void setValFilePathUrl(QUrl val) { write(val.toLocalFile()); }
    Q_INVOKABLE QString getSelectedOptionStr() const { return selectedOptionStr(); }
    // The installed text function's text for the option; empty without a function.
    Q_INVOKABLE QString getOptionStr(QVariant option) const;

signals:
    void preValChanged();
    void valChanged();
    void optionsChanged();

private:
    void write(const TaskParameterValue& value);

    QString name_;
    PARAM_TYPE type_;
    QString tooltip_;
    TaskParameterValue value_;
    QVariantList options_;
    OptionStrFunction optionStrFunction_;
};

// The plain description a parameter is made from.
struct TaskParameterDefinition {
    QString name; // the label, and the key under which a task finds the parameter
    TaskParameter::PARAM_TYPE type = TaskParameter::STRING;
    QString tooltip;
    TaskParameterValue defaultValue;
};

// A parameter from its JSON object (as TaskParameter::toJson writes it) with `parent` as its parent, or
// null when the object cannot be read: an empty "name", a "type" that is not a number or not 0..5, a
// "value" of the wrong JSON kind, or for OPTIONS an "options" entry lacking a numeric "value" or a string
// "text". The options read become the integers of their "value"s, and their texts are looked up by
// position.
TaskParameter* TaskParameterBuilder(const QJsonObject& object, QObject* parent);

} // namespace vela

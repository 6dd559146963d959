// Task parameters: every write signalled, the selected option found by value, the JSON a parameter and a
// port are written in and read back from, refused JSON, and the fixed tables of the encoder and RTMP tasks.

#include "devices/TaskParameter.h"
#include "devices/IRecordingDevice.h"
#include "devices/RtmpEndpoint.h"
#include "devices/TaskIoParameter.h"
#include "devices/TaskParameterDefinitions.h"

#include "TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::TaskIoParameter;
using vela::TaskParameter;

namespace {

QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

std::unique_ptr<TaskParameter> build(const QJsonObject& object) {
    return std::unique_ptr<TaskParameter>(vela::TaskParameterBuilder(object, nullptr));
}

QVariant noDevice() {
    return QVariant::fromValue<vela::IRecordingDevice*>(nullptr);
}

} // namespace

class TaskParameterTest : public QObject {
    Q_OBJECT

private slots:
    // Each write emits the pair once, the same value again included; setVal refuses another alternative.
    void everyWriteIsSignalled() {
        // The parameter starts at 3, so the first write below repeats the current value, and it
        // must still emit both signals.
        TaskParameter parameter("Line width", TaskParameter::INT32, "width", int32_t{3});
        QCOMPARE(parameter.valInt(), 3);
        // Each write appends "pre" and then "val", so the list records both how many signals fired
        // and their order.
        QStringList order;
        connect(&parameter, &TaskParameter::preValChanged, this, [&order] { order << "pre"; });
        connect(&parameter, &TaskParameter::valChanged, this, [&order] { order << "val"; });

        parameter.setValInt(3);
        QCOMPARE(order, (QStringList{"pre", "val"}));
        // setVal with the int32_t alternative is accepted and emits a second pair. The QString
        // write is refused, emits nothing and leaves 4 in place.
        QVERIFY(parameter.setVal(int32_t{4}));
        QCOMPARE(parameter.valInt(), 4);
        QVERIFY(!parameter.setVal(QStringLiteral("four")));
        QCOMPARE(parameter.valInt(), 4);
        // Two accepted writes of two signals each make 2 × 2 = 4 entries. The refused QString
        // write added none.
        QCOMPARE(order.size(), 4);

        TaskParameter path("Notes", TaskParameter::FILEPATH, QString(), QString());
        // The space in the path checks that the local-file URL is read back as a plain path, not
        // left percent-encoded.
        path.setValFilePathUrl(QUrl::fromLocalFile("/tmp/notes file.txt"));
        QCOMPARE(path.valFilePathStr(), QStringLiteral("/tmp/notes file.txt"));
        // For a FILEPATH parameter, valStr returns the same text as valFilePathStr.
        QCOMPARE(path.valStr(), path.valFilePathStr());

        // A parameter of a type the client does not know takes no value at all.
        TaskParameter unknown("x", static_cast<TaskParameter::PARAM_TYPE>(9), QString(), QString("a"));
        QSignalSpy changes(&unknown, &TaskParameter::valChanged);
        QVERIFY(!unknown.setVal(QString("b")));
        QCOMPARE(changes.count(), 0);
        // An empty object means nothing of the unknown parameter would be written out.
        QVERIFY(unknown.toJson().isEmpty());
    }

    // Each row gives the option list, the parameter's value and the index selectedOptionIdx must
    // return, where -1 means no option equals the value.
    void selectedOption_data() {
        QTest::addColumn<QVariantList>("options");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("index");
        QTest::newRow("integer") << QVariantList{0, 1, 2} << QVariant(2) << 2;
        QTest::newRow("missing") << QVariantList{0, 1} << QVariant(5) << -1;
        QTest::newRow("empty list") << QVariantList{} << QVariant(0) << -1;
        // The null device must be found at index 1, by its own type, and not be matched to the
        // integer 0 that comes before it.
        QTest::newRow("null after zero") << QVariantList{0, noDevice()} << noDevice() << 1;
        // This row uses the real codec option table, where H265_HEVC must be the second entry.
        QTest::newRow("codec") << vela::nvencCodecOptions() << QVariant::fromValue(tessel::H265_HEVC) << 1;
    }
    void selectedOption() {
        QFETCH(QVariantList, options);
        QFETCH(QVariant, value);
        QFETCH(int, index);
        // The value is set before the options, so the index is worked out when it is read, not
        // when the value is written.
        TaskParameter parameter("p", TaskParameter::OPTIONS, QString(), value);
        parameter.setOptions(options);
        QCOMPARE(parameter.selectedOptionIdx(), index);
    }

    // A device held as the interface pointer is the option holding the endpoint itself.
    void deviceOptionsMatchThroughTheInterface() {
        vela::RtmpEndpoint first(nullptr, "one", "rtmp://127.0.0.1/a");
        vela::RtmpEndpoint second(nullptr, "two", "rtmp://127.0.0.1/b");
        // The value is held as IRecordingDevice*, while the matching option holds RtmpEndpoint*.
        // Finding it at index 2 shows that the lookup compares the same object across the two
        // pointer types.
        TaskParameter parameter("Recording Device", TaskParameter::OPTIONS, QString(),
                                QVariant::fromValue<vela::IRecordingDevice*>(&second));
        parameter.setOptions(
            QVariantList{noDevice(), QVariant::fromValue(&first), QVariant::fromValue(&second)});
        // The text function casts back through QObject*, so the null first option gives an empty
        // name instead of a dereference.
        parameter.setOptionStrFunction([](const QVariant& option) {
            auto* device = qobject_cast<vela::IRecordingDevice*>(option.value<QObject*>());
            return device != nullptr ? device->deviceName() : QString();
        });
        QCOMPARE(parameter.selectedOptionIdx(), 2);
        QCOMPARE(parameter.getSelectedOptionStr(), QStringLiteral("two"));
        // Object pointers have no JSON form.
        QCOMPARE(parameter.toJson(), QJsonObject());
    }

    // What toJson writes the builder reads back to the same value, texts and options.
    void jsonRoundTrip_data() {
        // Each row pairs a type with a JSON value of the matching kind. The float row stores the
        // float widened to double, which is the number toJson is expected to write.
        QTest::addColumn<int>("type");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("string") << int(TaskParameter::STRING) << QJsonValue("centre");
        QTest::newRow("float") << int(TaskParameter::FLOAT32) << QJsonValue(double(1.23456F));
        QTest::newRow("int") << int(TaskParameter::INT32) << QJsonValue(-7);
        QTest::newRow("bool") << int(TaskParameter::BOOL) << QJsonValue(true);
        QTest::newRow("options") << int(TaskParameter::OPTIONS) << QJsonValue(2);
        QTest::newRow("path") << int(TaskParameter::FILEPATH) << QJsonValue("/tmp/notes.txt");
    }
    void jsonRoundTrip() {
        QFETCH(int, type);
        QFETCH(QJsonValue, value);
        // This object has exactly the keys toJson is expected to write, because comparing
        // QJsonObjects needs the same keys and the same values.
        QJsonObject object{{"name", "Setting"}, {"tooltip", "help"}, {"type", type}, {"value", value}};
        // Only an options parameter carries an "options" array, and each entry pairs a value with
        // its display text.
        if (type == TaskParameter::OPTIONS) {
            object.insert("options", QJsonArray{QJsonObject{{"value", 0}, {"text", "White"}},
                                                QJsonObject{{"value", 1}, {"text", "Red"}},
                                                QJsonObject{{"value", 2}, {"text", "Green"}}});
        }
        auto parameter = build(object);
        QVERIFY(parameter);
        QCOMPARE(int(parameter->type()), type);
        QCOMPARE(parameter->tooltip(), QStringLiteral("help"));
        // The first pass checks that builder then toJson gives back the input unchanged. The
        // second pass builds again from that output, so the written form reads back stably.
        QCOMPARE(parameter->toJson(), object);
        auto again = build(parameter->toJson());
        QVERIFY(again);
        QCOMPARE(again->toJson(), object);
        QCOMPARE(again->value(), parameter->value());
    }

    // 1.23456F has no exact double form, so this checks that writing it as a JSON double and
    // reading it back still yields the float. QCOMPARE on floats allows a small fuzzy tolerance.
    void floatKeepsItsValue() {
        TaskParameter parameter("Box share", TaskParameter::FLOAT32, QString(), 1.23456F);
        auto read = build(parameter.toJson());
        QVERIFY(read);
        QCOMPARE(read->valFloat(), 1.23456F);
    }

    void optionsFromJson() {
        // This is the same layout as the round-trip object, with the type written as a bare number
        // and two options.
        auto colour = build(parse(R"({"name": "Colour", "type": 4, "value": 1, "options": [
            {"value": 0, "text": "White"}, {"value": 1, "text": "Red"}]})"));
        QVERIFY(colour);
        // options() holds only the option values, in array order. The texts are kept apart for the
        // lookups below.
        QCOMPARE(colour->options(), (QVariantList{0, 1}));
        QCOMPARE(colour->selectedOptionIdx(), 1);
        QCOMPARE(colour->getSelectedOptionStr(), QStringLiteral("Red"));
        // An invalid QVariant gets the text of option 0, "White". The value 7 matches no option
        // and gets empty text.
        QCOMPARE(colour->getOptionStr(QVariant()), QStringLiteral("White"));
        QCOMPARE(colour->getOptionStr(7), QString());

        // An empty "options" array is accepted, unlike a missing one below. It leaves nothing to
        // select, so the index is -1.
        auto none = build(parse(R"({"name": "Colour", "type": 4, "value": 0, "options": []})"));
        QVERIFY(none);
        QVERIFY(none->options().isEmpty());
        QCOMPARE(none->selectedOptionIdx(), -1);
    }

    // Each row is JSON the builder must refuse by returning null: a missing name, a wrong JSON
    // kind for type or value, an unlisted type code, a missing "options" key, or a malformed
    // option entry.
    void refusedJson_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no name") << QByteArray(R"({"type": 2, "value": 1})");
        QTest::newRow("type as text") << QByteArray(R"({"name": "a", "type": "2", "value": 1})");
        QTest::newRow("unknown type") << QByteArray(R"({"name": "a", "type": 6, "value": 1})");
        QTest::newRow("int as text") << QByteArray(R"({"name": "a", "type": 2, "value": "1"})");
        // A JSON number is not taken as a bool, even though it is 1.
        QTest::newRow("bool as number") << QByteArray(R"({"name": "a", "type": 3, "value": 1})");
        QTest::newRow("string as number") << QByteArray(R"({"name": "a", "type": 0, "value": 1})");
        QTest::newRow("no options") << QByteArray(R"({"name": "a", "type": 4, "value": 0})");
        QTest::newRow("option without text")
            << QByteArray(R"({"name": "a", "type": 4, "value": 0, "options": [{"value": 0}]})");
        QTest::newRow("option value as text") << QByteArray(
            R"({"name": "a", "type": 4, "value": 0, "options": [{"value": "0", "text": "x"}]})");
    }
    void refusedJson() {
        QFETCH(QByteArray, json);
        // build wraps the builder's null result as an empty unique_ptr, which QVERIFY reads as
        // false.
        QVERIFY(!build(parse(json.constData())));
    }

    // The direction is the list a port is written in; read back alone it is In.
    void ports() {
        TaskIoParameter output("Boxes", TaskIoParameter::BoundingBoxList, TaskIoParameter::Out);
        // An Out port writes no direction key, only its name and its type, which is 1 for
        // BoundingBoxList.
        QCOMPARE(output.toJson(), parse(R"({"name": "Boxes", "type": 1})"));
        std::unique_ptr<TaskIoParameter> read(TaskIoParameter::fromJson(output.toJson(), nullptr));
        QVERIFY(read);
        QCOMPARE(read->type(), TaskIoParameter::BoundingBoxList);
        // The object carries no direction, so fromJson gives the port the direction In.
        QCOMPARE(read->direction(), TaskIoParameter::In);

        // The refused inputs are a missing name, a type given as text, a type code 5 and a
        // direction code 3, each of which must make fromJson return null.
        for (const char* refused :
             {R"({"type": 0})", R"({"name": "a", "type": "0"})", R"({"name": "a", "type": 5})",
              R"({"name": "a", "type": 0, "direction": 3})"}) {
            // QVERIFY2 prints the refused JSON text when a row fails, so the offending input shows
            // in the log.
            QVERIFY2(!std::unique_ptr<TaskIoParameter>(TaskIoParameter::fromJson(parse(refused), nullptr)),
                     refused);
        }
    }

    void definitionTables() {
        const auto& gpu = vela::gpuNvencParameterDefinitions();
        QStringList names;
        for (const auto& definition : gpu) {
            // The collected names keep table order, so the comparison below fixes both the entries
            // and their sequence.
            names << definition.name;
        }
        QCOMPARE(names, (QStringList{"Bitrate (Kbps)", "Codec", "Recording Device", "Output Resolution",
                                     "Output Framerate"}));
        // defaultValue is a std::variant, and std::get throws if it holds another alternative. So
        // each get here also checks which kind of default the entry keeps.
        QCOMPARE(std::get<int32_t>(gpu.at(0).defaultValue), 10000);
        QCOMPARE(std::get<QVariant>(gpu.at(1).defaultValue).userType(), qMetaTypeId<tessel::NvencCodec>());
        // The Recording Device default is a null QVariant, so no device is chosen until one is
        // picked.
        QVERIFY(std::get<QVariant>(gpu.at(2).defaultValue).isNull());
        // The Output Framerate default is the int -1 held in a QVariant, not a plain int32_t
        // alternative.
        QCOMPARE(std::get<QVariant>(gpu.at(4).defaultValue), QVariant(-1));

        const auto& pipeline = vela::pipelineNvencParameterDefinitions();
        // The pipeline table has four entries, and its second default is a plain int rather than
        // the codec enum of the GPU table.
        QCOMPARE(pipeline.size(), std::size_t{4});
        QCOMPARE(std::get<QVariant>(pipeline.at(1).defaultValue).userType(), int(QMetaType::Int));
        // The fourth pipeline entry shares its tooltip text with the GPU table's Output Resolution
        // entry.
        QCOMPARE(pipeline.at(3).tooltip, gpu.at(3).tooltip);

        const auto& rtmp = vela::rtmpTaskParameterDefinitions();
        QCOMPARE(rtmp.size(), std::size_t{1});
        QCOMPARE(rtmp.at(0).name, QStringLiteral("URL"));
        // The single RTMP entry defaults to a local stream URL on port 1935.
        QCOMPARE(std::get<QString>(rtmp.at(0).defaultValue),
                 QStringLiteral("rtmp://127.0.0.1:1935/live/stream"));
    }
};

LUMORA_QTEST_MAIN(TaskParameterTest)
#include "TaskParameterTest.moc"

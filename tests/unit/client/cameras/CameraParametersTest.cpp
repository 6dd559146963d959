// A camera's parameters: the typed writes of one parameter object and which of them signal, the list's
// replacement with pinned names and deferred deletion, answers applied by name, the names the camera's poll
// asks for, and the record conversions the camera model uses.

#include "cameras/CameraParameters.h"
#include "cameras/CQmlCameraParameter.h"
#include "cameras/CameraParameterList.h"

#include "tessel/TextField.h"

#include "ObjectLists.h"
#include "ParameterRecords.h"
#include "TestEnvironment.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <functional>
#include <set>

using vela::CameraParameterList;
using vela::CQmlCameraParameter;
using Record = tessel::CAMERA_PARAMETER;
using vela::test::nameSet;
using vela::test::parameterRecord;
using vela::test::textParameterRecord;

// Qt Test runs each private slot below as its own test function; the slots share no state, and
// each one builds the parameters and lists it checks.
class CameraParametersTest : public QObject {
    Q_OBJECT

private slots:
    // Each write of a value property signals exactly when the stored value changes.
    void valueWritesSignalOnlyOnChange() {
        // One table row: a starting record, a write applied to a fresh parameter, the number of
        // paramValueChanged emissions that write must cause, and a check of the state afterwards.
        struct Case {
            const char* name;
            Record start;
            std::function<void(CQmlCameraParameter&)> write;
            int changes;
            std::function<bool(const CQmlCameraParameter&)> check;
        };
        // The "negative int32" row shows the two getters reading the same stored bits: -5 as an
        // unsigned 32-bit value is 0xFFFFFFFB. The bool rows show that a write of 5 is stored as
        // 1, so writing 5 over a stored 1 is no change.
        const Case cases[] = {
            {"same uint32", parameterRecord("Width", ParamTypeUInt32, 640),
             [](auto& p) { p.setUint32Value(640); }, 0, [](const auto& p) { return p.uint32Value() == 640; }},
            {"other uint32", parameterRecord("Width", ParamTypeUInt32, 640),
             [](auto& p) { p.setUint32Value(1280); }, 1,
             [](const auto& p) { return p.uint32Value() == 1280; }},
            {"negative int32", parameterRecord("Offset", ParamTypeInt32, 0),
             [](auto& p) { p.setInt32Value(-5); }, 1,
             [](const auto& p) { return p.int32Value() == -5 && p.uint32Value() == 0xFFFFFFFBU; }},
            {"bool 5 reads 1", parameterRecord("ReverseX", ParamTypeBoolean, 0),
             [](auto& p) { p.setBoolValue(5); }, 1, [](const auto& p) { return p.boolValue() == 1; }},
            {"bool 5 on true", parameterRecord("ReverseX", ParamTypeBoolean, 1),
             [](auto& p) { p.setBoolValue(5); }, 0, [](const auto& p) { return p.boolValue() == 1; }},
            {"enum of 70 keeps 63", textParameterRecord("PixelFormat", ParamTypeEnumeration, "Mono8"),
             [](auto& p) { p.setEnumValue(QString(70, QLatin1Char('x'))); }, 1,
             [](const auto& p) {
                 // A 70-character write is stored as its first 63 characters and still counts as
                 // one change; the string getter returns the same text as the enum getter.
                 return p.enumValue() == QString(63, QLatin1Char('x')) && p.stringValue() == p.enumValue();
             }},
            {"same enum", textParameterRecord("PixelFormat", ParamTypeEnumeration, "Mono8"),
             [](auto& p) { p.setEnumValue(QStringLiteral("Mono8")); }, 0,
             [](const auto& p) { return p.enumValue() == QLatin1String("Mono8"); }},
        };
        // Each row gets a new parameter, so its spy counts only that row's write.
        for (const Case& c : cases) {
            CQmlCameraParameter parameter(c.start);
            // The spy is attached after construction, so only the write itself is counted.
            QSignalSpy changed(&parameter, &CQmlCameraParameter::paramValueChanged);
            c.write(parameter);
            // QVERIFY2 prints the row name, which identifies the failing case in the table.
            QVERIFY2(changed.count() == c.changes, c.name);
            QVERIFY2(c.check(parameter), c.name);
        }
    }

    // The flags signal on change; a new record keeps them and always signals.
    void flagsSurviveARecordUpdate() {
        CQmlCameraParameter parameter(parameterRecord("Gain", ParamTypeUInt32, 3));
        // A new parameter starts unselected, without focus, and enabled.
        QVERIFY(!parameter.selected() && !parameter.focusActive() && parameter.enabled());
        QSignalSpy selected(&parameter, &CQmlCameraParameter::selectedChanged);
        QSignalSpy enabled(&parameter, &CQmlCameraParameter::enabledChanged);
        parameter.setSelected(true);
        // The repeated write with the same value must not signal, so the selectedChanged count
        // stays at 1.
        parameter.setSelected(true);
        parameter.setEnabled(false);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(enabled.count(), 1);

        // This spy is created only now, so the flag writes above are not counted. The record
        // passed next carries the same value 3, yet it must still signal once.
        QSignalSpy changed(&parameter, &CQmlCameraParameter::paramValueChanged);
        parameter.updateRecord(parameterRecord("Gain", ParamTypeUInt32, 3));
        QCOMPARE(changed.count(), 1);
        QVERIFY(parameter.selected() && !parameter.enabled());
    }

    // Pinned by name at every replacement; the old objects stay usable until the event loop runs.
    void replacementPinsAndDefersDeletion() {
        // Pinned names that match no record, such as "Width" here, are ignored. Pinning is applied
        // by name, so the object that is selected changes with each replacement.
        CameraParameterList list;
        list.replaceParameters(
            {parameterRecord("Exposure", ParamTypeUInt32), parameterRecord("Gain", ParamTypeUInt32)},
            {"Exposure", "Width"});
        // QPointer becomes null when its object is deleted, which lets the test see when the
        // deferred deletion happens.
        QPointer<CQmlCameraParameter> old = list.parameters().at(0);
        // The old object is deselected here. The second replacement must select the new "Exposure"
        // again from the pinned names.
        old->setSelected(false);

        // The spy is created after the first replacement, so it counts only the second one.
        QSignalSpy replaced(&list, &CameraParameterList::parameterListChagned);
        list.replaceParameters(
            {parameterRecord("Gain", ParamTypeUInt32), parameterRecord("Exposure", ParamTypeUInt32)},
            {"Exposure", "Width"});
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(list.parameters().size(), 2);
        QCOMPARE(list.getSelectedParameterNames(), std::vector<std::string>{"Exposure"});
        // QML's view of the list: the same model object, now holding the new parameters.
        auto* model = list.property("parameterList").value<QAbstractItemModel*>();
        QVERIFY(model != nullptr);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(vela::test::itemDataAt(*model, 1)->property("name").toString(), QStringLiteral("Exposure"));
        // Right after the replacement, the old object has not been deleted and still answers with
        // its name.
        QVERIFY(!old.isNull());
        QCOMPARE(old->name(), QStringLiteral("Exposure"));
        // QTRY_VERIFY spins the event loop until the condition holds or the test times out; that
        // lets the queued deletion of the old objects run.
        QTRY_VERIFY(old.isNull());
    }

    // updateParameters returns false when any record names no parameter, but it still applies the
    // records that do match: Height becomes 960 even though "NoSuchName" is in the same batch.
    void answersAreAppliedByName() {
        CameraParameterList list;
        list.replaceParameters(
            {parameterRecord("Width", ParamTypeUInt32, 640), parameterRecord("Height", ParamTypeUInt32, 480)},
            {});

        QVERIFY(!list.updateParameters({parameterRecord("NoSuchName", ParamTypeUInt32, 1),
                                        parameterRecord("Height", ParamTypeUInt32, 960)}));
        const auto height = list.findParameter(QStringLiteral("Height"));
        QVERIFY(height.has_value());
        QCOMPARE(vela::parameterValueToString(*height), QStringLiteral("960"));
        // When every name matches, the call returns true.
        QVERIFY(list.updateParameters({parameterRecord("Width", ParamTypeUInt32, 320)}));
        // An unmatched answer never adds a parameter to the list.
        QVERIFY(!list.findParameter(QStringLiteral("NoSuchName")).has_value());
    }

    // What the poll reads: pinned values that change on their own, and what a mode that is on drives.
    void namesToPoll() {
        // One row: the records, the pinned names, and the expected poll names. The expected names
        // are compared as a set, so their order does not matter.
        struct Case {
            const char* name;
            QList<Record> records;
            std::vector<std::string> pinned;
            std::set<QString> expected;
        };
        const Record exposure = parameterRecord("Exposure", ParamTypeUInt32, 1000);
        // If an auto mode is on, the values it drives are polled without being pinned. A pinned
        // value is polled only if it can change on its own; a command, or a record built with the
        // cachable flag set to true, is not polled even when pinned.
        const Case cases[] = {
            {"auto exposure on, exposure not pinned",
             {parameterRecord("AutoExposure", ParamTypeBoolean, 1), exposure},
             {},
             {"Exposure"}},
            {"auto exposure off, exposure pinned",
             {parameterRecord("AutoExposure", ParamTypeBoolean, 0), exposure},
             {"Exposure"},
             {}},
            {"auto gain and white balance on",
             {parameterRecord("AutoGain", ParamTypeBoolean, 1),
              parameterRecord("WB_Enable", ParamTypeBoolean, 1)},
             {},
             {"Gain", "WB_B_GAIN_Value", "WB_R_GAIN_Value", "WB_GR_GAIN_Value", "WB_GB_GAIN_Value"}},
            {"pinned value that may change",
             {parameterRecord("DeviceTemperature", ParamTypeInt32, 40)},
             {"DeviceTemperature"},
             {"DeviceTemperature"}},
            {"pinned command and cachable",
             {parameterRecord("AcquisitionStart", ParamTypeCommand),
              parameterRecord("Width", ParamTypeUInt32, 640, tessel::ACCESS_READ_WRITE, true)},
             {"AcquisitionStart", "Width"},
             {}},
        };
        // Each row uses its own list, so pins and records do not carry over from one row to the
        // next.
        for (const Case& c : cases) {
            CameraParameterList list;
            list.replaceParameters(c.records, c.pinned);
            QVERIFY2(nameSet(list.namesToPoll()) == c.expected, c.name);
        }
    }

    // A pinned value whose text field the operator is editing is left alone until the editing ends.
    void aFocusedParameterIsNotPolled() {
        CameraParameterList list;
        list.replaceParameters({parameterRecord("DeviceTemperature", ParamTypeInt32, 40)},
                               {"DeviceTemperature"});
        // While the parameter has focus, its pinned name leaves the poll; when focus is cleared,
        // the name returns.
        list.parameters().at(0)->setFocusActive(true);
        QVERIFY(list.namesToPoll().isEmpty());
        list.parameters().at(0)->setFocusActive(false);
        QCOMPARE(list.namesToPoll(), QStringList{QStringLiteral("DeviceTemperature")});
    }

    // Unsigned values print without a sign up to the 32-bit range. Int32 values are stored as
    // unsigned bits but print signed. Booleans print as true or false. Float and command records
    // give an empty QString.
    void valueToString() {
        const std::pair<Record, QString> cases[] = {
            {parameterRecord("Width", ParamTypeUInt32, 4000000000U), QStringLiteral("4000000000")},
            {parameterRecord("Offset", ParamTypeInt32, static_cast<uint32_t>(-12)), QStringLiteral("-12")},
            {parameterRecord("ReverseX", ParamTypeBoolean, 1), QStringLiteral("true")},
            {parameterRecord("ReverseX", ParamTypeBoolean, 0), QStringLiteral("false")},
            {textParameterRecord("PixelFormat", ParamTypeEnumeration, "BayerRG8"),
             QStringLiteral("BayerRG8")},
            {textParameterRecord("DeviceUserName", ParamTypeString, "left"), QStringLiteral("left")},
            {parameterRecord("Exposure", ParamTypeFloat, 0x3f800000), QString()},
            {parameterRecord("AcquisitionStart", ParamTypeCommand), QString()},
        };
        for (const auto& [parameter, text] : cases) {
            QCOMPARE(vela::parameterValueToString(parameter), text);
        }
    }

    // Records are cut into chunks of n. The last chunk holds the remainder, so 53 by 26 gives 26,
    // 26, 1. An exact multiple adds no empty chunk, and n of 0 gives no chunks at all.
    void splitIntoRequests_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("53 by 26") << 53 << 26 << QList<int>{26, 26, 1};
        QTest::newRow("52 by 26") << 52 << 26 << QList<int>{26, 26};
        QTest::newRow("none") << 0 << 26 << QList<int>{};
        QTest::newRow("n 0") << 5 << 0 << QList<int>{};
    }
    void splitIntoRequests() {
        QFETCH(int, count);
        QFETCH(int, n);
        QFETCH(QList<int>, sizes);
        QList<Record> records;
        // Each record is named by its index, so the joined chunks can be checked to keep the input
        // order.
        for (int i = 0; i < count; ++i) {
            records << parameterRecord(QByteArray::number(i).constData(), ParamTypeUInt32,
                                       static_cast<uint32_t>(i));
        }
        const auto chunks = vela::splitParameterList(records, n);
        QList<int> chunkSizes;
        QList<Record> joined;
        for (const auto& chunk : chunks) {
            chunkSizes << static_cast<int>(chunk.size());
            joined << chunk;
        }
        QCOMPARE(chunkSizes, sizes);
        // The order check runs only when n > 0, since n of 0 returns nothing to join.
        if (n > 0) {
            QCOMPARE(joined.size(), records.size());
            for (int i = 0; i < joined.size(); ++i) {
                QCOMPARE(QByteArray(joined[i].name), QByteArray::number(i));
            }
        }
    }

    // Name matching is case-sensitive. indexOfName returns the first index of a repeated name
    // ("Exposure" appears at 0 and 2, and the result is 0) and returns -1 for an absent name.
    void namesAndRegions() {
        QVERIFY(vela::isImageRoiParameter(QStringLiteral("OffsetY")));
        QVERIFY(!vela::isImageRoiParameter(QStringLiteral("offsety")));
        QVERIFY(vela::isAutoAlgorithmRoiParameter(QStringLiteral("AutoSizeX")));
        QVERIFY(!vela::isAutoAlgorithmRoiParameter(QStringLiteral("Width")));
        QVERIFY(vela::containsImageRoiParameter(
            {parameterRecord("Gain", ParamTypeUInt32), parameterRecord("Height", ParamTypeUInt32)}));
        QVERIFY(!vela::containsAutoAlgorithmRoiParameter({parameterRecord("Height", ParamTypeUInt32)}));
        const QStringList names = {QStringLiteral("Exposure"), QStringLiteral("FrameRate"),
                                   QStringLiteral("Exposure")};
        QCOMPARE(vela::indexOfName(names, QStringLiteral("Exposure")), 0);
        QCOMPARE(vela::indexOfName(names, QStringLiteral("FrameRate")), 1);
        QCOMPARE(vela::indexOfName(names, QStringLiteral("framerate")), -1);
    }

    // A record built from name, type and value as a settings file's element is.
    void recordFromNameTypeValue() {
        Record parameter;
        // An integral value with an unsigned type fills the record and returns true. A fractional
        // value with the Float type is refused, and the call returns false.
        QVERIFY(vela::parameterFromNameTypeValue(QStringLiteral("Exposure"), ParamTypeUInt32, 2, parameter));
        QCOMPARE(vela::parameterValueToString(parameter), QStringLiteral("2"));
        QCOMPARE(parameter.dataType, ParamTypeUInt32);
        Record rejected;
        QVERIFY(!vela::parameterFromNameTypeValue(QStringLiteral("Exposure"), ParamTypeFloat, 2.5, rejected));
    }
};

// The class is declared in this .cpp file with Q_OBJECT, so the generated .moc file must be
// included after it for the signals and slots to link.
LUMORA_QTEST_MAIN(CameraParametersTest)

#include "CameraParametersTest.moc"

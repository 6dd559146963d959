// Camera settings files in a temporary home: which records are written, how each element of a file is read
// (defaults, cuts, rejections), and which parameters never travel between cameras.

#include "cameras/CameraSettingsFile.h"

#include "cameras/CameraParameters.h"
#include "files/ClientFiles.h"

#include "tessel/TextField.h"

#include "ParameterRecords.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cstring>

using Record = tessel::CAMERA_PARAMETER;
using vela::test::parameterRecord;

namespace {

QString nameOf(const Record& parameter) {
    // The name field is read through tessel::readText and converted to a QString.
    return QString::fromStdString(tessel::readText(parameter.name));
}

QStringList namesOf(const QList<Record>& parameters) {
    QStringList names;
    for (const Record& parameter : parameters) {
        names << nameOf(parameter);
    }
    return names;
}

// A settings file with these elements, written as an operator's editor would.
std::filesystem::path writeElements(const QString& fileName, const QJsonArray& elements) {
    // The path resolves inside the app data folder, and mkpath creates any subfolder the name
    // carries, such as import.
    const QString path = vela::appDataFilePath(fileName);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The elements go under a root object's "parameters" key. Rows in unusableFilesReadAsEmpty
    // show that a file without this key, or with a root array, yields nothing.
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("parameters"), elements}}).toJson());
    // Returned as a filesystem path, the form the reader and writer take.
    return path.toStdString();
}

} // namespace

// No init or cleanup runs. The tests share the app data folder and keep apart by using different
// file names, and unusableFilesReadAsEmpty truncates bad.json before each row.
class CameraSettingsFileTest : public QObject {
    Q_OBJECT

private slots:
    void ownFileLiesInTheDataFolder() {
        // The file for a camera is cameraSettings/<name>.json under the app data folder.
        const std::filesystem::path path = vela::cameraSettingsFilePath(QStringLiteral("00001234"));
        QCOMPARE(QString::fromStdString(path.string()),
                 vela::appDataDir().path() + QStringLiteral("/cameraSettings/00001234.json"));
        // The data folder is checked to lie under HOME, so these files stay inside the test's
        // home.
        QVERIFY(QString::fromStdString(path.string()).startsWith(qEnvironmentVariable("HOME")));
    }

    // Only the types a file can hold are written, each as {name, type, value}; the folder is created.
    void writesOnlyStorableTypes() {
        // Nothing exists at this path yet, so the write itself has to create the cameraSettings
        // folder.
        const auto path = vela::cameraSettingsFilePath(QStringLiteral("00000001"));
        Record enumeration = parameterRecord("PixelFormat", ParamTypeEnumeration);
        GeneralUtility::CopyStringToCharArray("BayerRG8", enumeration.value);
        // Of the six records, the Float and Command ones are left out, so four elements are
        // expected, in the given order.
        const QList<Record> written = {parameterRecord("ExposureFloat", ParamTypeFloat, 0x3f800000),
                                       parameterRecord("Width", ParamTypeUInt32, 4000000000U),
                                       parameterRecord("Offset", ParamTypeInt32, static_cast<uint32_t>(-7)),
                                       parameterRecord("ReverseX", ParamTypeBoolean, 1),
                                       parameterRecord("AcquisitionStart", ParamTypeCommand),
                                       enumeration};
        QVERIFY(vela::writeCameraSettingsFile(path, written));

        const auto root = vela::readJsonFile(path);
        QVERIFY(root.has_value());
        const QJsonArray elements = root->value(QStringLiteral("parameters")).toArray();
        QCOMPARE(elements.size(), 4);
        QCOMPARE(elements.at(0).toObject(),
                 (QJsonObject{{"name", "Width"}, {"type", 0}, {"value", 4000000000.0}}));
        QCOMPARE(elements.at(1).toObject(), (QJsonObject{{"name", "Offset"}, {"type", 1}, {"value", -7}}));
        QCOMPARE(elements.at(2).toObject(),
                 (QJsonObject{{"name", "ReverseX"}, {"type", 2}, {"value", true}}));
        QCOMPARE(elements.at(3).toObject(),
                 (QJsonObject{{"name", "PixelFormat"}, {"type", 6}, {"value", "BayerRG8"}}));

        // What was written reads back to the same values.
        const QList<Record> read = vela::readCameraSettingsFile(path);
        QCOMPARE(namesOf(read), (QStringList{"Width", "Offset", "ReverseX", "PixelFormat"}));
        QStringList values;
        for (const Record& parameter : read) {
            values << vela::parameterValueToString(parameter);
        }
        // parameterValueToString turns each read record back into the text of the value that was
        // written.
        QCOMPARE(values, (QStringList{"4000000000", "-7", "true", "BayerRG8"}));
    }

    void writingIntoAFileFails() {
        // A plain file is made where a folder would have to go, so the write below cannot create
        // its folder. The test expects false, not an exception.
        const QString blocker = vela::appDataFilePath(QStringLiteral("notAFolder"));
        QDir().mkpath(vela::appDataDir().path());
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!vela::writeCameraSettingsFile((blocker + QStringLiteral("/x.json")).toStdString(),
                                               {parameterRecord("Width", ParamTypeUInt32, 1)}));
    }

    // Each element on its own: accepted with defaults and cuts, or skipped.
    void readsEachElement() {
        // The 40-character name is expected cut to 31 characters, and the 70-character text cut to
        // 63.
        const QString longName(40, QLatin1Char('N'));
        const QString longText(70, QLatin1Char('t'));
        // In order: a missing type, accepted as UInt32; Float and Command, skipped; an empty name
        // and a missing name, skipped; a bare number, skipped; a name to cut; a text to cut; a
        // negative value; a flag.
        const auto path = writeElements(
            QStringLiteral("import/elements.json"),
            QJsonArray{QJsonObject{{"name", "NoType"}, {"value", 100}},
                       QJsonObject{{"name", "FloatValue"}, {"type", 4}, {"value", 1.5}},
                       QJsonObject{{"name", "CommandValue"}, {"type", 3}, {"value", 0}},
                       QJsonObject{{"name", ""}, {"type", 0}, {"value", 1}},
                       QJsonObject{{"type", 0}, {"value", 1}}, QJsonValue(17),
                       QJsonObject{{"name", longName}, {"type", 0}, {"value", 5}},
                       QJsonObject{{"name", "DeviceUserName"}, {"type", 5}, {"value", longText}},
                       QJsonObject{{"name", "Negative"}, {"type", 1}, {"value", -3}},
                       QJsonObject{{"name", "Flag"}, {"type", 2}, {"value", true}}});

        const QList<Record> read = vela::readCameraSettingsFile(path);
        // The survivors keep their order from the file.
        QCOMPARE(namesOf(read),
                 (QStringList{"NoType", longName.left(31), "DeviceUserName", "Negative", "Flag"}));
        QCOMPARE(read[0].dataType, ParamTypeUInt32);
        QCOMPARE(vela::parameterValueToString(read[0]), QStringLiteral("100"));
        // read[2] is DeviceUserName, element type 5, read as text and cut to 63 characters.
        QCOMPARE(vela::parameterValueToString(read[2]), longText.left(63));
        QCOMPARE(vela::parameterValueToString(read[3]), QStringLiteral("-3"));
        QCOMPARE(vela::parameterValueToString(read[4]), QStringLiteral("true"));
        // Everything else is the record's default: no access mode, cachable, no range or category.
        const Record defaults{};
        for (const Record& parameter : read) {
            QCOMPARE(parameter.accessMode, defaults.accessMode);
            QCOMPARE(parameter.isCachable, defaults.isCachable);
            // Display name and category are expected empty for every record read.
            QCOMPARE(QByteArray(parameter.displayName), QByteArray());
            QCOMPARE(QByteArray(parameter.category), QByteArray());
        }
    }

    // Files that yield no parameter: nothing to load.
    void unusableFilesReadAsEmpty_data() {
        QTest::addColumn<QByteArray>("content");
        // One element has type 4, which is rejected, and the other has an empty name, so nothing
        // survives even though the structure is valid.
        QTest::newRow("only rejected elements")
            << QByteArray(R"({"parameters": [{"name": "X", "type": 4, "value": 1}, {"name": ""}]})");
        QTest::newRow("no parameters key") << QByteArray(R"({"values": []})");
        QTest::newRow("parameters not an array") << QByteArray(R"({"parameters": {"name": "Width"}})");
        QTest::newRow("not JSON") << QByteArray("parameters: Width=5");
        // The root has to be an object. An array of valid elements still yields nothing.
        QTest::newRow("root array") << QByteArray(R"([{"name": "Width", "type": 0, "value": 5}])");
    }
    void unusableFilesReadAsEmpty() {
        QFETCH(QByteArray, content);
        const QString path = vela::appDataFilePath(QStringLiteral("bad.json"));
        QDir().mkpath(vela::appDataDir().path());
        QFile file(path);
        // Truncate makes each row overwrite the last one's content in the shared bad.json.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        QVERIFY(vela::readCameraSettingsFile(path.toStdString()).isEmpty());
        // A file that does not exist also reads as an empty list.
        QVERIFY(
            vela::readCameraSettingsFile(vela::appDataFilePath(QStringLiteral("missing.json")).toStdString())
                .isEmpty());
    }

    // The camera's own names never go into a file nor to a camera; without ignoring access, only writable
    // parameters do.
    void persistableParameters() {
        // withAccessTest is the result expected with access checked (second argument false).
        // ignoringAccess is the result expected with access ignored (true).
        struct Case {
            Record parameter;
            bool withAccessTest;
            bool ignoringAccess;
        };
        // The default access and write-only pass both checks. Read-only and not-available pass
        // only when access is ignored. Lower-case deviceUserName passes where DeviceUserName
        // fails, so the name match is case-sensitive.
        std::vector<Case> cases = {
            {parameterRecord("Gain", ParamTypeUInt32), true, true},
            {parameterRecord("Gain", ParamTypeUInt32, 0, tessel::ACCESS_WRITE_ONLY), true, true},
            {parameterRecord("Gain", ParamTypeUInt32, 0, tessel::ACCESS_READ_ONLY), false, true},
            // As read from a file.
            {parameterRecord("Gain", ParamTypeUInt32, 0, tessel::ACCESS_NOT_AVAILABLE), false, true},
            {parameterRecord("deviceUserName", ParamTypeString), true, true},
        };
        // These names fail both checks, whatever their access.
        for (const char* name : {"CCMIndex", "CCMValue", "GevSCPSPacketSize", "LUTIndex", "LUTValue",
                                 "DeviceUserName", "GPI_5_Debounce_Count", "GPI_5_Mode", "UartTxData"}) {
            cases.push_back({parameterRecord(name, ParamTypeUInt32), false, false});
        }
        for (const Case& c : cases) {
            // The failure message gives the parameter's name and its numeric access mode, so a
            // failing case can be told apart.
            const QByteArray name =
                QByteArray(c.parameter.name) + " access " + QByteArray::number(c.parameter.accessMode);
            QVERIFY2(vela::isPersistableParameter(c.parameter, false) == c.withAccessTest, name.constData());
            QVERIFY2(vela::isPersistableParameter(c.parameter, true) == c.ignoringAccess, name.constData());
        }
    }

    // Excluded names read from a file are read, and then filtered out before anything is sent.
    void excludedNamesReadButNotSent() {
        const auto path = writeElements(
            QStringLiteral("import/excluded.json"),
            QJsonArray{QJsonObject{{"name", "GevSCPSPacketSize"}, {"type", 0}, {"value", 9000}},
                       QJsonObject{{"name", "Gain"}, {"type", 0}, {"value", 3}},
                       QJsonObject{{"name", "DeviceUserName"}, {"type", 5}, {"value", "cam-a"}}});
        // The reader itself filters nothing: all three elements come back, the excluded names
        // included.
        const QList<Record> read = vela::readCameraSettingsFile(path);
        QCOMPARE(read.size(), 3);
        // Records read from a file carry no usable access mode, like the not-available case above,
        // so the filter is called ignoring access. Only Gain is left.
        QCOMPARE(namesOf(vela::filterPersistableParameters(read, true)), QStringList{"Gain"});
        // Nor are they written, whatever their access.
        const QList<Record> written = vela::filterPersistableParameters(
            {parameterRecord("GevSCPSPacketSize", ParamTypeUInt32, 9000),
             parameterRecord("Gain", ParamTypeUInt32, 3),
             parameterRecord("Width", ParamTypeUInt32, 64, tessel::ACCESS_READ_ONLY)},
            false);
        // With access checked, read-only Width drops out along with the excluded name.
        QCOMPARE(namesOf(written), QStringList{"Gain"});
    }
};

LUMORA_QTEST_MAIN(CameraSettingsFileTest)

#include "CameraSettingsFileTest.moc"

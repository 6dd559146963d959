// The client's file helpers through real files in a temporary environment.

#include "TestEnvironment.h"
#include "files/ClientFiles.h"
#include "files/ClientGeneralUtility.h"
#include "shell_files_test_support.h"
#include "tessel/Protocol.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QtTest>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// Registers std::optional<QByteArray> as a metatype so QTest can carry it in a data column, where
// an empty optional (variable unset) must stay distinct from an empty byte array (variable set to
// nothing).
Q_DECLARE_METATYPE(std::optional<QByteArray>)

using vela::test::readAll;
using vela::test::writeAll;

namespace {

// toStdString gives UTF-8 bytes, so QString paths built here compare directly with the
// std::filesystem::path values the helpers return.
std::filesystem::path toPath(const QString& text) {
    return std::filesystem::path(text.toStdString());
}

// The size argument sets the length of the padding string, so each extra character makes the
// written JSON one byte larger; sampleObject(32 * 1024) therefore cannot fit once the scratch file
// system is full.
QJsonObject sampleObject(int size) {
    return QJsonObject{{"servers", QJsonArray{"10.0.0.1", "10.0.0.2"}}, {"padding", QString(size, 'x')}};
}

} // namespace

// Each test that touches files or variables constructs its own TemporaryEnvironment and works only
// under its root() or home().
class ShellFilesTest : public QObject {
    Q_OBJECT

private slots:
    // The rows fix the joining rules: empty segments are dropped, backslashes become forward
    // slashes, and "a/" with "/b" meet in one slash, while "a" with "//b" still yields "a//b".
    void joinPaths_data() {
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QString>("joined");
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("empty segments only") << QStringList{"", ""} << "";
        QTest::newRow("a and b") << QStringList{"a", "b"} << "a/b";
        QTest::newRow("empty ones skipped") << QStringList{"", "a", "", "b"} << "a/b";
        QTest::newRow("backslashes") << QStringList{"C:\\data", "file.json"} << "C:/data/file.json";
        QTest::newRow("one slash between") << QStringList{"a/", "/b"} << "a/b";
        QTest::newRow("double slash keeps one") << QStringList{"a", "//b"} << "a//b";
    }
    void joinPaths() {
        QFETCH(QStringList, segments);
        QFETCH(QString, joined);
        QCOMPARE(vela::joinPaths(segments), joined);
    }

    // Only the last extension is removed and either separator ends the folder part, so
    // "dir\\name.tar.gz" gives "name.tar".
    void fileBaseName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("baseName");
        QTest::newRow("no extension") << "archive"
                                      << "archive";
        QTest::newRow("backslash, two extensions") << "dir\\name.tar.gz"
                                                   << "name.tar";
        QTest::newRow("slash, dotted name") << "projects/take.v2.json"
                                            << "take.v2";
    }
    void fileBaseName() {
        QFETCH(QString, path);
        QFETCH(QString, baseName);
        QCOMPARE(vela::fileBaseName(path), baseName);
    }

    // Only %X% in exactly that case is replaced, and an unset or empty variable leaves it as
    // written; with X set to C:/p, "%Y%;%x%;%X%" becomes "%Y%;%x%;C:/p".
    void expandEnvironmentVariable_data() {
        QTest::addColumn<std::optional<QByteArray>>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expanded");
        QTest::newRow("unset") << std::optional<QByteArray>() << "%X%/bin"
                               << "%X%/bin";
        QTest::newRow("empty") << std::optional<QByteArray>("") << "%X%/bin"
                               << "%X%/bin";
        QTest::newRow("set") << std::optional<QByteArray>("C:/p") << "%X%/bin"
                             << "C:/p/bin";
        QTest::newRow("other names and case left") << std::optional<QByteArray>("C:/p") << "%Y%;%x%;%X%"
                                                   << "%Y%;%x%;C:/p";
    }
    void expandEnvironmentVariable() {
        QFETCH(std::optional<QByteArray>, value);
        QFETCH(QString, text);
        QFETCH(QString, expanded);
        vela::test::TemporaryEnvironment environment;
        // An empty optional unsets X, which the "unset" row relies on.
        environment.set("X", value);
        QCOMPARE(vela::expandEnvironmentVariable(text, "X"), expanded);
    }

    // The data folder is a dot-folder named after the application under the environment's home;
    // appDataFilePath returns a QString while the other helpers return std::filesystem::path, so
    // each is compared in its own type.
    void dataFolderPaths() {
        vela::test::TemporaryEnvironment environment;
        const QString dataFolder = environment.home() + "/." + QCoreApplication::applicationName();
        QCOMPARE(vela::appDataDir().absolutePath(), dataFolder);
        QCOMPARE(vela::appSettingsFilePath(), toPath(dataFolder + "/appSettings.json"));
        QCOMPARE(vela::systemInfoFilePath(), toPath(dataFolder + "/systemInfo.json"));
        QCOMPARE(vela::appDataFilePath("exportConfig.json"), dataFolder + "/exportConfig.json");
        QCOMPARE(vela::configDirPath(), toPath(environment.lumoraProDir() + "/config"));
        // With LUMORA_PRO_DIR unset, configDirPath falls back to the relative path "config".
        environment.set("LUMORA_PRO_DIR", std::nullopt);
        QCOMPARE(vela::configDirPath(), std::filesystem::path("config"));
    }

    // A well-formed top-level array still yields a value, but an empty object; broken JSON and an
    // empty file yield no value at all.
    void readJsonFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<QJsonObject>("object");
        QTest::newRow("object") << QByteArray(R"({"a": 1})") << true << QJsonObject{{"a", 1}};
        QTest::newRow("array gives empty object") << QByteArray("[1, 2]") << true << QJsonObject{};
        QTest::newRow("broken") << QByteArray(R"({"a": )") << false << QJsonObject{};
        QTest::newRow("empty file") << QByteArray() << false << QJsonObject{};
    }
    void readJsonFile() {
        QFETCH(QByteArray, content);
        QFETCH(bool, hasValue);
        QFETCH(QJsonObject, object);
        vela::test::TemporaryEnvironment environment;
        const QString path = environment.root() + "/file.json";
        writeAll(path, content);
        const auto read = vela::readJsonFile(toPath(path));
        QCOMPARE(read.has_value(), hasValue);
        if (hasValue) {
            QCOMPARE(*read, object);
        }
        // A file that does not exist also yields no value, checked again on every row.
        QVERIFY(!vela::readJsonFile(toPath(environment.root() + "/missing.json")).has_value());
    }

    void readFileBytes() {
        vela::test::TemporaryEnvironment environment;
        // The length is passed explicitly because the content starts with a NUL byte, at which the
        // plain const char* constructor would stop.
        const QByteArray content("\x00\x01binary\xff", 9);
        writeAll(environment.root() + "/blob", content);
        const std::vector<uint8_t> bytes = vela::readFileBytes(toPath(environment.root() + "/blob"));
        // The byte vector is turned back into a QByteArray so the comparison is byte for byte.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())), content);
        // A missing file yields an empty vector instead of an error.
        QVERIFY(vela::readFileBytes(toPath(environment.root() + "/missing")).empty());
    }

    void writeJsonFileCreatesFoldersAndReadsBack() {
        vela::test::TemporaryEnvironment environment;
        // Three missing folders sit above the target, so the write must create the whole chain.
        const QString path = environment.root() + "/a/b/c/systemInfo.json";
        const QJsonObject object = sampleObject(10);
        QVERIFY(vela::writeJsonFile(toPath(path), object));
        QCOMPARE(vela::readJsonFile(toPath(path)), std::optional(object));
        // The temporary file of the atomic write must not leave the file readable to its owner only.
        struct stat info {};
        QCOMPARE(::stat(path.toUtf8().constData(), &info), 0);
        // umask can only be read by setting it, so it is set to 0 and restored right away.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // The expected bits are what a plain file creation gives: with a umask of 022, 0666 & ~022
        // is 0644.
        QCOMPARE(info.st_mode & 0777, 0666 & ~mask);
        // Replacing keeps no stray temporary files beside it.
        QVERIFY(vela::writeJsonFile(toPath(path), sampleObject(20)));
        // QDir::Hidden is included so a dot-named temporary file left by the replacement would be
        // counted.
        QCOMPARE(QDir(environment.root() + "/a/b/c").entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // A write that cannot complete returns false and leaves the previous file as it was.
    void writeJsonFileFailureKeepsPreviousFile_data() {
        QTest::addColumn<bool>("fillFileSystem");
        QTest::newRow("read-only folder") << false;
        QTest::newRow("file system full to the last block") << true;
    }
    void writeJsonFileFailureKeepsPreviousFile() {
        QFETCH(bool, fillFileSystem);
        vela::test::TemporaryEnvironment environment;
        const QString folder = environment.root() + "/disk";
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/appSettings.json";
        const bool asRoot = ::geteuid() == 0;

        // The scratch file system exists only in the rows that need it; its destructor unmounts it
        // when the test ends.
        std::optional<vela::test::ScratchFileSystem> scratch;
        if (fillFileSystem || asRoot) {
            // Root writes through permission bits, so a read-only folder has to be a read-only file system.
            scratch.emplace(folder, 64 * 1024);
            if (!scratch->isMounted()) {
                QSKIP(qPrintable("needs a scratch tmpfs: " + scratch->error()));
            }
        }
        // A good file has to exist before writing is blocked, so there is a previous state to
        // compare against.
        QVERIFY(vela::writeJsonFile(toPath(path), sampleObject(10)));
        const QByteArray previous = readAll(path);
        QVERIFY(!previous.isEmpty());

        if (fillFileSystem) {
            QVERIFY(scratch->fill("filler"));
        } else if (asRoot) {
            QVERIFY(scratch->remountReadOnly());
        } else {
            // Owner read and execute without write: the folder can still be listed and its file
            // read, but no entry can be created or renamed in it.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }

        // The large object makes the write need new blocks or a new entry, which each of the three
        // blocking methods refuses.
        QVERIFY(!vela::writeJsonFile(toPath(path), sampleObject(32 * 1024)));
        QCOMPARE(readAll(path), previous);
        // Only the original file, plus the filler in the full row, may remain: no temporary file
        // is left. QDir::Name keeps the order fixed.
        QStringList expected{"appSettings.json"};
        if (fillFileSystem) {
            expected.append("filler");
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        // Gives the owner back write access to the folder, which the read-only-folder row removed.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void copyFileToPath() {
        vela::test::TemporaryEnvironment environment;
        const QString source = environment.root() + "/camera.json";
        writeAll(source, "settings");
        std::string error;

        // One missing folder is made.
        const QString oneLevel = environment.root() + "/new/camera.json";
        // The "new" folder does not exist yet and is created for the copy.
        QVERIFY(vela::copyFileToPath(toPath(source), toPath(oneLevel), error));
        QCOMPARE(readAll(oneLevel), QByteArray("settings"));

        // Two missing folders are the caller's mistake: raised, and nothing copied or created.
        const QString twoLevels = environment.root() + "/x/y/camera.json";
        // A missing grandparent is not created: the call throws std::filesystem::filesystem_error
        // instead of returning false.
        QVERIFY_EXCEPTION_THROWN(vela::copyFileToPath(toPath(source), toPath(twoLevels), error),
                                 std::filesystem::filesystem_error);
        // The failed call leaves no partial folder behind.
        QVERIFY(!QFileInfo::exists(environment.root() + "/x"));

        // Overwrites an existing target.
        writeAll(source, "newer");
        QVERIFY(vela::copyFileToPath(toPath(source), toPath(oneLevel), error));
        QCOMPARE(readAll(oneLevel), QByteArray("newer"));

        const QString missing = environment.root() + "/missing.json";
        // A missing source returns false and puts a message naming the full path into the error
        // out-parameter.
        QVERIFY(!vela::copyFileToPath(toPath(missing), toPath(oneLevel), error));
        QCOMPARE(QString::fromStdString(error),
                 "The file " + missing + " does not exist or is not a regular file.");
        // A folder as the source also fails, since it is not a regular file.
        QVERIFY(!vela::copyFileToPath(toPath(environment.root() + "/new"), toPath(oneLevel), error));
    }

    void copyFileToDirectory() {
        vela::test::TemporaryEnvironment environment;
        const QString source = environment.root() + "/lut.json";
        writeAll(source, "lut");
        const QDir target(environment.root() + "/export/luts");
        // Both "export" and "luts" are missing, and the copy still succeeds, keeping the source's
        // file name.
        QVERIFY(vela::copyFileToDirectory(QFile(source), target));
        QCOMPARE(readAll(target.filePath("lut.json")), QByteArray("lut"));
        // An existing file of that name is left alone.
        writeAll(source, "changed");
        // Unlike copyFileToPath, an existing target of that name makes the copy fail and is left
        // unchanged.
        QVERIFY(!vela::copyFileToDirectory(QFile(source), target));
        QCOMPARE(readAll(target.filePath("lut.json")), QByteArray("lut"));
        QVERIFY(!vela::copyFileToDirectory(QFile(environment.root() + "/missing"), target));
    }

    void conversions() {
        // Non-string array entries become empty strings so positions are kept; toStdStringVector
        // encodes as UTF-8, so ü becomes two bytes; quoted only wraps the text in double quotes,
        // leaving inner quotes and backslashes as they are.
        QCOMPARE(vela::jsonArrayToStringList(QJsonArray{"a", 1, "ü"}), (QStringList{"a", "", "ü"}));
        QCOMPARE(vela::toStdStringVector({"a", "ü"}), (std::vector<std::string>{"a", "\xc3\xbc"}));
        QCOMPARE(vela::quoted(R"(C:\Program Files\a "b")"), QString(R"("C:\Program Files\a "b"")"));
    }

    // Lookup ignores case, accepts names with or without the Packed suffix, and gives 0 for
    // unknown or empty names.
    void pixelFormatFromName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("code");
        QTest::newRow("RGB8") << "RGB8" << 0x02180014u;
        QTest::newRow("rgb8packed") << "rgb8packed" << 0x02180014u;
        QTest::newRow("Mono16 unknown") << "Mono16" << 0u;
        QTest::newRow("mono8") << "mono8" << 0x01080001u;
        QTest::newRow("BayerRG12Packed") << "BayerRG12Packed" << 0x010C002Bu;
        QTest::newRow("BayerGB10Packed") << "BAYERGB10PACKED" << 0x010C0028u;
        QTest::newRow("yuv444packed") << "yuv444packed" << 0x02180020u;
        QTest::newRow("empty") << "" << 0u;
    }
    void pixelFormatFromName() {
        QFETCH(QString, name);
        QFETCH(uint, code);
        QCOMPARE(GeneralUtility::PixelFormatFromName(name.toStdString()), code);
    }

    // Every name the shared protocol table knows must give the same code here.
    void pixelFormatFromNameAgreesWithProtocolTable() {
        for (const char* name :
             {"Mono8",        "Mono10",      "Mono10Packed",    "Mono12",      "Mono12Packed",
              "BayerGR8",     "BayerRG8",    "BayerGB8",        "BayerBG8",    "BayerGR10",
              "BayerRG10",    "BayerGB10",   "BayerBG10",       "BayerGR12",   "BayerRG12",
              "BayerGB12",    "BayerBG12",   "BayerBG12Packed", "RGB8Packed",  "BGR8Packed",
              "RGB10Packed",  "BGR10Packed", "RGB12Packed",     "BGR12Packed", "YUV411Packed",
              "YUV422Packed", "YUV444Packed"}) {
            // Checked first so that a name both sides reject, each returning 0, cannot pass the
            // equality below.
            QVERIFY2(tessel::pixelFormatCode(name) != 0, name);
            QVERIFY2(GeneralUtility::PixelFormatFromName(name) == tessel::pixelFormatCode(name), name);
        }
    }

    void firmwareUpdateTypeName() {
        QCOMPARE(GeneralUtility::FirmwareUpdateTypeName(tessel::FIRMWARE_IMAGE), std::string("Firmware"));
        QCOMPARE(GeneralUtility::FirmwareUpdateTypeName(tessel::FIRMWARE_XML), std::string("XML"));
        // Values outside the enum, such as 7 or -1, give "Invalid"; a plain int 1 gives the same
        // name as FIRMWARE_XML.
        QCOMPARE(GeneralUtility::FirmwareUpdateTypeName(static_cast<tessel::FirmwareUpdateType>(7)),
                 std::string("Invalid"));
        QCOMPARE(GeneralUtility::FirmwareUpdateTypeName(1), std::string("XML"));
        QCOMPARE(GeneralUtility::FirmwareUpdateTypeName(-1), std::string("Invalid"));
    }
};

// The class is declared in this .cpp with Q_OBJECT, so the moc output generated from it is
// included at the end.
LUMORA_QTEST_GUILESS_MAIN(ShellFilesTest)
#include "shell_files_test.moc"

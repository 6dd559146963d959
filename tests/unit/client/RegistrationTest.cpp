// The client's type registrations against the tables of QML names and cross-thread value types. A class is
// registered by the change that builds it: the names not built yet are listed in kStillMissing, a list that
// only shrinks. The test prints what is still missing and fails on a missing name that is not listed.

#include "app/Registration.h"

#include "tessel/Records.h"

#include "TestEnvironment.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <cstring>

namespace {

// One cross-thread value type. The name is looked up as the exact text Qt holds it under, and a
// nonzero sizeBytes must equal Qt's size for that type.
struct MetaTypeEntry {
    const char* name;
    int sizeBytes; // 0: not checked (enums, containers, values)
};

// QML type names expected in the client's module. registrationsMatchTheTables checks these and
// kUncreatable in the same way, only that each name resolves. Creation itself is tried only for
// UIntValidator, in qmlCreatesTheCreatableTypes.
const char* const kCreatable[] = {
    "CLumoraBackEnd",    "LogMessageListModel",   "LogMessageLevelFilterProxyModel", "Histogram",
    "CThumbnailPainter", "CThumbnailPainterLive", "CThumbnailPainterPlayBack",       "UIntValidator"};

// QML type names that must resolve in the module. Whether QML may create each one is not checked
// here.
const char* const kUncreatable[] = {"Server",
                                    "DisplayGroup",
                                    "DisplayGroupList",
                                    "Camera",
                                    "CameraInfo",
                                    "CameraStatus",
                                    "CameraParameterTree",
                                    "Nic",
                                    "ServerStatus",
                                    "IDeviceHost",
                                    "IRecordingDevice",
                                    "IStorageDevice",
                                    "StorageDevice",
                                    "StorageDeviceList",
                                    "StorageDeviceGroup",
                                    "StorageDeviceGroupList",
                                    "CudaDevice",
                                    "CudaProcessingTask",
                                    "Exportable",
                                    "Notes",
                                    "PlaybackManager",
                                    "PlaybackSpeed",
                                    "CQmlCameraParameter",
                                    "RecordCameraData",
                                    "RecordCapture",
                                    "RecordingManager",
                                    "RecordProject",
                                    "RecordTake",
                                    "ServerExportStatus",
                                    "ExportServer",
                                    "ServerInfo",
                                    "StatusSeverityLevel",
                                    "RegionOfInterest",
                                    "PointOfInterest",
                                    "Lut",
                                    "TaskParameter",
                                    "TaskIoParameter",
                                    "RtmpEndpoint",
                                    "PipelineManager",
                                    "ProcessingTask",
                                    "PluginTask",
                                    "DiskSavingTask",
                                    "DiskSavingGroupTask",
                                    "NvencTask",
                                    "RtmpTask",
                                    "CameraTask"};

// Every entry must be found by QMetaType::type under exactly this spelling, so a type registered
// under other text shows as missing. The record sizes pin each struct's layout: tessel::Result
// must be 260 bytes, and a field added to it fails the size check even though the name still
// resolves.
const MetaTypeEntry kMetaTypes[] = {
    // Protocol records with their sizes on the wire.
    {"tessel::Result", 260},
    {"tessel::CAMERA_PARAMETER", 364},
    {"tessel::THUMBNAIL_CAMERA_STATUS", 64},
    {"tessel::NicInfo", 200},
    {"tessel::CAMERA_CONFIGURATION", 284},
    {"tessel::OpenCameraResponseInfo", 272},
    {"tessel::OpenCameraRequestInfo", 288},
    {"tessel::StreamingRequestInfo", 24},
    {"tessel::StreamingResponseInfo", 268},
    {"tessel::StopStreamingResponseInfo", 8},
    {"tessel::StartRecordingRequestInfo", 8880},
    {"tessel::StartRecordingResponseInfo", 268},
    {"tessel::ResponseInfo", 8},
    {"tessel::StorageDeviceUsage", 16},
    {"tessel::StorageDeviceFormatProgress", 1352},
    {"tessel::CreateRamDiskRequest", 516},
    {"tessel::CreateRamDiskResponse", 1096},
    {"tessel::CameraIpInfo", 36},
    {"tessel::CameraDiscoveryInfo", 216},
    {"tessel::RecordingTimestamp", 28},
    {"tessel::StorageDeviceMount", 1090},
    {"tessel::SystemDeviceInfo", 40288},
    {"tessel::SetNicConfigRequest", 164},
    {"tessel::SetNicConfigResponse", 168},
    {"tessel::SetNicConfigRequestList", 10504},
    {"tessel::SetNicConfigResponseList", 10760},
    {"tessel::ExportImagePaths", 512},
    {"tessel::ExportImageRange", 8},
    {"tessel::ExportProgressInfo", 24},
    {"tessel::ExportError", 516},
    {"tessel::ExportJob", 39696},
    {"tessel::ServerHostInfo", 33144},
    {"tessel::SystemStatus", 4128},
    {"tessel::RecordingMetadata", 584},
    {"tessel::PlaybackSpeedMultiplier", 8},
    {"tessel::PlaybackRequestInvariants", 268},
    {"tessel::PlaybackPropertyInfo", 20},
    {"tessel::RecordingProgressUpdate", 24},
    {"tessel::CameraCapsResponseInfo", 12},
    {"tessel::StopRecordingResponseInfo", 592},
    {"tessel::FirmwareUpdateResponseInfo", 784},
    {"tessel::FirmwareUpdateStatus", 268},
    {"tessel::StartPipelineRequestInfo", 400004},
    {"tessel::StartPipelineResponseInfo", 260},
    {"tessel::GetCurrentTimestampResponseInfo", 16},
    // Enumerations, 32 bits each.
    {"tessel::Error", 4},
    {"tessel::FirmwareUpdateType", 4},
    {"vela::CQmlCameraParameter::BROADCAST_TYPE", 4},
    {"vela::RecordCapture::RECORD_CAPTURE_TYPE", 4},
    {"vela::CudaProcessingTask::Type", 4},
    {"vela::SshConnection::SshError", 4},
    {"vela::LogLevel", 4},
    {"vela::ProcessingTask::Type", 4},
    {"vela::Camera::StreamSetting", 4},
    // Alias of the unsigned 32-bit integer.
    {"tessel::serial_id_t", 4},
    // Values and containers.
    {"vela::RegionOfInterestData<int>", 0},
    {"QList<tessel::CAMERA_PARAMETER>", 0},
    {"QVector<unsigned int>", 0},
    {"QVector<tessel::CameraIpInfo>", 0},
    {"QVector<QImage>", 0},
    {"std::shared_ptr<vela::CThumbnailBuffer>", 0},
    {"QHostAddress", 0},
    {"std::string", 0},
    {"std::filesystem::path", 0},
    {"std::vector<tessel::CAMERA_PARAMETER>", 0},
    {"std::vector<tessel::OpenCameraResponseInfo>", 0},
    {"std::vector<tessel::OpenCameraRequestInfo>", 0},
    {"std::vector<tessel::StreamingRequestInfo>", 0},
    {"std::vector<tessel::StreamingResponseInfo>", 0},
    {"std::vector<tessel::StopStreamingResponseInfo>", 0},
    {"std::vector<tessel::StartRecordingRequestInfo>", 0},
    {"std::vector<tessel::StartRecordingResponseInfo>", 0},
    {"std::vector<tessel::StopRecordingResponseInfo>", 0},
    {"std::vector<tessel::SetRecordLimitRequestInfo>", 0},
    {"std::vector<tessel::SetRecordLimitResponseInfo>", 0},
    {"std::vector<tessel::GetRecordLimitInfoResponseInfo>", 0},
    {"std::vector<tessel::ResponseInfo>", 0},
    {"std::vector<tessel::CameraDiscoveryInfo>", 0},
    {"std::vector<tessel::ExportError>", 0},
    {"std::vector<tessel::ExportJob>", 0},
    {"std::vector<tessel::serial_id_t>", 0},
    {"std::vector<std::string>", 0},
    {"std::vector<tessel::PluginInfo>", 0},
    {"std::vector<tessel::DeletePathRequestInfo>", 0},
    {"std::vector<tessel::DeletePathResponseInfo>", 0},
    {"std::vector<vela::Camera*>", 0},
    // The graph toolkit's node pointers, in a vector and constant.
    {"std::vector<platform::graph::Node*>", 0},
    {"const platform::graph::Node*", 0},
};

// Registered by the changes that build these classes; remove a name here once it is registered.
const QSet<QString> kStillMissing = {};

// True when the name resolves in the client's module at the module's major and minor version.
// qmlTypeId gives -1 for a name that is not registered there.
bool qmlTypeRegistered(const char* name) {
    return qmlTypeId(vela::kQmlModuleUri, vela::kQmlModuleMajor, vela::kQmlModuleMinor, name) >= 0;
}

} // namespace

// A test type for the refusal text of uncreatable types.
class NotForQml : public QObject {
    Q_OBJECT
};

// Carries a record across threads in a queued signal, as a server's worker thread does.
class RecordSender : public QObject {
    Q_OBJECT
signals:
    // Takes the record by value, so a queued connection must copy it, and the type must be known
    // to the meta-type system.
    void sent(tessel::Result result);
};

// Lives on the worker thread in the cross-thread test and records what arrived and where it ran.
class RecordReceiver : public QObject {
    Q_OBJECT
public:
    // Set by receive on the worker thread: the record's message text and the thread the slot ran
    // in.
    QString text;
    QThread* thread = nullptr;
public slots:
    // Copies the message up to its first zero byte as Latin-1 text.
    void receive(tessel::Result result) {
        text = QString::fromLatin1(result.message);
        thread = QThread::currentThread();
    }
};

// Registers the types once. It then checks the registrations against the tables, checks that
// repeating them changes nothing, checks that QML creates or refuses types as registered, and
// checks that a record crosses threads in a queued signal.
class RegistrationTest : public QObject {
    Q_OBJECT

private slots:
    // Registration runs once for the whole test case, and both calls must report success.
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
    }

    void registrationsMatchTheTables() {
        // Gathers every QML name and meta type that does not resolve, across all three tables,
        // before judging any of them.
        QStringList missing;
        for (const char* name : kCreatable) {
            if (!qmlTypeRegistered(name)) {
                missing << QString::fromLatin1(name);
            }
        }
        for (const char* name : kUncreatable) {
            if (!qmlTypeRegistered(name)) {
                missing << QString::fromLatin1(name);
            }
        }
        for (const auto& entry : kMetaTypes) {
            // UnknownType means no type is registered under this spelling. Such a name is noted
            // and its size is not checked.
            const int id = QMetaType::type(entry.name);
            if (id == QMetaType::UnknownType) {
                missing << QString::fromLatin1(entry.name);
                continue;
            }
            if (entry.sizeBytes != 0) {
                // A size mismatch fails at once, naming the type and both sizes, for example
                // "tessel::Result is 264 bytes, not 260".
                QVERIFY2(QMetaType::sizeOf(id) == entry.sizeBytes,
                         qPrintable(QStringLiteral("%1 is %2 bytes, not %3")
                                        .arg(entry.name)
                                        .arg(QMetaType::sizeOf(id))
                                        .arg(entry.sizeBytes)));
            }
        }

        // The missing list is printed even when it is empty, so each run shows how far
        // registration has come.
        qInfo().noquote() << "Still missing (" << missing.size()
                          << "):" << missing.join(QStringLiteral(", "));
        QStringList unexpected;
        for (const auto& name : missing) {
            // With kStillMissing empty, every missing name lands here and fails the test.
            if (!kStillMissing.contains(name)) {
                unexpected << name;
            }
        }
        // Fails with the list of names that are neither registered nor listed in kStillMissing.
        QVERIFY2(unexpected.isEmpty(),
                 qPrintable(QStringLiteral("not registered: ") + unexpected.join(", ")));
        // A listed name that now resolves only produces a note, not a failure, so the list can be
        // shortened afterwards.
        for (const auto& name : kStillMissing) {
            if (!missing.contains(name)) {
                qInfo().noquote() << name << "is registered now: drop it from kStillMissing";
            }
        }
    }

    // Ids taken before a second round of registration must be unchanged after it. A repeated call
    // must neither fail nor register a type anew.
    void secondCallsRegisterNothingTwice() {
        const int validatorType = qmlTypeId("LumoraPro", 1, 0, "UIntValidator");
        const int backEndType = qmlTypeId("LumoraPro", 1, 0, "CLumoraBackEnd");
        const int resultType = QMetaType::type("tessel::Result");
        // The first id must be valid, or the comparisons below could pass on two equal failed
        // lookups.
        QVERIFY(validatorType >= 0);
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        QCOMPARE(qmlTypeId("LumoraPro", 1, 0, "UIntValidator"), validatorType);
        QCOMPARE(qmlTypeId("LumoraPro", 1, 0, "CLumoraBackEnd"), backEndType);
        QCOMPARE(QMetaType::type("tessel::Result"), resultType);
    }

    void qmlCreatesTheCreatableTypes() {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // An inline component that imports the module at 1.0. Setting bottom and top shows the
        // type's properties are reachable from QML.
        component.setData("import LumoraPro 1.0\nUIntValidator { bottom: 10; top: 20 }", QUrl());
        std::unique_ptr<QObject> validator(component.create());
        QVERIFY2(validator, qPrintable(component.errorString()));
        // The property reads back as it was set.
        QCOMPARE(validator->property("top").toUInt(), 20u);
    }

    void qmlRefusesUncreatableTypesWithTheReason() {
        // Registered here, during the test, so the refusal comes from the client's own
        // uncreatable-type helper.
        vela::registerUncreatableQmlType<NotForQml>("NotForQml");
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import LumoraPro 1.0\nNotForQml {}", QUrl());
        std::unique_ptr<QObject> object(component.create());
        // Creation must fail and return no object.
        QVERIFY(!object);
        // The component's error text must hold this refusal sentence.
        QVERIFY2(component.errorString().contains(QStringLiteral("Can't create NotForQml from qml directly")),
                 qPrintable(component.errorString()));
    }

    void recordsCrossThreadsInQueuedSignals() {
        QThread worker;
        RecordSender sender;
        RecordReceiver receiver;
        // Moved before the worker starts, so receive runs on the worker thread and the queued
        // connection has to carry the record across.
        receiver.moveToThread(&worker);
        worker.start();
        // Connected by the signal's text, as queued connections look the argument type up by name.
        QVERIFY(connect(&sender, SIGNAL(sent(tessel::Result)), &receiver, SLOT(receive(tessel::Result)),
                        Qt::QueuedConnection));
        tessel::Result result;
        // The message is the only field checked on arrival.
        std::strcpy(result.message, "reply from the worker");
        emit sender.sent(result);
        // Waits until the queued call has been delivered and has run on the worker.
        QTRY_COMPARE(receiver.text, QStringLiteral("reply from the worker"));
        // On the worker, currentThread returns the QThread object that runs it, so the slot's
        // recorded thread equals &worker.
        QCOMPARE(receiver.thread, &worker);
        // The thread is stopped and joined before the QThread object is destroyed at the end of
        // the scope.
        worker.quit();
        worker.wait();
    }
};

LUMORA_QTEST_MAIN(RegistrationTest)
#include "RegistrationTest.moc"

// GPU processing tasks on a server object that never reaches a network: the encoder task's settings and
// its recording-device choice following the server's disks, groups and RTMP endpoints; plug-in tasks from a
// plug-in's description and from the system file; their parameter records for the start-recording request;
// and the server's plug-in list deciding which plug-in tasks are available.

#include "devices/CudaDevice.h"
#include "devices/CudaNvencTask.h"
#include "devices/CudaPluginTask.h"
#include "devices/Plugin.h"
#include "devices/RtmpEndpoint.h"
#include "devices/StorageDeviceList.h"
#include "devices/TaskParameterDefinitions.h"

#include "../servers/ServerTestSupport.h"
#include "PluginTestSupport.h"
#include "TestEnvironment.h"
#include "app/Registration.h"

#include "tessel/TextField.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>

using vela::CudaDevice;
using vela::CudaNvencTask;
using vela::CudaPluginTask;
using vela::CudaProcessingTask;
using vela::IRecordingDevice;
using vela::Plugin;
using vela::Server;
using vela::TaskIoParameter;
using vela::TaskParameter;
using vela::test::describedParameter;
using vela::test::optionTexts;
using vela::test::port;
using vela::test::putNumber;

namespace {

// QJsonDocument::fromJson yields a null document on malformed text, so a bad literal gives an
// empty object here rather than an error.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// A plug-in with a parameter of each kind (and one of a kind the client does not know), a frame input, an
// input of an unknown kind and a box-list output.
tessel::PluginInfo markerDescription(bool loaded = true, bool compatible = true) {
    tessel::PluginInfo info;
    GeneralUtility::CopyStringToCharArray("Marker", info.name);
    GeneralUtility::CopyStringToCharArray("1.2", info.apiVersion);
    info.isLoaded = loaded;
    info.isCompatible = compatible;
    PluginParameterInfo label = describedParameter(0, "Label");
    // Text values are copied into the raw value field as characters, numbers are written into it
    // by putNumber.
    GeneralUtility::CopyStringToCharArray("centre", label.value);
    PluginParameterInfo width = describedParameter(1, "Line width");
    putNumber(int32_t{3}, width.value);
    PluginParameterInfo share = describedParameter(2, "Box share");
    putNumber(0.25F, share.value);
    PluginParameterInfo colour = describedParameter(4, "Colour");
    // The stored value 2 indexes the three option texts below, so a task made from this shows
    // Green selected.
    putNumber(int32_t{2}, colour.value);
    for (const char* text : {"White", "Red", "Green"}) {
        char entry[256];
        GeneralUtility::CopyStringToCharArray(text, entry);
        colour.options.push_back(entry);
    }
    PluginParameterInfo notes = describedParameter(3, "Notes file");
    GeneralUtility::CopyStringToCharArray("/tmp/notes.txt", notes.value);
    for (const PluginParameterInfo& parameter :
         {label, width, share, colour, describedParameter(9, "Mystery"), notes}) {
        info.parameters.push_back(parameter);
    }
    info.inputs.push_back(port(0, "FrameInput"));
    // Telemetry is of an unknown kind and is dropped, leaving the task one input.
    info.inputs.push_back(port(7, "Telemetry"));
    info.outputs.push_back(port(1, "Boxes"));
    return info;
}

// Keeps the task's own order, so comparing the list also checks the order.
QStringList parameterNames(const CudaProcessingTask& task) {
    QStringList names;
    for (const TaskParameter* parameter : task.parameterList()) {
        names << parameter->name();
    }
    return names;
}

} // namespace

class GpuTasksTest : public QObject {
    Q_OBJECT

    vela::test::ModelContext model_;
    std::unique_ptr<Server> server_;
    // Made in init with the server as parent and registered on it; the tests never delete it
    // themselves.
    CudaDevice* gpu_ = nullptr;

    CudaNvencTask* newEncoder() {
        gpu_->addTask(CudaProcessingTask::Nvenc);
        // qobject_cast yields null if the last task is not an encoder.
        return qobject_cast<CudaNvencTask*>(gpu_->taskList().back());
    }
    // Both helpers index the server's current lists, so after a removal the same index names
    // another object.
    vela::StorageDevice* disk(int i) { return server_->storageDeviceList()->devices().at(i); }
    vela::RtmpEndpoint* endpoint(int i) { return server_->rtmpEndpoints().at(i); }

private slots:
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerMetaTypes());
    }

    // A server with the disks /dev/d0 and /dev/d1 and the endpoints "RTMP Endpoint" and "RTMP Endpoint 1",
    // and one GPU.
    void init() {
        server_ = model_.makeServer();
        server_->addStorageDevice(vela::test::discoveredStorage("/dev/d0", "/mnt/d0"));
        server_->addStorageDevice(vela::test::discoveredStorage("/dev/d1", "/mnt/d1"));
        server_->userAddRtmpEndpointToSystem();
        server_->userAddRtmpEndpointToSystem();
        gpu_ = new CudaDevice(model_.context(), QByteArray(16, 'g'), server_.get());
        server_->addCudaDevice(gpu_);
    }
    void cleanup() {
        server_.reset();
        // Takes the log lines captured during the test, so checks on debug lines in the next test
        // see only that test's own lines.
        model_.takeLines();
    }

    void newEncoderTask() {
        CudaNvencTask* task = newEncoder();
        QCOMPARE(task->name(), QStringLiteral("NVENC Compression"));
        QVERIFY(task->hasOutput());
        QVERIFY(task->available());
        QCOMPARE(parameterNames(*task), (QStringList{"Bitrate (Kbps)", "Codec", "Recording Device",
                                                     "Output Resolution", "Output Framerate"}));
        // Defaults: 10000 Kbps, H.264, no recording device with type 0, and Full for resolution
        // and frame rate.
        QCOMPARE(task->bitrate(), 10000);
        QCOMPARE(task->codec(), tessel::H264_AVC);
        QCOMPARE(task->parameterByName("Codec")->getSelectedOptionStr(), QStringLiteral("H.264 (AVC)"));
        QCOMPARE(optionTexts(task->parameterByName("Codec")), (QStringList{"H.264 (AVC)", "H.265 (HEVC)"}));
        QCOMPARE(task->recordingDevice(), nullptr);
        QCOMPARE(task->recordingDeviceType(), 0);
        QCOMPARE(task->parameterByName("Output Resolution")->getSelectedOptionStr(), QStringLiteral("Full"));
        QCOMPARE(optionTexts(task->parameterByName("Output Resolution")),
                 (QStringList{"Full", "1/4", "1/16", "1/64", "1/256"}));
        QCOMPARE(task->parameterByName("Output Framerate")->getSelectedOptionStr(), QStringLiteral("Full"));
        QCOMPARE(optionTexts(task->parameterByName("Output Framerate")),
                 (QStringList{"Full", "15", "30", "60"}));
        // A codec value outside the two known options reads as UNKNOWN.
        QCOMPARE(task->parameterByName("Codec")->getOptionStr(
                     QVariant::fromValue(static_cast<tessel::NvencCodec>(5))),
                 QStringLiteral("UNKNOWN"));
        // Tasks are numbered in order of addition: 0 for this one, 1 for the next.
        QCOMPARE(task->serverTaskIndex(), 0);
        QCOMPARE(newEncoder()->serverTaskIndex(), 1);
    }

    // None, the disks in no group, then the endpoints; a group is never offered nor taken.
    void recordingDeviceChoice() {
        vela::test::groupOf(*server_, {disk(0)});
        CudaNvencTask* task = newEncoder();
        TaskParameter* device = task->parameterByName("Recording Device");
        // An empty entry stands for none, then disks outside any group (d0 is grouped, so only
        // d1), then endpoints by name; none is selected at index 0.
        QCOMPARE(optionTexts(device), (QStringList{"", "/dev/d1", "RTMP Endpoint", "RTMP Endpoint 1"}));
        QCOMPARE(device->selectedOptionIdx(), 0);

        QSignalSpy deviceChanges(task, &CudaProcessingTask::recordingDeviceChanged);
        // A group is refused without effect: no change signal and no device.
        task->userAssignRecordingDevice(server_->storageDeviceGroupList()->groups().at(0));
        QCOMPARE(deviceChanges.count(), 0);
        QCOMPARE(task->recordingDevice(), nullptr);

        task->userAssignRecordingDevice(disk(1));
        QCOMPARE(deviceChanges.count(), 1);
        QCOMPARE(task->recordingDevice(), disk(1));
        QCOMPARE(task->recordingDeviceType(), int(IRecordingDevice::StorageDevice));
        // Index 1 is /dev/d1 in the option list above.
        QCOMPARE(device->selectedOptionIdx(), 1);

        // Joining a group takes the disk away from the task.
        server_->storageDeviceGroupList()->groups().at(0)->addStorageDevice(disk(1));
        QCOMPARE(task->recordingDevice(), nullptr);
        QCOMPARE(optionTexts(device), (QStringList{"", "RTMP Endpoint", "RTMP Endpoint 1"}));
        // The device is cleared, but the recorded type stays StorageDevice.
        QCOMPARE(task->recordingDeviceType(), int(IRecordingDevice::StorageDevice));
    }

    // Removing the chosen endpoint leaves the task without a device; removing another keeps the choice.
    void endpointRemoval() {
        CudaNvencTask* task = newEncoder();
        // The endpoints start as "RTMP Endpoint" at 0 and "RTMP Endpoint 1" at 1; the task takes
        // the second.
        task->userAssignRecordingDevice(endpoint(1));
        QSignalSpy deviceChanges(task, &CudaProcessingTask::recordingDeviceChanged);

        // Removing the other endpoint shifts the list, so endpoint(0) is now the chosen one and
        // the task keeps it.
        server_->userRemoveRtmpEndpointFromSystem(endpoint(0));
        QCOMPARE(task->recordingDevice(), endpoint(0));
        QCOMPARE(task->parameterByName("Recording Device")->getSelectedOptionStr(),
                 QStringLiteral("RTMP Endpoint 1"));
        // This removes the chosen endpoint and clears the task's device; the spy count is only
        // bounded from below, not pinned.
        server_->userRemoveRtmpEndpointFromSystem(endpoint(0));
        QCOMPARE(task->recordingDevice(), nullptr);
        QVERIFY(deviceChanges.count() >= 2);
        // With no endpoints left, only none and the two disks are offered.
        QCOMPARE(optionTexts(task->parameterByName("Recording Device")),
                 (QStringList{"", "/dev/d0", "/dev/d1"}));
        // Runs pending deferred deletions before the server changes again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // A disk added later is offered.
        server_->addStorageDevice(vela::test::discoveredStorage("/dev/d2", "/mnt/d2"));
        // The option list follows the server's disks, so a new disk appears at its end.
        QCOMPARE(optionTexts(task->parameterByName("Recording Device")).last(), QStringLiteral("/dev/d2"));
    }

    void fileExtension_data() {
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("target"); // 0 none, 1 disk, 3 endpoint
        QTest::addColumn<int>("extension");
        QTest::newRow("h265 to disk") << 1 << 1 << int(tessel::EXTENSION_H265);
        QTest::newRow("h264 to disk") << 0 << 1 << int(tessel::EXTENSION_H264);
        QTest::newRow("h265 to endpoint") << 1 << 3 << int(tessel::EXTENSION_NONE);
        QTest::newRow("h264 without device") << 0 << 0 << int(tessel::EXTENSION_H264);
        // Codec 4 is outside the known values and gives no extension; an endpoint gives none even
        // for H.265, while no device still gives the H.264 extension.
        QTest::newRow("unknown codec") << 4 << 1 << int(tessel::EXTENSION_NONE);
    }
    void fileExtension() {
        QFETCH(int, codec);
        QFETCH(int, target);
        QFETCH(int, extension);
        CudaNvencTask* task = newEncoder();
        // The int column is cast to the codec enum and set through the Codec parameter, which is
        // what the task's codec reads.
        task->parameterByName("Codec")->setValOption(
            QVariant::fromValue(static_cast<tessel::NvencCodec>(codec)));
        if (target != 0) {
            // Target 1 picks the first disk; any other non-zero value picks the first endpoint.
            task->userAssignRecordingDevice(target == 1 ? static_cast<IRecordingDevice*>(disk(0))
                                                        : endpoint(0));
        }
        QCOMPARE(int(task->recordingFileExtension()), extension);
    }

    // Written and read back on another GPU of the same server: the same object, the device found by name and
    // type.
    void encoderJson() {
        CudaNvencTask* task = newEncoder();
        task->setAlias("main");
        task->parameterByName("Bitrate (Kbps)")->setValInt(25000);
        task->parameterByName("Codec")->setValOption(QVariant::fromValue(tessel::H265_HEVC));
        // Options are set by value, 2 and 30, and are written as resolutionDecimation 2 and
        // outputFramerate 30.
        task->parameterByName("Output Resolution")->setValOption(2);
        task->parameterByName("Output Framerate")->setValOption(30);
        task->userAssignRecordingDevice(endpoint(1));
        const QJsonObject written = task->toJson();
        QCOMPARE(written, parse(R"({"name": "NVENC Compression", "type": 0, "alias": "main", "bitrate": 25000,
            "codec": 1, "recordingDevice": "RTMP Endpoint 1", "recordingDeviceType": 3,
            "resolutionDecimation": 2, "outputFramerate": 30})"));

        // The read task is not added to the GPU; the unique_ptr owns it.
        std::unique_ptr<CudaProcessingTask> read(CudaProcessingTask::fromJson(written, gpu_, server_.get()));
        QVERIFY(read);
        QCOMPARE(read->toJson(), written);
        QCOMPARE(read->recordingDevice(), endpoint(1));

        QVERIFY(!std::unique_ptr<CudaProcessingTask>(
            CudaProcessingTask::fromJson(parse(R"({"type": 2})"), gpu_, server_.get())));
    }

    void encoderJsonDefaults_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("framerate");
        QTest::addColumn<QString>("device");
        // Defaults when nothing valid is read: resolution decimation 0, frame rate -1, no device;
        // the bitrate is 10000 in every row.
        QTest::newRow("missing keys") << QByteArray(R"({"type": 0})") << 0 << -1 << QString();
        QTest::newRow("wrong kinds")
            << QByteArray(R"({"type": 0, "resolutionDecimation": "2", "outputFramerate": true})") << 0 << -1
            << QString();
        // A device is found only when name and type both match a server device: a disk name with
        // the endpoint type, a name without a type, or an unknown name all leave none.
        QTest::newRow("disk named as endpoint")
            << QByteArray(R"({"recordingDevice": "/dev/d0", "recordingDeviceType": 3})") << 0 << -1
            << QString();
        QTest::newRow("device without type")
            << QByteArray(R"({"recordingDevice": "/dev/d0"})") << 0 << -1 << QString();
        QTest::newRow("disk") << QByteArray(R"({"recordingDevice": "/dev/d0", "recordingDeviceType": 1,
            "outputFramerate": 60, "resolutionDecimation": 4})")
                              << 4 << 60 << QStringLiteral("/dev/d0");
        QTest::newRow("gone") << QByteArray(R"({"recordingDevice": "/dev/d9", "recordingDeviceType": 1})")
                              << 0 << -1 << QString();
    }
    void encoderJsonDefaults() {
        QFETCH(QByteArray, json);
        QFETCH(int, resolution);
        QFETCH(int, framerate);
        QFETCH(QString, device);
        std::unique_ptr<CudaProcessingTask> read(
            CudaProcessingTask::fromJson(parse(json.constData()), gpu_, server_.get()));
        auto* task = qobject_cast<CudaNvencTask*>(read.get());
        QVERIFY(task);
        QCOMPARE(task->bitrate(), 10000);
        QCOMPARE(task->resolutionDecimation(), resolution);
        QCOMPARE(task->outputFramerate(), framerate);
        QCOMPARE(task->recordingDevice() != nullptr ? task->recordingDevice()->deviceName() : QString(),
                 device);
    }

    void pluginTaskFromDescription() {
        Plugin plugin(markerDescription(), server_.get());
        QCOMPARE(plugin.apiVersion(), QStringLiteral("1.2"));
        gpu_->addPluginTask(&plugin);
        CudaProcessingTask* task = gpu_->taskList().back();
        QCOMPARE(task->type(), CudaProcessingTask::Plugin);
        QCOMPARE(task->name(), QStringLiteral("Marker"));
        // A plug-in task reports no output here even though its description has an output port.
        QVERIFY(!task->hasOutput());
        QVERIFY(task->available());
        // Mystery is dropped; the other five keep the description's order.
        QCOMPARE(parameterNames(*task),
                 (QStringList{"Label", "Line width", "Box share", "Colour", "Notes file"}));
        QCOMPARE(task->parameterByName("Label")->valStr(), QStringLiteral("centre"));
        QCOMPARE(task->parameterByName("Label")->tooltip(), QStringLiteral("about Label"));
        QCOMPARE(task->parameterByName("Line width")->valInt(), 3);
        QCOMPARE(task->parameterByName("Box share")->valFloat(), 0.25F);
        QCOMPARE(task->parameterByName("Notes file")->type(), TaskParameter::FILEPATH);
        const TaskParameter* colour = task->parameterByName("Colour");
        QCOMPARE(colour->type(), TaskParameter::OPTIONS);
        // The options are the indices 0, 1 and 2, and their texts come from the description;
        // stored value 2 selects Green.
        QCOMPARE(colour->options(), (QVariantList{0, 1, 2}));
        QCOMPARE(colour->selectedOptionIdx(), 2);
        QCOMPARE(colour->getSelectedOptionStr(), QStringLiteral("Green"));
        // Telemetry, of an unknown kind, is dropped, leaving one input.
        QCOMPARE(task->inputList().size(), 1);
        QCOMPARE(task->ioParameterByName("FrameInput", TaskIoParameter::In)->type(), TaskIoParameter::Frame);
        QCOMPARE(task->ioParameterByName("Boxes", TaskIoParameter::Out)->type(),
                 TaskIoParameter::BoundingBoxList);

        // Written and read back: the same object, unavailable until the server's plug-in list says otherwise.
        const QJsonObject written = task->toJson();
        // All five parameters are written; each output is written as its name and type.
        QCOMPARE(written.value("pluginParameters").toArray().size(), 5);
        QCOMPARE(written.value("pluginOutputs").toArray(),
                 (QJsonArray{parse(R"({"name": "Boxes", "type": 1})")}));
        std::unique_ptr<CudaProcessingTask> read(CudaProcessingTask::fromJson(written, gpu_, server_.get()));
        QVERIFY(read);
        QCOMPARE(read->toJson(), written);
        // The server has no plug-ins yet, so the task read from the file is unavailable.
        QVERIFY(!read->available());
        QCOMPARE(read->parameterByName("Colour")->getSelectedOptionStr(), QStringLiteral("Green"));

        // The task keeps what it needs of the description after the plug-in is gone.
        std::unique_ptr<Plugin> shortLived = std::make_unique<Plugin>(markerDescription(), server_.get());
        gpu_->addPluginTask(shortLived.get());
        // The plug-in is deleted right after the task is made, and the task's selected option text
        // is still there.
        shortLived.reset();
        QCOMPARE(gpu_->taskList().back()->parameterByName("Colour")->getSelectedOptionStr(),
                 QStringLiteral("Green"));
    }

    // Unreadable parameters and ports are skipped with a debug line; the task is still made.
    void pluginTaskFromDamagedJson() {
        // "Broken" gives its type as a string and the second input has no name; both are skipped,
        // and the rest of the task is kept.
        std::unique_ptr<CudaProcessingTask> task(CudaProcessingTask::fromJson(
            parse(R"({"type": 1, "name": "Marker", "alias": "left", "pluginParameters": [
                {"name": "Width", "type": 2, "value": 3}, {"name": "Broken", "type": "2", "value": 3}],
                "pluginInputs": [{"name": "In", "type": 0, "direction": 1}, {"type": 0}],
                "pluginOutputs": [{"name": "Out", "type": 1}]})"),
            gpu_, server_.get()));
        QVERIFY(task);
        QCOMPARE(task->alias(), QStringLiteral("left"));
        QCOMPARE(parameterNames(*task), QStringList{"Width"});
        QCOMPARE(task->inputList().size(), 1);
        QCOMPARE(task->ioParameterByName("In", TaskIoParameter::In)->direction(), TaskIoParameter::In);
        QCOMPARE(task->outputList().size(), 1);
        const QStringList lines = model_.takeLines();
        // QVERIFY2 prints every captured line when the expected one is missing.
        QVERIFY2(lines.contains("debug Failed to parse parameter for plugin Marker"),
                 qPrintable(lines.join('\n')));
        QVERIFY(lines.contains("debug Failed to parse io parameter for plugin Marker"));
    }

    // One 516-byte record per parameter but the bool: name, kind, then the value.
    void parameterRecords() {
        // The bool parameter Show gets no record, leaving two, and a debug line names its type.
        std::unique_ptr<CudaProcessingTask> task(
            CudaProcessingTask::fromJson(parse(R"({"type": 1, "name": "Marker", "pluginParameters": [
                {"name": "Show", "type": 3, "value": true},
                {"name": "Line width", "type": 2, "value": 7},
                {"name": "Label", "type": 0, "value": "centre"}]})"),
                                         gpu_, server_.get()));
        const std::vector<PluginParameterValueInfo> records = task->toTaskInfo();
        QCOMPARE(records.size(), std::size_t{2});
        QCOMPARE(sizeof(PluginParameterValueInfo), std::size_t{516});
        QVERIFY(model_.takeLines().contains("debug Unimplemented TaskParameter type 3"));

        // Each record is 516 bytes: a 256-byte name field, a 32-bit kind at offset 256, and a
        // 256-byte value field from offset 260.
        QByteArray bytes(reinterpret_cast<const char*>(records.data()), 2 * 516);
        const auto int32At = [&bytes](int offset) {
            int32_t value = 0;
            std::memcpy(&value, bytes.constData() + offset, sizeof value);
            return value;
        };
        QCOMPARE(QByteArray(bytes.constData()), QByteArray("Line width"));
        // "Line width" takes 10 bytes; the other 246 bytes of the name field are zero.
        QVERIFY(bytes.mid(10, 246).count('\0') == 246);
        QCOMPARE(int32At(256), 1);
        // The int parameter has kind 1 and its value 7 as a 32-bit number; the text parameter has
        // kind 0 and its text at offset 260.
        QCOMPARE(int32At(260), 7);
        QCOMPARE(QByteArray(bytes.constData() + 516), QByteArray("Label"));
        QCOMPARE(int32At(516 + 256), 0);
        QCOMPARE(QByteArray(bytes.constData() + 516 + 260), QByteArray("centre"));

        // Texts are cut to 255 bytes at a character boundary.
        TaskParameter* label = task->parameterByName("Label");
        // In UTF-8, 128 ASCII letters take one byte each and each é takes two: 128 + 140 = 268
        // bytes, over 255. 128 + 2 × 63 = 254 fits and one more é would need 256, so 63 remain and
        // no character is split.
        label->setValStr(QString(128, QChar('a')) + QString(70, QChar(0x00e9)));
        const PluginParameterValueInfo cut = task->toTaskInfo().at(1);
        QCOMPARE(QString::fromUtf8(cut.value), QString(128, QChar('a')) + QString(63, QChar(0x00e9)));
    }

    // The list replaces the plug-in objects and decides which plug-in tasks are available.
    void serverPluginList() {
        std::unique_ptr<CudaProcessingTask> fromFile(
            CudaProcessingTask::fromJson(parse(R"({"type": 1, "name": "Marker"})"), gpu_, server_.get()));
        // release() hands the task to appendTask, so the GPU holds it from here and the unique_ptr
        // no longer deletes it.
        gpu_->appendTask(fromFile.release());
        CudaProcessingTask* task = gpu_->taskList().back();
        QSignalSpy pluginsChanged(server_.get(), &Server::pluginsChanged);
        QSignalSpy availability(task, &CudaProcessingTask::availableChanged);

        tessel::PluginInfo other = markerDescription();
        GeneralUtility::CopyStringToCharArray("Other", other.name);
        // The reply lists Other, then Marker; one plug-in object per entry is made in reply order
        // with the server as parent, and the Marker task becomes available.
        server_->getPluginsReplyRecv({other, markerDescription()});
        QCOMPARE(server_->plugins().size(), 2);
        QCOMPARE(server_->pluginsModel()->rowCount(), 2);
        QCOMPARE(server_->plugins().at(1)->name(), QStringLiteral("Marker"));
        QCOMPARE(server_->plugins().at(1)->parent(), server_.get());
        QVERIFY(task->available());
        QCOMPARE(pluginsChanged.count(), 1);

        // Loaded but built for another plug-in interface: not available.
        server_->getPluginsReplyRecv({markerDescription(true, false)});
        QCOMPARE(server_->plugins().size(), 1);
        QVERIFY(!server_->plugins().at(0)->isAvailable());
        QVERIFY(!task->available());

        // An empty reply clears the list.
        server_->getPluginsReplyRecv({});
        QCOMPARE(server_->plugins().size(), 0);
        QVERIFY(!task->available());
        // availableChanged fired on each of the three replies, even the last, which left the task
        // unavailable as before; pluginsChanged also fired once per reply.
        QCOMPARE(availability.count(), 3);
        QCOMPARE(pluginsChanged.count(), 3);
    }
};

LUMORA_QTEST_MAIN(GpuTasksTest)
#include "GpuTasksTest.moc"

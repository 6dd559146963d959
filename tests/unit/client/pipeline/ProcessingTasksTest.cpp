// Pipeline tasks from the pipeline manager's factory, on a server object that never reaches a network: the
// requests the factory refuses and the texts it gives, each kind's name, availability, parameters and
// ports, a plug-in's description turned into parameters and ports, the encoder's option texts and its
// recording-device choice following the server's disks, groups and endpoints, and a task's JSON.

#include "cameras/Camera.h"
#include "devices/CudaDevice.h"
#include "devices/EncoderOptions.h"
#include "devices/Plugin.h"
#include "devices/RtmpEndpoint.h"
#include "devices/StorageDeviceList.h"
#include "pipeline/CameraTask.h"
#include "pipeline/NvencTask.h"
#include "pipeline/PipelineManager.h"
#include "pipeline/PluginTask.h"
#include "pipeline/SinkTasks.h"

#include "../servers/ServerTestSupport.h"
#include "PluginTestSupport.h"
#include "TestEnvironment.h"
#include "app/Registration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QtTest>

#include <memory>

using vela::PipelineManager;
using vela::ProcessingTask;
using vela::Server;
using vela::TaskIoParameter;
using vela::TaskParameter;
using vela::test::optionTexts;

namespace {

// The names of a task's parameters or ports, in order.
template <typename Objects> QStringList names(const Objects& objects) {
    // Works with any container of pointers whose elements have name(), which covers both
    // parameters and ports.
    QStringList list;
    for (const auto* object : objects) {
        list << object->name();
    }
    return list;
}

// What the variant of a table row carries; the objects are the fixture's.
enum class Info {
    None,
    Camera,
    NullCamera,
    Plugin,
    UnavailablePlugin,
    NullPlugin,
    Disk,
    Group,
    Endpoint,
    Text,
    Number
};

} // namespace

// Declared so that Info can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Info)

class ProcessingTasksTest : public QObject {
    Q_OBJECT

    vela::test::ModelContext model_;
    // Rebuilt in init and destroyed in cleanup. The raw pointers below are created in init with
    // this server passed to their constructors and are not used after the reset.
    std::unique_ptr<Server> server_;
    vela::CudaDevice* gpu_ = nullptr;
    vela::Camera* camera_ = nullptr;
    vela::Plugin* plugin_ = nullptr;
    vela::Plugin* unavailablePlugin_ = nullptr;

    // Indexes the disks in the order init added them: /dev/d0, /dev/d1, /dev/d2.
    vela::StorageDevice* disk(int i) { return server_->storageDeviceList()->devices().at(i); }
    // Indexes the endpoints in the order they were added. Index 2 exists only after a third one is
    // added.
    vela::RtmpEndpoint* endpoint(int i) { return server_->rtmpEndpoints().at(i); }

    // Builds a fresh variant on each call, so Disk, Group and Endpoint point to whatever is
    // current on the server at that moment.
    QVariant variantOf(Info info) {
        switch (info) {
        case Info::None:
            return {};
        case Info::Camera:
            return QVariant::fromValue(camera_);
        case Info::NullCamera:
            // A variant that holds a Camera* whose value is null.
            return QVariant::fromValue<vela::Camera*>(nullptr);
        case Info::Plugin:
            return QVariant::fromValue(plugin_);
        case Info::UnavailablePlugin:
            return QVariant::fromValue(unavailablePlugin_);
        case Info::NullPlugin:
            return QVariant::fromValue<vela::Plugin*>(nullptr);
        case Info::Disk:
            return QVariant::fromValue(disk(0));
        case Info::Group:
            return QVariant::fromValue(server_->storageDeviceGroupList()->groups().at(0));
        case Info::Endpoint:
            return QVariant::fromValue(endpoint(0));
        case Info::Text:
            // Its type name, QString, is what appears in the camera refusal's error.
            return QStringLiteral("camera");
        case Info::Number:
            return 7;
        }
        // Returns an empty variant for any value outside the enumerators.
        return {};
    }

    // Always passes skipSetup false, id 4 and the fixture's GPU. The caller owns the result, and
    // error is filled only when the factory refuses.
    std::unique_ptr<ProcessingTask> create(ProcessingTask::Type type, const QVariant& info, Server* server,
                                           QString& error) {
        return std::unique_ptr<ProcessingTask>(PipelineManager::createProcessingTask(
            model_.context(), false, type, 4, info, server, gpu_, error));
    }

    // Moves the task into a NvencTask pointer and drops the error text.
    std::unique_ptr<vela::NvencTask> newEncoder() {
        QString error;
        auto task = create(ProcessingTask::Compression, {}, server_.get(), error);
        return std::unique_ptr<vela::NvencTask>(qobject_cast<vela::NvencTask*>(task.release()));
    }

private slots:
    // Runs once before all tests, so every server made in init stays off the network.
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerMetaTypes());
    }

    // A server with the disks /dev/d0 (in a group) and /dev/d1 and /dev/d2, the endpoints "RTMP Endpoint" and
    // "RTMP Endpoint 1", one GPU, a camera and two plug-ins.
    void init() {
        // /dev/d0 goes into a group. That is why it is missing from the encoder's recording-device
        // options, while /dev/d1 and /dev/d2 are listed.
        server_ = model_.makeServer();
        for (const char* device : {"/dev/d0", "/dev/d1", "/dev/d2"}) {
            server_->addStorageDevice(vela::test::discoveredStorage(device, "/mnt/x"));
        }
        vela::test::groupOf(*server_, {disk(0)});
        // Two endpoints are added, named "RTMP Endpoint" and "RTMP Endpoint 1". Each later one
        // takes the next number.
        server_->userAddRtmpEndpointToSystem();
        server_->userAddRtmpEndpointToSystem();
        // Its 16 'g' bytes appear base64-encoded as gpuDeviceUuid in encoderJson.
        gpu_ = new vela::CudaDevice(model_.context(), QByteArray(16, 'g'), server_.get());
        server_->addCudaDevice(gpu_);
        // Serial 1234 gives the task name "Camera 00001234".
        camera_ = new vela::Camera(model_.context(), 1234, server_.get());
        using vela::test::port;
        // Input kind 0 becomes a Frame port and output kind 1 a BoundingBoxList port, as
        // pluginDescription shows.
        plugin_ = new vela::Plugin(vela::test::pluginNamed("Marker", {port(0, "In")}, {port(1, "Boxes")}),
                                   server_.get());
        // Reported as not loaded. Its task comes out unavailable and without ports.
        unavailablePlugin_ = new vela::Plugin(vela::test::pluginNamed("Gone", {}, {}, false), server_.get());
    }
    void cleanup() {
        server_.reset();
        model_.takeLines();
    }

    // The type numbers used are 0 camera, 1 display, 2 plug-in, 3 encoder, 4 RTMP, 5 disk, 6
    // group; 9 has no kind.
    void refusedRequests_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<Info>("info");
        QTest::addColumn<bool>("withServer");
        QTest::addColumn<QString>("error");
        const QString camera =
            "Trying to instantiate a CameraTask but the taskVariantInfo type \"%1\" cannot be "
            "converted to Camera";
        // An empty variant is named "NULL" in the message, and a pointer type is named with its
        // namespace.
        QTest::newRow("camera from nothing") << 0 << Info::None << true << camera.arg("NULL");
        QTest::newRow("camera from a text") << 0 << Info::Text << true << camera.arg("QString");
        QTest::newRow("camera from a disk") << 0 << Info::Disk << true << camera.arg("vela::StorageDevice*");
        QTest::newRow("display") << 1 << Info::Camera << true
                                 << QString("Image Display Processing Task not implemented yet!");
        QTest::newRow("plug-in from a number")
            << 2 << Info::Number << true
            << QString("Trying to instantiate a PluginTask but the taskVariantInfo type \"int\" cannot be "
                       "converted to Plugin* type");
        // Unlike the null camera, which is accepted, a null plug-in is refused.
        QTest::newRow("plug-in without one")
            << 2 << Info::NullPlugin << true
            << QString("Trying to instantiate a PluginTask without a plugin");
        // Only this row passes no server, because the encoder requires one.
        QTest::newRow("encoder without server")
            << 3 << Info::None << false << QString("Trying to instantiate an NvencTask without a server");
        QTest::newRow("disk from an endpoint")
            << 5 << Info::Endpoint << true
            << QString("Trying to instantiate a DiskSavingTask but the taskVariantInfo type "
                       "\"vela::RtmpEndpoint*\" cannot be converted to StorageDevice");
        QTest::newRow("group from nothing")
            << 6 << Info::None << true
            << QString(
                   "Trying to instantiate a DiskSavingGroupTask but the taskVariantInfo type \"NULL\" cannot "
                   "be converted to StorageDeviceGroup");
        QTest::newRow("unknown type")
            << 9 << Info::Camera << true << QString("The processing task type 9 has no implementation yet");
    }
    // A refusal returns null and puts exactly the expected text in the error argument.
    void refusedRequests() {
        QFETCH(int, type);
        QFETCH(Info, info);
        QFETCH(bool, withServer);
        QFETCH(QString, error);
        QString text;
        const auto task = create(static_cast<ProcessingTask::Type>(type), variantOf(info),
                                 withServer ? server_.get() : nullptr, text);
        QVERIFY(task == nullptr);
        QCOMPARE(text, error);
    }

    // Each kind with what it is made from: name, availability, own member, GPU, parameters and ports.
    void taskKinds_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<Info>("info");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("onGpu");
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QStringList>("outputs");
        const QStringList frameIn{"InputFrame01"};
        const QStringList frameOut{"OutputFrame01"};
        // Camera, encoder and plug-in tasks keep the GPU. The RTMP, disk and group tasks get none,
        // even though create always passes it.
        QTest::newRow("camera") << 0 << Info::Camera << QString("Camera 00001234") << true << true
                                << QStringList{} << QStringList{} << frameOut;
        // A null camera gives the generic name "Camera Task" and an unavailable task, but it still
        // gets the frame output.
        QTest::newRow("null camera") << 0 << Info::NullCamera << QString("Camera Task") << false << true
                                     << QStringList{} << QStringList{} << frameOut;
        QTest::newRow("encoder") << 3 << Info::None << QString("NVENC Compression") << true << true
                                 << QStringList{"Bitrate (Kbps)", "Codec", "Recording Device",
                                                "Output Resolution"}
                                 << frameIn << frameOut;
        QTest::newRow("plug-in") << 2 << Info::Plugin << QString("Marker") << true << true << QStringList{}
                                 << QStringList{"In"} << QStringList{"Boxes"};
        QTest::newRow("unavailable plug-in") << 2 << Info::UnavailablePlugin << QString("Gone") << false
                                             << true << QStringList{} << QStringList{} << QStringList{};
        // The RTMP kind ignores the camera variant passed with it.
        QTest::newRow("rtmp") << 4 << Info::Camera << QString("RTMP Endpoint") << true << false
                              << QStringList{"URL"} << frameIn << QStringList{};
        QTest::newRow("disk") << 5 << Info::Disk << QString("Disk Saving") << true << false << QStringList{}
                              << frameIn << QStringList{};
        QTest::newRow("group") << 6 << Info::Group << QString("Disk Saving Group") << true << false
                               << QStringList{} << frameIn << QStringList{};
    }
    // Each task has id 4 because create always passes that id.
    void taskKinds() {
        QFETCH(int, type);
        QFETCH(Info, info);
        QFETCH(QString, name);
        QFETCH(bool, available);
        QFETCH(bool, onGpu);
        QFETCH(QStringList, parameters);
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, outputs);
        QString error;
        const auto task =
            create(static_cast<ProcessingTask::Type>(type), variantOf(info), server_.get(), error);
        QVERIFY2(task != nullptr, qPrintable(error));
        QCOMPARE(int(task->type()), type);
        QCOMPARE(task->id(), 4);
        QCOMPARE(task->name(), name);
        QCOMPARE(task->available(), available);
        QCOMPARE(task->server(), server_.get());
        QCOMPARE(task->gpuDevice(), onGpu ? gpu_ : nullptr);
        QCOMPARE(names(task->parameterList()), parameters);
        QCOMPARE(names(task->inputList()), inputs);
        QCOMPARE(names(task->outputList()), outputs);
        QCOMPARE(task->parameterByName("Nothing of the kind"), nullptr);
        // The graph location stays invalid until a position is set, as encoderJson does.
        QVERIFY(!task->dataGraphLocation()->isValid());
        // Only the kinds that keep their source object get this extra check, chosen by
        // qobject_cast.
        if (auto* cameraTask = qobject_cast<vela::CameraTask*>(task.get())) {
            QCOMPARE(cameraTask->camera(), info == Info::Camera ? camera_ : nullptr);
        }
        if (auto* diskTask = qobject_cast<vela::DiskSavingTask*>(task.get())) {
            QCOMPARE(diskTask->storageDevice(), disk(0));
        }
        if (auto* groupTask = qobject_cast<vela::DiskSavingGroupTask*>(task.get())) {
            QCOMPARE(groupTask->storageDeviceGroup(), server_->storageDeviceGroupList()->groups().at(0));
        }
    }

    // Parameters of every known kind with their defaults, the options with the plug-in's texts; a parameter
    // and a port of an unknown kind are skipped, and two inputs of one name give one port.
    void pluginDescription() {
        using vela::test::describedParameter;
        using vela::test::port;
        // Input kind 2 and output kind 5 are unknown and dropped. The second "Frames" input
        // repeats a name and is dropped too, so the first one, a Frame port, is kept.
        tessel::PluginInfo info = vela::test::pluginNamed(
            "Tracker", {port(0, "Frames"), port(2, "Depth"), port(1, "Frames"), port(1, "Hints")},
            {port(1, "Boxes"), port(5, "Odd")});
        // Parameter kinds 0 to 4 are text, whole number, float, file path and options. Numbers are
        // stored by copying their raw bytes into the 256-byte value field with putNumber.
        PluginParameterInfo label = describedParameter(0, "Label");
        GeneralUtility::CopyStringToCharArray("centre", label.value);
        PluginParameterInfo width = describedParameter(1, "Width");
        vela::test::putNumber(int32_t{3}, width.value);
        PluginParameterInfo share = describedParameter(2, "Share");
        vela::test::putNumber(0.25F, share.value);
        PluginParameterInfo file = describedParameter(3, "Notes file");
        GeneralUtility::CopyStringToCharArray("/tmp/notes.txt", file.value);
        PluginParameterInfo colour = describedParameter(4, "Colour");
        vela::test::putNumber(int32_t{1}, colour.value);
        // Each option text goes through a 256-character buffer, the same size used by the other
        // text fields.
        for (const char* text : {"White", "Red", "Green"}) {
            char entry[256];
            GeneralUtility::CopyStringToCharArray(text, entry);
            colour.options.push_back(entry);
        }
        // Mystery, kind 8, sits between Width and Share and is skipped. The other parameters keep
        // their order.
        for (const PluginParameterInfo& parameter :
             {label, width, describedParameter(8, "Mystery"), share, file, colour}) {
            info.parameters.push_back(parameter);
        }
        // The plug-in has no parent and is declared before the task that points to it, so the task
        // is destroyed first.
        const vela::Plugin plugin(info, nullptr);
        vela::PluginTask task(model_.context(), false, 1, server_.get(), gpu_, &plugin);

        QCOMPARE(names(task.parameterList()),
                 (QStringList{"Label", "Width", "Share", "Notes file", "Colour"}));
        QCOMPARE(task.parameterByName("Label")->type(), TaskParameter::STRING);
        QCOMPARE(task.parameterByName("Label")->valStr(), QStringLiteral("centre"));
        QCOMPARE(task.parameterByName("Label")->tooltip(), QStringLiteral("about Label"));
        QCOMPARE(task.parameterByName("Width")->valInt(), 3);
        QCOMPARE(task.parameterByName("Share")->valFloat(), 0.25F);
        QCOMPARE(task.parameterByName("Notes file")->type(), TaskParameter::FILEPATH);
        QCOMPARE(task.parameterByName("Notes file")->valFilePathStr(), QStringLiteral("/tmp/notes.txt"));

        TaskParameter* options = task.parameterByName("Colour");
        QCOMPARE(options->type(), TaskParameter::OPTIONS);
        // The options' values are their indices. The stored value 1 selects "Red".
        QCOMPARE(options->options(), (QVariantList{0, 1, 2}));
        QCOMPARE(optionTexts(options), (QStringList{"White", "Red", "Green"}));
        QCOMPARE(options->valOption(), QVariant(1));
        QCOMPARE(options->getSelectedOptionStr(), QStringLiteral("Red"));
        // An option that is not a number reads as index 0, "White".
        QCOMPARE(options->getOptionStr(QStringLiteral("not a number")), QStringLiteral("White"));

        QCOMPARE(names(task.inputList()), (QStringList{"Frames", "Hints"}));
        QCOMPARE(task.inputList().at(0)->type(), TaskIoParameter::Frame);
        QCOMPARE(task.inputList().at(1)->type(), TaskIoParameter::BoundingBoxList);
        QCOMPARE(names(task.outputList()), QStringList{"Boxes"});
    }

    void encoderOptionTexts() {
        const auto task = newEncoder();
        TaskParameter* codec = task->parameterByName("Codec");
        QCOMPARE(codec->options(), (QVariantList{0, 1}));
        QCOMPARE(optionTexts(codec), (QStringList{"H.264 (AVC)", "H.265 (HEVC)"}));
        // Index 5 is outside the two codecs and reads as "UNKNOWN". A non-number text reads as
        // index 0.
        QCOMPARE(codec->getOptionStr(5), QStringLiteral("UNKNOWN"));
        QCOMPARE(codec->getOptionStr(QStringLiteral("x")), QStringLiteral("H.264 (AVC)"));
        QCOMPARE(codec->valOption(), QVariant(0));

        TaskParameter* resolution = task->parameterByName("Output Resolution");
        QCOMPARE(resolution->getOptionStr(2), QStringLiteral("1/16"));
        QCOMPARE(optionTexts(resolution), (QStringList{"Full", "1/4", "1/16", "1/64", "1/256"}));
        QCOMPARE(resolution->getOptionStr(QVariant()), QStringLiteral("Full"));
        QCOMPARE(task->parameterByName("Bitrate (Kbps)")->valInt(), 10000);
    }

    // The options follow the server: a disk that joins a group leaves them and the choice with it; a chosen
    // endpoint stays chosen when another is added.
    void recordingDeviceFollowsTheServer() {
        const auto task = newEncoder();
        TaskParameter* device = task->parameterByName("Recording Device");
        // The empty first entry means no device. /dev/d0 is missing because it is grouped.
        QCOMPARE(optionTexts(device),
                 (QStringList{"", "/dev/d1", "/dev/d2", "RTMP Endpoint", "RTMP Endpoint 1"}));
        QCOMPARE(device->selectedOptionIdx(), 0);

        device->setValOption(QVariant::fromValue(disk(1)));
        QCOMPARE(device->getSelectedOptionStr(), QStringLiteral("/dev/d1"));
        // The spy starts after the choice of /dev/d1, so the counts below cover only later
        // changes.
        QSignalSpy values(device, &TaskParameter::valChanged);
        // /dev/d1 joins the group, so it drops out of the options. The selection falls back to the
        // empty entry, which emits valChanged once.
        server_->storageDeviceGroupList()->groups().at(0)->addStorageDevice(disk(1));
        QCOMPARE(optionTexts(device), (QStringList{"", "/dev/d2", "RTMP Endpoint", "RTMP Endpoint 1"}));
        QCOMPARE(device->selectedOptionIdx(), 0);
        QCOMPARE(vela::recordingDeviceOf(device->valOption()), nullptr);
        QCOMPARE(values.count(), 1);

        // Choosing endpoint 1 brings the count to 2. Adding a third endpoint refreshes the five
        // options and writes the same choice again, bringing it to 3.
        device->setValOption(QVariant::fromValue(endpoint(1)));
        server_->userAddRtmpEndpointToSystem();
        QCOMPARE(optionTexts(device).size(), 5);
        QCOMPARE(device->getSelectedOptionStr(), QStringLiteral("RTMP Endpoint 1"));
        QCOMPARE(values.count(), 3); // the choice, then the refresh writing it again

        // A task moved to another server offers that server's devices from the next change of the first.
        const auto other = model_.makeServer();
        // After the move, removing the third endpoint from the first server triggers a refresh.
        // That refresh reads the other server, which has no devices, so only the empty entry
        // remains.
        task->setServer(other.get());
        server_->userRemoveRtmpEndpointFromSystem(endpoint(2));
        QCOMPARE(optionTexts(device), QStringList{""});
        // The task is moved back before the test ends.
        task->setServer(server_.get());
    }

    // A task outlives the server and GPU it ran on: they read as null, and its refresh offers nothing.
    void taskOutlivesItsServer() {
        const auto task = newEncoder();
        // Destroying the server also takes its GPU, and the task then reads both as null.
        server_.reset();
        QCOMPARE(task->server(), nullptr);
        QCOMPARE(task->gpuDevice(), nullptr);
        task->updateRecordingDeviceOptions();
        QCOMPARE(optionTexts(task->parameterByName("Recording Device")), QStringList{""});
    }

    void encoderJson() {
        auto task = newEncoder();
        task->setAlias("main");
        task->dataGraphLocation()->setPosition(10, 20);
        task->parameterByName("Codec")->setValOption(1);
        task->parameterByName("Recording Device")->setValOption(QVariant::fromValue(endpoint(0)));
        // QJsonObject equality ignores key order. Recording Device is written as an empty object
        // even with an endpoint chosen, while the other parameters carry their tooltips and
        // options.
        const QJsonObject expected = QJsonDocument::fromJson(R"json({
            "id": 4, "type": 3, "name": "NVENC Compression", "alias": "main",
            "dataGraphLocation": {"x": 10, "y": 20},
            "server": {"ip": "127.0.0.2", "port": 1},
            "gpuDeviceUuid": "Z2dnZ2dnZ2dnZ2dnZ2dnZw==",
            "parameters": [
                {"name": "Bitrate (Kbps)", "type": 2, "value": 10000,
                 "tooltip": "The target output bitrate in Kilobits per second of the encoded stream."},
                {"name": "Codec", "type": 4, "value": 1, "tooltip": "The codec to use for encoding.",
                 "options": [{"value": 0, "text": "H.264 (AVC)"}, {"value": 1, "text": "H.265 (HEVC)"}]},
                {},
                {"name": "Output Resolution", "type": 4, "value": 0,
                 "tooltip": "The output resolution of the encoded stream. 1/4 will produce images with 1/4 as many pixels as the input. Ie, 1/2 the height and 1/2 the width.",
                 "options": [{"value": 0, "text": "Full"}, {"value": 1, "text": "1/4"}, {"value": 2, "text": "1/16"},
                             {"value": 3, "text": "1/64"}, {"value": 4, "text": "1/256"}]}],
            "inputs": [{"name": "InputFrame01", "type": 0}],
            "outputs": [{"name": "OutputFrame01", "type": 0}]})json")
                                         .object();
        QCOMPARE(task->toJson(), expected);

        // Without server and GPU neither key is written.
        QString error;
        // An RTMP task with neither a server nor a GPU.
        const auto rtmp = std::unique_ptr<ProcessingTask>(PipelineManager::createProcessingTask(
            model_.context(), false, ProcessingTask::Rtmp, 0, {}, nullptr, nullptr, error));
        const QJsonObject written = rtmp->toJson();
        QVERIFY(!written.contains("server"));
        QVERIFY(!written.contains("gpuDeviceUuid"));
        // A location that was never set is written as an empty object.
        QCOMPARE(written.value("dataGraphLocation").toObject(), QJsonObject());
    }

    // With skipSetup a task has nothing but its identity.
    void skippedSetup() {
        QString error;
        // With skipSetup true the task keeps its id 2, its server and its GPU, but gets no
        // parameters and no ports.
        const auto task = std::unique_ptr<ProcessingTask>(PipelineManager::createProcessingTask(
            model_.context(), true, ProcessingTask::Compression, 2, {}, server_.get(), gpu_, error));
        QVERIFY(task->parameterList().isEmpty());
        QVERIFY(task->inputList().isEmpty());
        QVERIFY(task->outputList().isEmpty());
        // Adding an endpoint here runs the server's change handling while the task has no
        // Recording Device parameter to update.
        server_->userAddRtmpEndpointToSystem(); // no options to refresh
    }
};

LUMORA_QTEST_MAIN(ProcessingTasksTest)
#include "ProcessingTasksTest.moc"

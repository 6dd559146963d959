// Takes recorded after the operator assigned the camera to a GPU task by dragging in the data-flow graph: a
// real capture server with its emulated GPU, reached through a recording relay, the back end's own recording
// manager and record database. The encoder's file is read by ffprobe; the plug-in's boxes reach the live
// painter while it records.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "cameras/CThumbnailPainterLive.h"
#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "devices/Plugin.h"
#include "devices/StorageDevice.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Server.h"
#include "servers/ServerList.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"
#include "takes/RecordDatabase.h"
#include "takes/RecordProject.h"
#include "takes/RecordingManager.h"

#include "Adoption.h"
#include "GraphSceneWindow.h"
#include "RecordingRig.h"
#include "SharedDisk.h"
#include "TestEnvironment.h"
#include "WindowGrab.h"
#include "platform/graph/Edge.h"
#include "platform/graph/Graph.h"
#include "platform/graph/GraphModule.h"
#include "platform/graph/Node.h"
#include "platform/graph/Port.h"

#include <QDirIterator>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include <filesystem>
#include <memory>

using platform::graph::Graph;
using platform::graph::Node;
using vela::Camera;
using vela::CameraStatus;
using vela::RecordingManager;

namespace {

constexpr int kTimeoutMs = 30000;

// One edge from `source`'s "OUT" port to `destination`'s "IN" port.
bool linked(Graph* graph, Node* source, Node* destination) {
    int count = 0;
    for (const platform::graph::Edge* edge : graph->edges()) {
        if (edge->source() == source && edge->destination() == destination &&
            edge->sourcePort() == source->findPort(QStringLiteral("OUT")) &&
            edge->destinationPort() == destination->findPort(QStringLiteral("IN"))) {
            ++count;
        }
    }
    return count == 1;
}

QPoint centreOf(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// What ffprobe says of the file's first video stream ("codec_name=h264\nwidth=..."), or its error.
QString probe(const QString& file) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_name,width,height"), QStringLiteral("-of"),
                   QStringLiteral("default=noprint_wrappers=1"), file});
    if (!ffprobe.waitForFinished(20000) || ffprobe.exitCode() != 0) {
        return QString::fromUtf8(ffprobe.readAllStandardError());
    }
    return QString::fromUtf8(ffprobe.readAllStandardOutput());
}

vela::Plugin* findPlugin(const vela::Server& server, const QString& name) {
    for (vela::Plugin* plugin : server.plugins()) {
        if (plugin->name() == name) {
            return plugin;
        }
    }
    return nullptr;
}

// The data-flow graph of the back end's servers in a window of its own.
class GraphWindow : public vela::test::GraphSceneWindow {
public:
    explicit GraphWindow(vela::CLumoraBackEnd* backEnd)
        : GraphSceneWindow(backEnd, QStringLiteral(LUMORA_DATAFLOW_SCENES "/DataGraph.qml")) {}
    Graph* graph() { return view().rootObject()->property("graph").value<Graph*>(); }

    // The operator drags from `source`'s output port onto `destination`.
    void dragOnto(Node* source, Node* destination) {
        const QPoint from = centreOf(source->findPort(QStringLiteral("OUT")));
        const QPoint to = centreOf(destination);
        QTest::mousePress(&view(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(&view(), from + (to - from) * step / 10, 10);
        }
        QTest::mouseRelease(&view(), Qt::LeftButton, {}, to, 10);
    }
};

} // namespace

class DataFlowRecordingTest : public QObject {
    Q_OBJECT

    vela::test::TemporaryEnvironment environment_;

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
    }

    void encoderAssignedByDraggingRecordsAnH264File() {
        auto backEnd = std::make_unique<vela::CLumoraBackEnd>();
        vela::test::useSharedDiskLevels(*backEnd->config());
        // The encoder takes frames whose width is a multiple of 16, in natural line order.
        vela::test::RecordingRig rig(backEnd->serverlist(),
                                     {{.serial = 56000101,
                                       .width = 1008,
                                       .height = 1000,
                                       .frameRate = 10,
                                       .extra = {{"lineOrder", "Natural"}}}},
                                     56, true);
        QVERIFY2(rig.ready(), qPrintable(rig.failure()));
        vela::Server* server = rig.server();
        Camera* camera = rig.cameras().front();
        vela::CudaDevice* gpu = vela::test::adoptGpu(server, kTimeoutMs);
        QVERIFY(gpu != nullptr);
        gpu->addTask(vela::CudaProcessingTask::Nvenc);
        vela::CudaProcessingTask* task = gpu->taskList().at(0);
        task->userAssignRecordingDevice(rig.disk());

        GraphWindow window(backEnd.get());
        QVERIFY(window.ready());
        Graph* graph = window.graph();
        QVERIFY(graph != nullptr);
        QTRY_VERIFY(vela::test::nodeOf(graph, "cameraModel", camera) != nullptr);
        QTRY_VERIFY(vela::test::nodeOf(graph, "taskModel", task) != nullptr);
        Node* cameraNode = vela::test::nodeOf(graph, "cameraModel", camera);
        Node* taskNode = vela::test::nodeOf(graph, "taskModel", task);
        // The task's device, set before the graph was made, is linked from the start.
        Node* diskNode = vela::test::nodeOf(graph, "recordingDeviceModel", rig.disk());
        QVERIFY(diskNode != nullptr);
        QTRY_VERIFY(linked(graph, taskNode, diskNode));
        window.dragOnto(cameraNode, taskNode);
        QTRY_VERIFY(camera->cudaProcessingTasks().size() == 1 && camera->cudaProcessingTasks().at(0) == task);
        QCOMPARE(camera->storageDevice(), nullptr);
        QCOMPARE(camera->recordingFileExtension(), tessel::EXTENSION_H264);
        QTRY_VERIFY(linked(graph, cameraNode, taskNode));

        // The camera opens again on the task's GPU before it can record through it.
        backEnd->serverlist()->userRestartCameras({camera});
        QTRY_VERIFY_WITH_TIMEOUT(!camera->status()->reopenRequired() &&
                                     camera->status()->state() == CameraStatus::CameraStreaming,
                                 kTimeoutMs);

        vela::RecordDatabase* records = backEnd->recordDatabase();
        QVERIFY(records->userAddNewProject(QStringLiteral("dataflow")));
        vela::RecordProject* project = records->userGetProjectLoadIfNeeded(QStringLiteral("dataflow"));
        QVERIFY(project != nullptr);
        vela::RecordCapture* capture = project->userAddNewTake(QStringLiteral("encoded"));
        RecordingManager* manager = backEnd->recording();
        QVERIFY(manager->startRecording(capture));
        QTRY_COMPARE_WITH_TIMEOUT(manager->recordingState(), RecordingManager::StartedRecording, kTimeoutMs);
        // Some frames through the encoder before the stop.
        QTRY_VERIFY_WITH_TIMEOUT(camera->status()->currentRecordSavedFrames() > 0, kTimeoutMs);
        manager->stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(manager->recordingState(), RecordingManager::StoppedRecording, kTimeoutMs);
        QCOMPARE(capture->numCameras(), 1);
        QVERIFY(capture->cameraDataAt(0)->success());

        QStringList encoded;
        QDirIterator it(rig.disk()->imageAbsoluteDir(), {QStringLiteral("*.h264")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            encoded << it.next();
        }
        QCOMPARE(encoded.size(), 1);
        const QString streams = probe(encoded.front());
        QVERIFY2(streams.contains(QStringLiteral("codec_name=h264")), qPrintable(streams));
        QVERIFY2(streams.contains(QStringLiteral("width=1008")), qPrintable(streams));
        QFile::remove(encoded.front());
    }

    // The example plug-in marks every frame with boxes; assigned to the camera by dragging, it runs while the
    // camera records and its boxes come with the live preview.
    void pluginAssignedByDraggingMarksTheLivePreview() {
        auto backEnd = std::make_unique<vela::CLumoraBackEnd>();
        vela::test::useSharedDiskLevels(*backEnd->config());
        vela::test::RecordingRig rig(backEnd->serverlist(),
                                     {{.serial = 57000101, .width = 1008, .height = 1000, .frameRate = 10}},
                                     57, true, Camera::StreamWithThumbnail);
        QVERIFY2(rig.ready(), qPrintable(rig.failure()));
        vela::Server* server = rig.server();
        Camera* camera = rig.cameras().front();
        const std::filesystem::path plugins =
            rig.capture().process().appData() / "ZYT" / "LumoraPro" / "lmpPluginApi" / "plugins";
        std::filesystem::create_directories(plugins);
        std::filesystem::copy_file(LMP_EXAMPLE_PLUGIN_PATH, plugins / "ExampleBoxMarker.so");
        // The server reads its plug-in folder when asked for the list.
        emit server->getPluginsRequestSend();
        QTRY_VERIFY_WITH_TIMEOUT(findPlugin(*server, QStringLiteral("ExampleBoxMarker")) != nullptr,
                                 kTimeoutMs);
        vela::CudaDevice* gpu = vela::test::adoptGpu(server, kTimeoutMs);
        QVERIFY(gpu != nullptr);
        gpu->addPluginTask(findPlugin(*server, QStringLiteral("ExampleBoxMarker")));
        vela::CudaProcessingTask* task = gpu->taskList().at(0);
        QVERIFY(task->available());

        GraphWindow window(backEnd.get());
        QVERIFY(window.ready());
        Graph* graph = window.graph();
        QTRY_VERIFY(vela::test::nodeOf(graph, "cameraModel", camera) != nullptr);
        QTRY_VERIFY(vela::test::nodeOf(graph, "taskModel", task) != nullptr);
        window.dragOnto(vela::test::nodeOf(graph, "cameraModel", camera),
                        vela::test::nodeOf(graph, "taskModel", task));
        QTRY_VERIFY(camera->cudaProcessingTasks().size() == 1 && camera->cudaProcessingTasks().at(0) == task);
        backEnd->serverlist()->userRestartCameras({camera});
        QTRY_VERIFY_WITH_TIMEOUT(!camera->status()->reopenRequired() &&
                                     camera->status()->state() == CameraStatus::CameraStreaming,
                                 kTimeoutMs);

        // A live painter in the window, as the Recording tab has one per camera; QML would own it, here the
        // window's root item does.
        auto* painter = new vela::CThumbnailPainterLive(window.view().rootObject());
        painter->setSize(QSizeF(504, 500));
        camera->attachThumbnailPainter(painter);
        // The live view's refresh tick.
        QTimer refresh;
        connect(&refresh, &QTimer::timeout, backEnd->serverlist(), &vela::ServerList::updateAllThumbnails);
        refresh.start(50);

        vela::RecordDatabase* records = backEnd->recordDatabase();
        QVERIFY(records->userAddNewProject(QStringLiteral("marked")));
        vela::RecordProject* project = records->userGetProjectLoadIfNeeded(QStringLiteral("marked"));
        QVERIFY(project != nullptr);
        RecordingManager* manager = backEnd->recording();
        QVERIFY(manager->startRecording(project->userAddNewTake(QStringLiteral("boxes"))));
        QTRY_COMPARE_WITH_TIMEOUT(manager->recordingState(), RecordingManager::StartedRecording, kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(painter->frame().frameNumber >= 0, kTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(painter->frame().overlay.count > 0, kTimeoutMs);
        const THUMBNAIL_OVERLAY_ENTRY& box = painter->frame().overlay.entries[0];
        QVERIFY(box.boxWidth > 0 && box.boxHeight > 0);
        QVERIFY(box.x >= 0 && box.x + box.boxWidth <= 1008 && box.y >= 0 && box.y + box.boxHeight <= 1000);
        // What the live view binds: the painter draws a GPU task's boxes while the camera records.
        QTRY_VERIFY_WITH_TIMEOUT(camera->taskProcessingTime() >= 0, kTimeoutMs);
        painter->setIsRecordingActive(camera->status()->isRecordingActive());
        painter->setTaskProcessingTime(camera->taskProcessingTime());
        // The painter shows the 1008 x 1000 frame at about half size: the box's top edge, midway along it, is
        // drawn in the plug-in's white within a few pixels of half the box's place.
        const int x = (box.x + box.boxWidth / 2) / 2;
        const auto whiteNearTopEdge = [&] {
            const QImage shot = window.view().grabWindow();
            for (int y = box.y / 2 - 4; y <= box.y / 2 + 4; ++y) {
                if (shot.pixelColor(x, y) == QColor(Qt::white)) {
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(whiteNearTopEdge(), 5000);
        vela::test::grabToPng(window.view(), QStringLiteral("plugin-boxes-live"));
        manager->stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(manager->recordingState(), RecordingManager::StoppedRecording, kTimeoutMs);
    }
};

LUMORA_QTEST_MAIN(DataFlowRecordingTest)
#include "DataFlowRecordingTest.moc"

// A take recorded after the operator assigned the camera to the GPU's encoder by dragging in the data-flow
// graph: a real capture server with its emulated GPU, reached through a recording relay, the back end's own
// recording manager and record database, and the resulting file read by ffprobe.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "pipeline/CudaProcessingTask.h"
#include "servers/CudaDevice.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Server.h"
#include "servers/ServerList.h"
#include "servers/StorageDevice.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"
#include "takes/RecordDatabase.h"
#include "takes/RecordProject.h"
#include "takes/RecordingManager.h"

#include "RecordingRig.h"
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

#include <memory>

using platform::graph::Graph;
using platform::graph::Node;
using vela::Camera;
using vela::CameraStatus;
using vela::RecordingManager;

namespace {

constexpr int kTimeoutMs = 30000;

Node* nodeOf(Graph* graph, const char* property, QObject* model) {
    for (Node* node : graph->nodes()) {
        if (node->property(property).value<QObject*>() == model) {
            return node;
        }
    }
    return nullptr;
}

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
        QTRY_COMPARE_WITH_TIMEOUT(server->discoveredDevices()->cudaDevices().size(), 1, kTimeoutMs);
        const GpuDeviceInfo record = server->discoveredDevices()->cudaDevices().at(0).record();
        auto* gpu = new vela::CudaDevice(
            server->context(), QByteArray(reinterpret_cast<const char*>(record.uuid), sizeof record.uuid),
            server);
        gpu->updateFromDiscovery(record);
        gpu->addTask(vela::CudaProcessingTask::Nvenc);
        server->addCudaDevice(gpu);
        vela::CudaProcessingTask* task = gpu->taskList().at(0);
        task->userAssignRecordingDevice(rig.disk());

        QQuickView view;
        platform::graph::initialize(*view.engine());
        view.rootContext()->setContextProperty(QStringLiteral("lumoraBackEnd"), backEnd.get());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 720);
        view.setSource(QUrl::fromLocalFile(QStringLiteral(LUMORA_DATAFLOW_SCENES "/DataGraph.qml")));
        view.show();
        QVERIFY(view.status() == QQuickView::Ready && QTest::qWaitForWindowExposed(&view));
        auto* graph = view.rootObject()->property("graph").value<Graph*>();
        QVERIFY(graph != nullptr);

        // The operator drags from the camera's output onto the encoder's node.
        QTRY_VERIFY(nodeOf(graph, "cameraModel", camera) != nullptr);
        QTRY_VERIFY(nodeOf(graph, "taskModel", task) != nullptr);
        Node* cameraNode = nodeOf(graph, "cameraModel", camera);
        Node* taskNode = nodeOf(graph, "taskModel", task);
        // The task's device, set before the graph was made, is linked from the start.
        Node* diskNode = nodeOf(graph, "recordingDeviceModel", rig.disk());
        QVERIFY(diskNode != nullptr);
        QTRY_VERIFY(linked(graph, taskNode, diskNode));
        const QPoint from = centreOf(cameraNode->findPort(QStringLiteral("OUT")));
        const QPoint to = centreOf(taskNode);
        QTest::mousePress(&view, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(&view, from + (to - from) * step / 10, 10);
        }
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to, 10);
        QTRY_VERIFY(camera->cudaProcessingTasks().size() == 1 &&
                    camera->cudaProcessingTasks().front() == task);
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
        QTest::qWait(1500);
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
};

LUMORA_QTEST_MAIN(DataFlowRecordingTest)
#include "DataFlowRecordingTest.moc"

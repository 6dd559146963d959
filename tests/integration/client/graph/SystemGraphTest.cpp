// The Graph tab against one real capture server with simulated cameras, in a window on an X server of the
// test's own: from an empty system the operator adds the local server, its adapter, cameras and two disks
// are adopted, and the graph places and joins them (checked on the models, the items and the screenshot);
// a dragged node's place survives systemInfo.json. Then the graph following the models (a disk in a group,
// a removed camera) and the side bar's selection actions and new-server row.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "cameras/CameraStatus.h"
#include "devices/PointOfInterest.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/Nic.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"
#include "servers/ServerStatus.h"

#include "Adoption.h"
#include "ClientTestServer.h"
#include "GraphSceneWindow.h"
#include "ServerProcess.h"
#include "SimRig.h"
#include "TestEnvironment.h"
#include "WindowGrab.h"

#include "platform/graph/Edge.h"
#include "platform/graph/Graph.h"
#include "platform/graph/GraphModule.h"
#include "platform/graph/Node.h"
#include "tessel/TextField.h"

#include <QDir>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using platform::graph::Edge;
using platform::graph::Graph;
using platform::graph::Node;
using vela::Camera;
using vela::Server;
using vela::ServerStatus;
using vela::test::itemsNamed;

namespace {

// The node kinds of the graphs, as the views number them.
constexpr int kCameraKind = 0, kNicKind = 1, kServerKind = 2, kStorageKind = 3;
const QString kAdapter = QStringLiteral("ZYT 1:0");
const QColor kAccent(QStringLiteral("#ddea42"));
const QColor kNodeFill(QStringLiteral("#37474f"));

// Four cameras behind one adapter port, serials 43000101 to 43000104.
testing_support::ClientTestServer::Options rigOfFour() {
    std::vector<testing_support::SimCamera> cameras;
    for (int i = 0; i < 4; ++i) {
        cameras.push_back(
            {.serial = static_cast<uint64_t>(43000101 + i), .width = 320, .height = 240, .frameRate = 10});
    }
    // The new-server row takes ports up to 60000 only; test ports lie below the ephemeral range.
    return {.rigJson = testing_support::simRigJson(cameras, 43), .port = testing_support::freeTcpPort()};
}

// A folder of the test's own reported as a mounted ext4 disk on `device`.
vela::DiscoveredStorage folderDisk(const QString& device, const QString& folder) {
    StorageDeviceInfo record;
    GeneralUtility::CopyStringToCharArray(device.toStdString(), record.mount.device);
    GeneralUtility::CopyStringToCharArray(folder.toStdString(), record.mount.mountPoint);
    GeneralUtility::CopyStringToCharArray("ext4", record.mount.fsType);
    record.mount.isMounted = true;
    record.mount.isFormatted = true;
    return vela::DiscoveredStorage(record);
}

// The Graph page in a window of its own, bound to the back end.
class GraphWindow : public vela::test::GraphSceneWindow {
public:
    explicit GraphWindow(vela::CLumoraBackEnd* backEnd)
        : GraphSceneWindow(backEnd, QStringLiteral(LUMORA_GRAPH_SCENES "/SystemGraph.qml")) {}
    QQuickItem* item(const QString& name) { return itemsNamed(view().rootObject(), name).value(0); }
    // Objects inside pop-ups, which are not in the window's visual tree while closed.
    QObject* object(const QString& name) { return view().rootObject()->findChild<QObject*>(name); }
    Graph* graph() { return qobject_cast<Graph*>(item(QStringLiteral("systemGraph"))); }

    QList<Node*> nodes(int kind) {
        QList<Node*> out;
        for (Node* node : graph()->nodes()) {
            if (node->kind() == kind) {
                out << node;
            }
        }
        return out;
    }
    Node* nodeOf(const char* property, QObject* model) {
        return vela::test::nodeOf(graph(), property, model);
    }
    // The first visible row named `name` (whose text starts with `text`) of the side bar's panels.
    QQuickItem* row(const QString& name, const QString& text = {}) {
        for (QQuickItem* item : itemsNamed(view().rootObject(), name)) {
            if (item->isVisible() && item->property("text").toString().startsWith(text)) {
                return item;
            }
        }
        return nullptr;
    }
    void clickAction(QQuickItem* row) { click(itemsNamed(row, QStringLiteral("actionButton")).value(0)); }
    void click(QQuickItem* item) {
        QTest::mouseClick(&view(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
};

// The warnings that the graph's views write (a failed binding or call in them), counted while a test runs.
QStringList graphWarnings;
QtMessageHandler previousHandler = nullptr;
void collectGraphWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        (message.contains(QLatin1String("qml/graph/")) || message.contains(QLatin1String("qml/pipeline/"))) &&
        !message.contains(QLatin1String("No such file or directory"))) {
        graphWarnings << message;
    }
    previousHandler(type, context, message);
}

QStringList menuTexts(QObject* menu) {
    QStringList texts;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        texts << (item != nullptr ? item->property("text").toString() : QString());
    }
    return texts;
}

bool allStreaming(const QList<Camera*>& cameras) {
    return std::all_of(cameras.begin(), cameras.end(),
                       [](const Camera* camera) { return camera->status()->isStreaming(); });
}

} // namespace

class SystemGraphTest : public QObject {
    Q_OBJECT

    QTemporaryDir disks_;

    // A back end on an empty system: the previous test's systemInfo.json goes first.
    static std::unique_ptr<vela::CLumoraBackEnd> freshBackEnd() {
        QDir(QDir::homePath()).removeRecursively();
        QDir().mkpath(QDir::homePath());
        return std::make_unique<vela::CLumoraBackEnd>();
    }

private slots:
    void initTestCase() {
        previousHandler = qInstallMessageHandler(collectGraphWarnings);
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
        QVERIFY(disks_.isValid());
        QVERIFY(QDir(disks_.path()).mkpath(QStringLiteral("first")));
        QVERIFY(QDir(disks_.path()).mkpath(QStringLiteral("second")));
    }
    void init() { graphWarnings.clear(); }
    void cleanup() { QVERIFY2(graphWarnings.isEmpty(), qPrintable(graphWarnings.join(QLatin1Char('\n')))); }

    void fromAnEmptySystemToItsGraph() {
        testing_support::ClientTestServer capture(rigOfFour());
        QVERIFY(capture.ready());
        auto backEnd = freshBackEnd();
        vela::ServerList* list = backEnd->serverlist();
        auto window = std::make_unique<GraphWindow>(backEnd.get());
        QVERIFY(window->ready());

        // "Add local server" fills the row for this machine; the operator puts in the test server's port.
        QQuickItem* addLocal = window->item(QStringLiteral("addLocalServerButton"));
        QVERIFY(addLocal != nullptr && addLocal->isVisible());
        window->click(addLocal);
        QObject* menu = window->object(QStringLiteral("newServerMenu"));
        QTRY_VERIFY(menu->property("opened").toBool());
        auto* ipField = qobject_cast<QQuickItem*>(window->object(QStringLiteral("ipField")));
        auto* portField = qobject_cast<QQuickItem*>(window->object(QStringLiteral("portField")));
        auto* userField = qobject_cast<QQuickItem*>(window->object(QStringLiteral("userField")));
        QCOMPARE(ipField->property("text").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(portField->property("text").toString(), QStringLiteral("6666"));
        QCOMPARE(userField->property("text").toString(), backEnd->localUserName());
        if (!userField->property("acceptableInput").toBool()) {
            userField->setProperty("text", QStringLiteral("operator"));
        }
        portField->setProperty("text", QString::number(capture.port()));
        auto* confirm = qobject_cast<QQuickItem*>(window->object(QStringLiteral("addServerConfirm")));
        QTRY_VERIFY(confirm->isEnabled());
        window->click(confirm);
        QTRY_COMPARE(list->serverCount(), 1);
        QTRY_VERIFY(!addLocal->isVisible());
        QTRY_VERIFY(!menu->property("visible").toBool());
        Server* server = list->serverObjects().at(0);
        QCOMPARE(server->info()->ip(), QStringLiteral("127.0.0.1"));
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), ServerStatus::SystemUp, 30000);
        server->info()->setInitialStreamSetting(Camera::StreamWithThumbnail);

        // The operator selects the server's node; in its panel the adapter, all cameras and a disk join the
        // system. A second disk is a folder of the test's own.
        QTRY_COMPARE(window->nodes(kServerKind).size(), 1);
        window->click(window->nodes(kServerKind).first());
        QTRY_VERIFY_WITH_TIMEOUT(window->row(QStringLiteral("nicEntry"), kAdapter) != nullptr, 10000);
        window->clickAction(window->row(QStringLiteral("nicEntry"), kAdapter));
        QTRY_VERIFY(server->findNic(kAdapter) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(window->row(QStringLiteral("addAllCameras")) != nullptr, 10000);
        window->clickAction(window->row(QStringLiteral("addAllCameras")));
        QTRY_COMPARE(server->cameraList().size(), std::size_t{4});
        QTRY_VERIFY_WITH_TIMEOUT(window->row(QStringLiteral("storageEntry")) != nullptr, 10000);
        window->clickAction(window->row(QStringLiteral("storageEntry")));
        QTRY_COMPARE(server->recordingDevices().size(), 1);
        server->addStorageDevice(folderDisk(QStringLiteral("/dev/lumoragraph2"), disks_.filePath("second")));
        QCOMPARE(server->recordingDevices().size(), 2);
        QList<Camera*> cameras;
        for (int i = 0; i < 4; ++i) {
            cameras << server->findCamera(43000101 + i);
            QVERIFY(cameras.last() != nullptr);
        }
        QCOMPARE(server->cameraList().front(), cameras.first());
        QTRY_VERIFY_WITH_TIMEOUT(allStreaming(cameras), 30000);

        // Every node at its default place, relative to the server's.
        QTRY_COMPARE(window->nodes(kNicKind).size(), 1);
        QCOMPARE(window->nodes(kServerKind).size(), 1);
        QCOMPARE(window->nodes(kCameraKind).size(), 4);
        QCOMPARE(window->nodes(kStorageKind).size(), 2);
        Node* serverNode = window->nodes(kServerKind).first();
        Node* nicNode = window->nodes(kNicKind).first();
        QCOMPARE(serverNode->position(), QPointF(420, 20));
        QCOMPARE(server->info()->sysGraphLocation()->position(), (vela::PointData{420, 20}));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(window->nodeOf("cameraModel", cameras.at(i))->position(), QPointF(20, 20 + 100 * i));
        }
        QCOMPARE(nicNode->position(), QPointF(220, 20));
        const auto& disks = server->recordingDevices();
        QCOMPARE(window->nodeOf("recordingDeviceModel", disks.at(0))->position(), QPointF(620, 20));
        QCOMPARE(window->nodeOf("recordingDeviceModel", disks.at(1))->position(), QPointF(620, 120));
        QCOMPARE(disks.at(1)->sysGraphLocation()->position(), (vela::PointData{620, 120}));

        // Two disks and the adapter to the server, four cameras to the adapter, all in the accent colour.
        Graph* graph = window->graph();
        QCOMPARE(graph->edges().size(), 7);
        QCOMPARE(graph->edgesOf(serverNode).size(), 3);
        QCOMPARE(graph->edgesOf(nicNode).size(), 5);
        Edge* cameraEdge =
            graph->edgesOf(window->nodeOf("cameraModel", cameras.at(0))).value(0).value<Edge*>();
        QVERIFY(cameraEdge != nullptr);
        QCOMPARE(cameraEdge->destination(), nicNode);
        QCOMPARE(cameraEdge->sourcePort()->portId(), QStringLiteral("NIC_OUT"));
        QCOMPARE(cameraEdge->destinationPort()->portId(), QStringLiteral("CAMERA_IN"));
        for (Edge* edge : graph->edges()) {
            QCOMPARE(edge->color(), kAccent);
        }

        QTRY_VERIFY(vela::test::laidOut(window->view().rootObject()));
        QImage image = vela::test::grabToPng(window->view(), QStringLiteral("system-graph-workflow"));
        std::vector<vela::test::PixelProbe> probes;
        for (Node* node : graph->nodes()) {
            probes.push_back({node->property("content").toString(),
                              node->mapToScene(QPointF(4, node->height() - 5)).toPoint(), kNodeFill});
        }
        const QPointF middle = (cameraEdge->p1() + cameraEdge->p2()) / 2;
        probes.push_back({QStringLiteral("camera edge"), graph->mapToScene(middle).toPoint(), kAccent});
        QStringList failures = vela::test::probeFailures(image, probes, 12);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));

        // The operator drags the last camera down; its place goes into the camera and into systemInfo.json.
        Node* dragged = window->nodeOf("cameraModel", cameras.at(3));
        const QPoint from = dragged->mapToScene(QPointF(60, 40)).toPoint();
        QTest::mousePress(&window->view(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(&window->view(), from + QPoint(0, 15 * step), 10);
        }
        QTest::mouseRelease(&window->view(), Qt::LeftButton, {}, from + QPoint(0, 150), 10);
        QTRY_COMPARE(dragged->position(), QPointF(20, 470));
        QCOMPARE(cameras.at(3)->info()->sysGraphLocation()->position(), (vela::PointData{20, 470}));
        QVERIFY(backEnd->saveSystemInfo());

        window.reset();
        backEnd.reset();
        QVERIFY(capture.process().waitExit().has_value());

        // A client started again on the same data draws the camera where it was left, the rest where they
        // were.
        backEnd = std::make_unique<vela::CLumoraBackEnd>();
        window = std::make_unique<GraphWindow>(backEnd.get());
        QVERIFY(window->ready());
        QCOMPARE(backEnd->serverlist()->serverCount(), 1);
        server = backEnd->serverlist()->serverObjects().at(0);
        Camera* reloaded = server->findCamera(43000104);
        QVERIFY(reloaded != nullptr);
        QTRY_VERIFY(window->nodeOf("cameraModel", reloaded) != nullptr);
        QCOMPARE(window->nodeOf("cameraModel", reloaded)->position(), QPointF(20, 470));
        QCOMPARE(window->nodeOf("cameraModel", server->findCamera(43000101))->position(), QPointF(20, 20));
        QCOMPARE(window->nodes(kServerKind).first()->position(), QPointF(420, 20));

        // A closed camera keeps a pending reopen; its node shows the reopen alert.
        Node* reloadedNode = window->nodeOf("cameraModel", reloaded);
        QVERIFY(!reloadedNode->property("showAlert").toBool());
        reloaded->status()->setReopenRequired(true);
        QVERIFY(reloadedNode->property("showAlert").toBool());
        QCOMPARE(reloadedNode->property("alertIconSource").toUrl(),
                 QUrl(QStringLiteral("qrc:/resources/images/update_warning_36dp.svg")));
        window.reset();
        backEnd.reset();
    }

    void graphFollowsTheModelsAndTheSideBarActsOnTheSelection() {
        testing_support::ClientTestServer capture(rigOfFour());
        QVERIFY(capture.ready());
        auto backEnd = freshBackEnd();
        vela::ServerList* list = backEnd->serverlist();
        list->userAddServer(QStringLiteral("127.0.0.1"), capture.port());
        Server* server = list->serverObjects().at(0);
        QVERIFY(server != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(server->status()->serverRunState(), ServerStatus::SystemUp, 30000);
        server->info()->setInitialStreamSetting(Camera::StreamWithThumbnail);
        QList<Camera*> cameras;
        for (int i = 0; i < 4; ++i) {
            Camera* camera = vela::test::adoptCamera(server, kAdapter, 43000101 + i);
            QVERIFY(camera != nullptr);
            cameras << camera;
        }
        server->addStorageDevice(folderDisk(QStringLiteral("/dev/lumoragraph1"), disks_.filePath("first")));
        QTRY_VERIFY_WITH_TIMEOUT(allStreaming(cameras), 30000);
        auto window = std::make_unique<GraphWindow>(backEnd.get());
        QVERIFY(window->ready());
        Graph* graph = window->graph();
        QTRY_COMPARE(window->nodes(kNicKind).size(), 1);
        Node* nicNode = window->nodes(kNicKind).first();
        // Drawn from models that were there first: the same places as when they come one by one.
        QCOMPARE(window->nodes(kServerKind).first()->position(), QPointF(420, 20));
        QCOMPARE(window->nodeOf("cameraModel", cameras.at(3))->position(), QPointF(20, 320));
        QCOMPARE(nicNode->position(), QPointF(220, 20));
        QCOMPARE(window->nodeOf("recordingDeviceModel", server->recordingDevices().at(0))->position(),
                 QPointF(620, 20));
        QCOMPARE(graph->edgesOf(nicNode).size(), 5);

        // A disk in a group goes from the graph with its edge, behind the group's node, and comes back.
        auto* disk = qobject_cast<vela::StorageDevice*>(server->recordingDevices().at(0));
        QVERIFY(disk != nullptr);
        Node* diskNode = window->nodeOf("recordingDeviceModel", disk);
        Edge* diskEdge = graph->edgesOf(diskNode).value(0).value<Edge*>();
        QVERIFY(diskNode->isVisible() && diskEdge != nullptr && diskEdge->isVisible());
        server->userAddStorageGroupToSystem();
        vela::StorageDeviceGroup* group =
            server->storageDeviceGroupList()->getByGroupName(QStringLiteral("StorageGroup"));
        QVERIFY(group != nullptr);
        QTRY_VERIFY(window->nodeOf("recordingDeviceModel", group) != nullptr);
        group->addStorageDevice(disk);
        QTRY_VERIFY(!diskNode->isVisible());
        QVERIFY(!diskEdge->isVisible());
        group->removeStorageDevice(disk);
        QTRY_VERIFY(diskNode->isVisible());
        QVERIFY(diskEdge->isVisible());

        // A camera node shows its alias beside the serial number, and a pending reopen as its alert.
        Node* firstNode = window->nodeOf("cameraModel", cameras.at(0));
        cameras.at(0)->info()->setDisplayName(QStringLiteral("Left"));
        QCOMPARE(firstNode->property("content").toString(), QStringLiteral("43000101 [Left]"));
        cameras.at(0)->info()->setDisplayName(QString());
        QCOMPARE(firstNode->property("content").toString(), QStringLiteral("43000101"));

        // Two cameras and a disk: the action row, but none of its buttons; two cameras: the camera buttons.
        const QStringList cameraButtons = {QStringLiteral("reopenCamerasButton"),
                                           QStringLiteral("cpuAffinityButton"),
                                           QStringLiteral("removeCamerasButton")};
        const QStringList storageButtons = {QStringLiteral("mountStorageButton"),
                                            QStringLiteral("unmountStorageButton"),
                                            QStringLiteral("formatStorageButton")};
        auto visibleButtons = [&] {
            QStringList shown;
            for (const QString& name : cameraButtons + storageButtons) {
                if (window->item(name)->isVisible()) {
                    shown << name;
                }
            }
            return shown;
        };
        QQuickItem* actions = window->item(QStringLiteral("multiSelectionActions"));
        graph->setNodeSelected(firstNode, true);
        QTRY_COMPARE(itemsNamed(window->view().rootObject(), QStringLiteral("selectedNodeEntry")).size(), 1);
        QVERIFY(!actions->isVisible());
        graph->setNodeSelected(window->nodeOf("cameraModel", cameras.at(1)), true);
        graph->setNodeSelected(diskNode, true);
        QTRY_VERIFY(actions->isVisible());
        QCOMPARE(visibleButtons(), QStringList());
        QCOMPARE(itemsNamed(window->view().rootObject(), QStringLiteral("selectedNodeEntry")).size(), 3);
        graph->setNodeSelected(diskNode, false);
        QTRY_COMPARE(visibleButtons(), cameraButtons);
        QTRY_VERIFY(vela::test::laidOut(window->view().rootObject()));
        vela::test::grabToPng(window->view(), QStringLiteral("system-graph-selection"));

        // The new server's row takes a whole address only.
        window->click(window->item(QStringLiteral("addServerButton")));
        QObject* menu = window->object(QStringLiteral("newServerMenu"));
        QTRY_VERIFY(menu->property("opened").toBool());
        auto* confirm = qobject_cast<QQuickItem*>(window->object(QStringLiteral("addServerConfirm")));
        QCOMPARE(window->object(QStringLiteral("portField"))->property("text").toString(),
                 QStringLiteral("6666"));
        window->object(QStringLiteral("ipField"))->setProperty("text", QStringLiteral("10.0.0"));
        window->object(QStringLiteral("userField"))->setProperty("text", QStringLiteral("operator"));
        window->object(QStringLiteral("passwordField"))->setProperty("text", QStringLiteral("secret"));
        QVERIFY(!confirm->isEnabled());
        window->object(QStringLiteral("ipField"))->setProperty("text", QStringLiteral("10.0.0.5"));
        QVERIFY(confirm->isEnabled());
        window->object(QStringLiteral("portField"))->setProperty("text", QStringLiteral("80"));
        QVERIFY(!confirm->isEnabled());
        QMetaObject::invokeMethod(menu, "close");
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(window->object(QStringLiteral("passwordField"))->property("text").toString(), QString());
        QCOMPARE(list->serverCount(), 1);

        // The graph's menu, opened on the background: no "Group" entry in the system graph.
        QQuickItem* graphView = window->item(QStringLiteral("systemGraphView"));
        QTest::mouseClick(
            &window->view(), Qt::RightButton, {},
            graphView->mapToScene(QPointF(graphView->width() - 60, graphView->height() - 60)).toPoint());
        QObject* graphMenu = window->object(QStringLiteral("graphMenu"));
        QTRY_VERIFY(graphMenu->property("opened").toBool());
        QCOMPARE(menuTexts(graphMenu),
                 (QStringList{QStringLiteral("Align"), QStringLiteral("Fit Graph Content In View"),
                              QStringLiteral("Show all nodes coordinates")}));
        // Kept inside the view although asked for near its corner.
        QVERIFY(graphMenu->property("x").toReal() + graphMenu->property("width").toReal() <=
                graphView->width());
        QMetaObject::invokeMethod(graphMenu, "close");

        // The side bar folds away and comes back at its width.
        QQuickItem* page = window->item(QStringLiteral("systemGraphPage"));
        QQuickItem* sidebar = window->item(QStringLiteral("systemGraphSidebar"));
        QCOMPARE(sidebar->width(), 400.0);
        QMetaObject::invokeMethod(page, "collapseSidebar");
        QTRY_COMPARE(sidebar->width(), 0.0);
        QTRY_VERIFY(vela::test::laidOut(window->view().rootObject()));
        vela::test::grabToPng(window->view(), QStringLiteral("system-graph-sidebar-collapsed"));
        QMetaObject::invokeMethod(page, "openSidebar");
        QTRY_COMPARE(sidebar->width(), 400.0);
        // The last camera leaves the system: its node goes, and the adapter's edge to it with it.
        QCOMPARE(graph->edgesOf(nicNode).size(), 5);
        // Selected, so its panel is open while it goes.
        graph->clearSelection();
        graph->setNodeSelected(window->nodeOf("cameraModel", cameras.at(3)), true);
        QTRY_COMPARE(itemsNamed(window->view().rootObject(), QStringLiteral("selectedNodeEntry")).size(), 1);
        server->userRemoveCameraFromSystem(cameras.at(3));
        QTRY_COMPARE_WITH_TIMEOUT(window->nodes(kCameraKind).size(), 3, 10000);
        QTRY_COMPARE(graph->edgesOf(nicNode).size(), 4);
        QCOMPARE(server->findNic(kAdapter)->cameras().size(), 3);

        window.reset();
        backEnd.reset();
    }
};

LUMORA_QTEST_MAIN(SystemGraphTest)

#include "SystemGraphTest.moc"

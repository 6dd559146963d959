// Frame times of the graph view at the client's largest scale: 8 servers with 64 cameras each, their
// interfaces, storage devices and GPUs (600 nodes) and 1000 straight edges bound to ports. Prints the
// frame times of four phases (selecting nodes one by one, panning, zooming, dragging a server node with its
// edges); nothing is asserted. Run it on an X server with OpenGL, as the client runs:
//   tests/client_support/with-xvfb build/bin/bench_graph_frames [--frames N] [--screenshot FILE.png]

#include "platform/graph/Edge.h"
#include "platform/graph/Graph.h"
#include "platform/graph/GraphModule.h"
#include "platform/graph/GraphView.h"
#include "platform/graph/Node.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using platform::graph::Graph;
using platform::graph::GraphView;
using platform::graph::Node;
using platform::graph::Port;

constexpr int kServers = 8;
constexpr int kCamerasPerServer = 64;
constexpr int kInterfacesPerServer = 6;
constexpr int kStoragePerServer = 3;
// Cameras per server that also get an edge to a storage device, to reach 1000 edges in all.
constexpr int kStorageEdgesPerServer = 51;

struct Scene {
    GraphView* view = nullptr;
    Graph* graph = nullptr;
    std::vector<Node*> servers;
};

Node* node(Graph& graph, qreal x, qreal y, const QString& label) {
    return graph.insertNode(nullptr, {{"x", x}, {"y", y}, {"label", label}});
}

void connect(Graph& graph, Node* from, Port* fromPort, Node* to, Port* toPort) {
    graph.bindEdge(graph.insertEdge(from, to), fromPort, toPort);
}

// The system graph's layout: per server block, cameras left, interfaces between, devices right.
Scene build(QQuickView& window) {
    Scene scene;
    scene.view = window.rootObject()->findChild<GraphView*>();
    scene.graph = scene.view->graph();
    Graph& graph = *scene.graph;
    for (int s = 0; s < kServers; ++s) {
        const qreal baseY = 20 + s * (kCamerasPerServer * 100 + 200);
        Node* server = node(graph, 420, baseY, QStringLiteral("10.0.%1.1").arg(s));
        Port* nicIn = graph.insertPort(server, Port::Left, Port::In, QStringLiteral("NIC_IN"));
        Port* storageIn = graph.insertPort(server, Port::Right, Port::In, QStringLiteral("STORAGE_IN"));
        scene.servers.push_back(server);
        std::vector<std::pair<Node*, Port*>> interfaces;
        for (int i = 0; i < kInterfacesPerServer; ++i) {
            Node* nic = node(graph, 220, baseY + i * 100, QStringLiteral("eth%1").arg(i));
            Port* cameraIn = graph.insertPort(nic, Port::Left, Port::In, QStringLiteral("CAMERA_IN"));
            Port* serverOut = graph.insertPort(nic, Port::Right, Port::Out, QStringLiteral("SERVER_OUT"));
            connect(graph, nic, serverOut, server, nicIn);
            interfaces.emplace_back(nic, cameraIn);
        }
        std::vector<std::pair<Node*, Port*>> storage;
        for (int d = 0; d < kStoragePerServer; ++d) {
            Node* disk = node(graph, 620, baseY + d * 100, QStringLiteral("/mnt/rec%1").arg(d));
            Port* out = graph.insertPort(disk, Port::Left, Port::Out, QStringLiteral("SERVER_OUT"));
            connect(graph, disk, out, server, storageIn);
            storage.emplace_back(disk, out);
        }
        Node* gpu = node(graph, 420, baseY + 100, QStringLiteral("GPU 0"));
        graph.insertEdge(gpu, server);
        for (int c = 0; c < kCamerasPerServer; ++c) {
            Node* camera =
                node(graph, 20, baseY + c * 100, QStringLiteral("%1").arg(s * 1000 + c, 8, 10, QChar('0')));
            Port* nicOut = graph.insertPort(camera, Port::Right, Port::Out, QStringLiteral("NIC_OUT"));
            const auto& [nic, cameraIn] = interfaces[c % interfaces.size()];
            connect(graph, camera, nicOut, nic, cameraIn);
            if (c < kStorageEdgesPerServer) {
                graph.insertEdge(camera, storage[c % storage.size()].first);
            }
        }
    }
    return scene;
}

// Runs `step` before each of `frames` frames and prints the intervals between swaps.
// Without a phase name the frames are drawn but not printed (warm-up: glyph caches, first uploads).
void measure(QQuickView& window, const char* phase, int frames, const std::function<void(int)>& step) {
    std::vector<double> intervals;
    QElapsedTimer clock;
    int frame = 0;
    QEventLoop loop;
    auto next = [&] {
        if (frame > 0) {
            intervals.push_back(clock.nsecsElapsed() / 1e6);
        }
        if (frame == frames) {
            loop.quit();
            return;
        }
        clock.restart();
        step(frame++);
        window.update();
    };
    const auto connection =
        QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, next, Qt::QueuedConnection);
    next();
    loop.exec();
    QObject::disconnect(connection);
    if (phase == nullptr || intervals.empty()) {
        return;
    }
    std::sort(intervals.begin(), intervals.end());
    double sum = 0;
    for (const double ms : intervals) {
        sum += ms;
    }
    const auto at = [&](double q) {
        return intervals[std::min(intervals.size() - 1, size_t(q * intervals.size()))];
    };
    std::printf("%-10s frames %4zu  mean %7.2f ms  median %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", phase,
                intervals.size(), sum / intervals.size(), at(0.5), at(0.95), intervals.back());
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    int frames = 120;
    const QStringList args = app.arguments();
    const int index = args.indexOf(QStringLiteral("--frames"));
    if (index > 0 && index + 1 < args.size()) {
        frames = std::max(2, args.at(index + 1).toInt());
    }

    const int shot = args.indexOf(QStringLiteral("--screenshot"));
    const QString screenshot = shot > 0 && shot + 1 < args.size() ? args.at(shot + 1) : QString();

    QQuickView window;
    platform::graph::initialize(*window.engine());
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.resize(1280, 800);
    window.setColor(QColor("#061c2e"));
    QQmlComponent component(window.engine());
    component.setData("import QtQuick 2.15\nimport LumoraGraph 1.0\n"
                      "Item { GraphView { anchors.fill: parent; graph: Graph { edgeColor: \"#ddea42\" } } }",
                      QUrl::fromLocalFile(QStringLiteral("/bench.qml")));
    window.setContent(component.url(), &component, component.create());
    window.show();

    QElapsedTimer buildClock;
    buildClock.start();
    Scene scene = build(window);
    std::printf("built %d nodes and %d edges in %.1f ms\n", scene.graph->nodes().size(),
                scene.graph->edges().size(), buildClock.nsecsElapsed() / 1e6);
    scene.view->fitContentInView();
    const qreal fitZoom = scene.view->zoom();

    // Selecting one node after another: its border changes colour and width.
    const auto select = [&](int i) {
        Graph& graph = *scene.graph;
        graph.clearSelection();
        graph.setNodeSelected(graph.nodes().at(i % graph.nodes().size()), true);
    };
    measure(window, nullptr, 30, select);
    measure(window, "select", frames, select);
    measure(window, "pan", frames,
            [&](int i) { scene.graph->setPosition(scene.graph->position() + QPointF(i % 2 ? -7 : 7, 3)); });
    scene.view->setZoom(0.5);
    measure(window, "zoom", frames,
            [&](int i) { scene.view->zoomAt(0.5 + 0.3 * ((i % 20) / 20.0), QPointF(640, 400)); });
    scene.view->setZoom(fitZoom);
    Node* dragged = scene.servers.front();
    measure(window, "drag", frames,
            [&](int i) { dragged->setPosition(QPointF(420 + (i % 40) * 5, 20 + (i % 40) * 3)); });
    if (!screenshot.isEmpty()) {
        // The top of the first server's block, at a zoom where labels are readable.
        scene.view->setZoom(0.6);
        scene.graph->setPosition(QPointF(10, 10));
        window.grabWindow().save(screenshot);
    }
    return 0;
}

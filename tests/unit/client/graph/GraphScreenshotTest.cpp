// The three-node graph on a real window under Xvfb: saved as a PNG for a human and checked by pixel probes
// on an edge, a port circle, a node and the background.

#include "platform/graph/GraphModule.h"

#include "TestEnvironment.h"
#include "WindowGrab.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QtTest>

class GraphScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void threeNodeGraph() {
        QQuickView view;
        platform::graph::initialize(*view.engine());
        view.setSource(QUrl::fromLocalFile(QStringLiteral(LUMORA_GRAPH_SCENES "/ThreeNodeGraph.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QImage image = vela::test::grabToPng(view, QStringLiteral("three-node-graph"));
        // Nodes at x 40, 240 and 440, y 60, 120 x 50: the ports sit centred on the side borders at y 85.
        const std::vector<vela::test::PixelProbe> probes{
            {QStringLiteral("edge camera -> interface"), {200, 85}, QColor("#ddea42")},
            {QStringLiteral("edge interface -> server"), {400, 85}, QColor("#ddea42")},
            {QStringLiteral("border of the camera's port"), {160, 78}, QColor("#81d4fa")},
            {QStringLiteral("inside the camera's port"), {160, 85}, QColor("#263238")},
            {QStringLiteral("node body"), {60, 100}, QColor("#37474f")},
            {QStringLiteral("background"), {612, 212}, QColor("#061c2e")},
        };
        const QStringList failures = vela::test::probeFailures(image, probes);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

LUMORA_QTEST_MAIN(GraphScreenshotTest)

#include "GraphScreenshotTest.moc"

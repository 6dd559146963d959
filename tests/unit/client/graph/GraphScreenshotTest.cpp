// The three-node graph on a real window under Xvfb: saved as a PNG for a human and checked by pixel probes
// on an edge, a port circle, a node and the background.

#include "platform/graph/GraphModule.h"

#include "TestEnvironment.h"
#include "WindowGrab.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

class GraphScreenshotTest : public QObject {
    Q_OBJECT

    // Loads scenes/NAME.qml into `view` and shows it; fails the test when it does not load or show.
    static void showScene(QQuickView& view, const QString& name) {
        platform::graph::initialize(*view.engine());
        view.setSource(QUrl::fromLocalFile(QStringLiteral(LUMORA_GRAPH_SCENES "/%1.qml").arg(name)));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

private slots:
    void threeNodeGraph() {
        QQuickView view;
        showScene(view, QStringLiteral("ThreeNodeGraph"));
        if (QTest::currentTestFailed()) {
            return;
        }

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

    void groupsAndPreview() {
        QQuickView view;
        showScene(view, QStringLiteral("GroupsAndPreview"));
        if (QTest::currentTestFailed()) {
            return;
        }
        // The preview looks at the graph's extent twice a second; the graph was built after its first look.
        auto* preview = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("preview"));
        QVERIFY(preview != nullptr);
        QVERIFY(QMetaObject::invokeMethod(preview, "refresh"));

        const QImage image = vela::test::grabToPng(view, QStringLiteral("groups-and-preview"));
        // The open group at (40, 40) holds two nodes (height 30 + 50 + 30 + 50 + 30); the collapsed one at
        // (260, 40) is 30 high; the preview is 200 x 130 in the bottom right corner, its frame light blue.
        const std::vector<vela::test::PixelProbe> probes{
            {QStringLiteral("open group's bottom border"), {100, 229}, QColor("#90a4ae")},
            {QStringLiteral("second camera inside the open group"), {80, 170}, QColor("#37474f")},
            {QStringLiteral("below the collapsed group"), {305, 110}, QColor("#061c2e")},
            {QStringLiteral("edge out of the group"), {315, 180}, QColor("#ddea42")},
            // The miniature: the content (x 40..560, y 40..230) at 200 / 520 of its size, from (430, 260);
            // the disk node (440..560, 160..210) lands at x 584..630, y 306..325.
            {QStringLiteral("disk node in the miniature"), {605, 322}, QColor("#37474f")},
            {QStringLiteral("below the miniature"), {605, 345}, QColor("#1e2d35")},
        };
        const QStringList failures = vela::test::probeFailures(image, probes);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

LUMORA_QTEST_MAIN(GraphScreenshotTest)

#include "GraphScreenshotTest.moc"

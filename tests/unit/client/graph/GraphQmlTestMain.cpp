// Qt Quick tests of the graph toolkit (import LumoraGraph 1.0) on a real window under Xvfb.

#include "platform/graph/GraphModule.h"

#include "TestEnvironment.h"

#include <QQmlEngine>
#include <QtQuickTest>

class GraphTestSetup : public QObject {
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) { platform::graph::initialize(*engine); }

private:
    vela::test::TemporaryEnvironment environment_;
};

// Qt's QUICK_TEST_MAIN_WITH_SETUP (the toolkit needs no widgets), rendering on the GUI thread as every Qt
// Quick Test program here does (TestEnvironment.h says why).
int main(int argc, char** argv) {
    QTEST_SET_MAIN_SOURCE_PATH
    vela::test::renderQuickTestWindowsOnTheGuiThread();
    GraphTestSetup setup;
    return quick_test_main_with_setup(argc, argv, "graph_qml", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "GraphQmlTestMain.moc"

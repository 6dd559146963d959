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

QUICK_TEST_MAIN_WITH_SETUP(graph_qml, GraphTestSetup)

#include "GraphQmlTestMain.moc"

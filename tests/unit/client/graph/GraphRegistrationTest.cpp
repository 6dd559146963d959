// The graph toolkit's start-up: the module importable in every engine of the process and the node-pointer
// types the client registers for queued signals.

#include "app/Registration.h"
#include "platform/graph/GraphModule.h"
#include "platform/graph/Node.h"

#include "TestEnvironment.h"

#include <QMetaType>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <memory>
#include <vector>

class GraphRegistrationTest : public QObject {
    Q_OBJECT

private slots:
    // Two rounds, each on a fresh engine, check that initialize can be called again and that the
    // import still works in a second engine, not only in the first one.
    void moduleImportsInEveryEngine() {
        for (int round = 0; round < 2; ++round) {
            QQmlEngine engine;
            platform::graph::initialize(engine);
            QQmlComponent component(&engine);
            component.setData(
                "import QtQuick 2.15\nimport LumoraGraph 1.0\n"
                "Item { GraphView { graph: Graph {} } DefaultNode {} DefaultPort {} DefaultGroup {} "
                "GraphPreview {} }",
                QUrl::fromLocalFile(QStringLiteral("/round.qml")));
            // Declared after the engine and component, so the created object is destroyed first at
            // the end of each round, before the engine it was built in.
            std::unique_ptr<QObject> object(component.create());
            QVERIFY2(object != nullptr, qPrintable(component.errorString()));
        }
    }

    void edgesAreNotCreatableFromQml() {
        QQmlEngine engine;
        platform::graph::initialize(engine);
        QQmlComponent component(&engine);
        // Edge is a registered type, but creating it from QML must fail with a message that points
        // to Graph.insertEdge.
        component.setData("import LumoraGraph 1.0\nEdge {}",
                          QUrl::fromLocalFile(QStringLiteral("/edge.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY(object == nullptr);
        QVERIFY(component.errorString().contains(QStringLiteral("Edges are made by Graph.insertEdge")));
    }

    void nodePointerTypesAreRegisteredByName() {
        QVERIFY(vela::registerMetaTypes());
        // Looking up by the exact name string must give the same id that qMetaTypeId gives for the
        // type.
        const int vectorType = QMetaType::type("std::vector<platform::graph::Node*>");
        QVERIFY(vectorType != QMetaType::UnknownType);
        QCOMPARE(vectorType, qMetaTypeId<std::vector<platform::graph::Node*>>());
        QVERIFY(QMetaType::type("const platform::graph::Node*") != QMetaType::UnknownType);

        // A queued signal carries a node list through the registered type.
        platform::graph::Node node;
        // The nullptr entry shows that a null node survives the round trip.
        const std::vector<platform::graph::Node*> nodes{&node, nullptr};
        // This QVariant constructor copies the vector through the type registered under that id.
        const QVariant carried = QVariant(vectorType, &nodes);
        QCOMPARE(carried.value<std::vector<platform::graph::Node*>>(), nodes);
    }
};

LUMORA_QTEST_MAIN(GraphRegistrationTest)

#include "GraphRegistrationTest.moc"

#include "platform/graph/GraphModule.h"

#include "platform/graph/Edge.h"
#include "platform/graph/Graph.h"
#include "platform/graph/GraphView.h"
#include "platform/graph/Group.h"
#include "platform/graph/Node.h"
#include "platform/graph/ObjectListModel.h"
#include "platform/graph/Port.h"

#include <QQmlEngine>
#include <QUrl>
#include <QtQml>

#include <mutex>

// The module's QML files live in a resource bundle of this static library, which the linker keeps only
// when it is named; Q_INIT_RESOURCE must be called outside any namespace.
static void initGraphResources() {
    Q_INIT_RESOURCE(lumora_graph);
}

namespace platform::graph {

void initialize([[maybe_unused]] QQmlEngine& engine) {
    // Type registrations are process-wide; a second engine (tests make several) only needs the import.
    static std::once_flag registered;
    std::call_once(registered, [] {
        initGraphResources();
        const char* uri = kModuleUri;
        qmlRegisterModule(uri, kModuleMajor, kModuleMinor);
        qmlRegisterType<Graph>(uri, kModuleMajor, kModuleMinor, "Graph");
        qmlRegisterType<GraphView>(uri, kModuleMajor, kModuleMinor, "GraphView");
        qmlRegisterType<Node>(uri, kModuleMajor, kModuleMinor, "Node");
        qmlRegisterType<Group>(uri, kModuleMajor, kModuleMinor, "Group");
        qmlRegisterType<Port>(uri, kModuleMajor, kModuleMinor, "Port");
        qmlRegisterUncreatableType<Edge>(uri, kModuleMajor, kModuleMinor, "Edge",
                                         QStringLiteral("Edges are made by Graph.insertEdge"));
        qmlRegisterUncreatableType<ObjectListModel>(uri, kModuleMajor, kModuleMinor, "ObjectListModel",
                                                    QStringLiteral("Object lists are made in C++"));
        for (const char* name : {"DefaultNode", "DefaultPort", "DefaultGroup", "GraphPreview"}) {
            qmlRegisterType(QUrl(QStringLiteral("qrc:/LumoraGraph/%1.qml").arg(QLatin1String(name))), uri,
                            kModuleMajor, kModuleMinor, name);
        }
    });
}

} // namespace platform::graph

// A graph scene of the client's QML in a window of its own, bound to a back end, and the node of a graph
// that stands for a model. Used by the tests of the system and data-flow graphs.
#pragma once

#include "app/CLumoraBackEnd.h"
#include "platform/graph/Graph.h"
#include "platform/graph/GraphModule.h"
#include "platform/graph/Node.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QtTest>

namespace vela::test {

// The first node of `graph` whose `property` holds `model`; null when there is none.
inline platform::graph::Node* nodeOf(platform::graph::Graph* graph, const char* property, QObject* model) {
    for (platform::graph::Node* node : graph->nodes()) {
        if (node->property(property).value<QObject*>() == model) {
            return node;
        }
    }
    return nullptr;
}

// The scene file `scene` shown 1280 x 720 with `backEnd` as `lumoraBackEnd` (not owned; it must outlive the
// window).
class GraphSceneWindow {
public:
    GraphSceneWindow(CLumoraBackEnd* backEnd, const QString& scene) {
        platform::graph::initialize(*view_.engine());
        view_.rootContext()->setContextProperty(QStringLiteral("lumoraBackEnd"), backEnd);
        view_.setResizeMode(QQuickView::SizeRootObjectToView);
        view_.resize(1280, 720);
        view_.setSource(QUrl::fromLocalFile(scene));
        view_.show();
    }
    QQuickView& view() { return view_; }
    bool ready() { return view_.status() == QQuickView::Ready && QTest::qWaitForWindowExposed(&view_); }

private:
    QQuickView view_;
};

} // namespace vela::test

/*
 * Draws the port-drag connector as a small scene-graph subtree: a root node with a line of width 2
 * from from_ to to_, and a disc at to_. Both setters only store their values and call update(), so
 * the subtree is refreshed on the next frame.
 */
#include "Connector.h"

#include "LineGeometry.h"

#include <QSGGeometryNode>

namespace platform::graph {

Connector::Connector(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    setVisible(false);
}

void Connector::setLine(QPointF from, QPointF to) {
    from_ = from;
    to_ = to;
    update();
}

void Connector::setColors(const QColor& disc, const QColor& line) {
    discColor_ = disc;
    lineColor_ = line;
    update();
}

QSGNode* Connector::updatePaintNode(QSGNode* old, UpdatePaintNodeData* /*data*/) {
    QSGNode* root = old;
    if (root == nullptr) {
        root = new QSGNode; // the scene graph owns it and its children
        root->appendChildNode(detail::updateLineNode(nullptr, from_, to_, 2, lineColor_));
        root->appendChildNode(detail::updateDiscNode(nullptr, to_, 6, discColor_));
        return root;
    }
    // The line is the first child and the disc the last, in the order they were appended on the
    // first call. Reusing them updates the existing nodes instead of building new ones each frame.
    detail::updateLineNode(root->firstChild(), from_, to_, 2, lineColor_);
    detail::updateDiscNode(root->lastChild(), to_, 6, discColor_);
    return root;
}

} // namespace platform::graph

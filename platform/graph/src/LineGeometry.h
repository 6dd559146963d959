#pragma once

#include <QColor>
#include <QPointF>

class QSGGeometryNode;
class QSGNode;

namespace platform::graph::detail {

// A scene-graph node drawing a straight segment from `a` to `b` (item coordinates), `width` wide, in
// one flat colour. `old` is the node this function made last time for the same item (or null); the
// returned node belongs to the scene graph.
QSGGeometryNode* updateLineNode(QSGNode* old, QPointF a, QPointF b, qreal width, const QColor& color);

// A filled circle of `radius` around `centre`, in the same manner.
QSGGeometryNode* updateDiscNode(QSGNode* old, QPointF centre, qreal radius, const QColor& color);

// Squared distance from `p` to the segment a-b.
qreal squaredDistanceToSegment(QPointF p, QPointF a, QPointF b);

} // namespace platform::graph::detail

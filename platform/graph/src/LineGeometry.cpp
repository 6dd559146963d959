/*
 * Builds and refreshes Qt Quick scene-graph nodes for flat-coloured shapes, and measures the
 * distance from a point to a segment. A thick segment becomes a four-vertex triangle strip, and a
 * filled circle becomes a triangle fan. Both builders go through one helper. The helper reuses the
 * node passed back from the previous call, resizes its vertex buffer only when the count differs
 * and updates the material colour. The builders then overwrite every vertex, so geometry is
 * recycled rather than reallocated on each update.
 */
#include "LineGeometry.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QtMath>

#include <algorithm>

namespace platform::graph::detail {

namespace {

// `old` must be null or a node this helper made earlier, because both the node and its material
// are cast without any check. A new node owns its geometry and material, so they are freed with
// it.
QSGGeometryNode* flatNode(QSGNode* old, int vertexCount, unsigned int drawingMode, const QColor& color) {
    auto* node = static_cast<QSGGeometryNode*>(old);
    if (node == nullptr) {
        node = new QSGGeometryNode; // the scene graph owns it (returned from updatePaintNode)
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), vertexCount);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGFlatColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    QSGGeometry* geometry = node->geometry();
    // allocate() drops the existing vertex data, so it is skipped when the count already matches.
    // The callers rewrite every vertex after this returns in either case.
    if (geometry->vertexCount() != vertexCount) {
        geometry->allocate(vertexCount);
    }
    geometry->setDrawingMode(drawingMode);
    auto* material = static_cast<QSGFlatColorMaterial*>(node->material());
    if (material->color() != color) {
        material->setColor(color);
        node->markDirty(QSGNode::DirtyMaterial);
    }
    // Geometry is always marked dirty, because every caller rewrites the vertices after this
    // returns.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

} // namespace

QSGGeometryNode* updateLineNode(QSGNode* old, QPointF a, QPointF b, qreal width, const QColor& color) {
    QSGGeometryNode* node = flatNode(old, 4, QSGGeometry::DrawTriangleStrip, color);
    const QPointF d = b - a;
    // When a equals b, the length is clamped away from zero so the division stays finite. `d` is
    // then zero, the normal is zero and all four vertices fall on `a`, so nothing visible is
    // drawn.
    const qreal length = std::max<qreal>(qSqrt(QPointF::dotProduct(d, d)), 1e-6);
    // `n` is the unit normal of the segment scaled to half the width. For example, a=(0,0),
    // b=(10,0) and width 4 give length 10 and n=(0,2), so the vertices are (0,2), (0,-2), (10,2)
    // and (10,-2).
    const QPointF n(-d.y() / length * width / 2, d.x() / length * width / 2);
    auto* v = node->geometry()->vertexDataAsPoint2D();
    // The vertices alternate sides of the segment, so the strip's two triangles cover the whole
    // rectangle.
    v[0].set(float(a.x() + n.x()), float(a.y() + n.y()));
    v[1].set(float(a.x() - n.x()), float(a.y() - n.y()));
    v[2].set(float(b.x() + n.x()), float(b.y() + n.y()));
    v[3].set(float(b.x() - n.x()), float(b.y() - n.y()));
    return node;
}

QSGGeometryNode* updateDiscNode(QSGNode* old, QPointF centre, qreal radius, const QColor& color) {
    constexpr int segments = 24;
    // The node needs segments + 2 vertices: the centre plus 25 rim points. The loop runs i from 0
    // to 24 inclusive, and the last rim point repeats the first to close the fan.
    QSGGeometryNode* node = flatNode(old, segments + 2, QSGGeometry::DrawTriangleFan, color);
    auto* v = node->geometry()->vertexDataAsPoint2D();
    v[0].set(float(centre.x()), float(centre.y()));
    for (int i = 0; i <= segments; ++i) {
        const qreal angle = 2 * M_PI * i / segments;
        v[i + 1].set(float(centre.x() + radius * qCos(angle)), float(centre.y() + radius * qSin(angle)));
    }
    return node;
}

qreal squaredDistanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const qreal lengthSquared = QPointF::dotProduct(d, d);
    // `t` is the projection of p onto the segment, in units of its length. For a zero-length
    // segment it is 0, so the distance is measured to `a`.
    qreal t = lengthSquared > 0 ? QPointF::dotProduct(p - a, d) / lengthSquared : 0;
    // Clamping moves the nearest point to an endpoint when the projection falls outside the
    // segment. For example, p=(15,3), a=(0,0) and b=(10,0) give t=1.5, clamped to 1, so the
    // nearest point is (10,0) and the result is 25+9=34.
    t = std::clamp<qreal>(t, 0, 1);
    const QPointF nearest = a + t * d;
    const QPointF e = p - nearest;
    return QPointF::dotProduct(e, e);
}

} // namespace platform::graph::detail

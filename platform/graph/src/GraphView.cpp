/*
 * A zoomable, pannable viewport that holds a Graph item as its child, draws a background grid, and
 * passes on the graph's click signals with positions converted to its own coordinates. Zoom is
 * kept in zoom_ and applied as the graph's scale from its top-left corner, while panning moves the
 * graph's position; mapToGraph and mapFromGraph invert each other from those two values. A mouse
 * drag on the background pans, the wheel and a two-finger touch zoom around a point, and a click
 * without a drag clears the graph's selection. The grid is rebuilt in updatePaintNode from the
 * graph's position and the zoom.
 */
#include "platform/graph/GraphView.h"

#include "platform/graph/Edge.h"
#include "platform/graph/Graph.h"
#include "platform/graph/Group.h"
#include "platform/graph/Node.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>

namespace platform::graph {

namespace {

// Fit may go below zoomMin (a large graph must still fit), never below this.
constexpr qreal kFitZoomFloor = 0.001;
// Space in view units kept on each side of the content by fitContentInView; the view must be wider
// and taller than twice this before it fits anything.
constexpr qreal kFitMargin = 10;

} // namespace

GraphView::GraphView(QQuickItem* parent) : QQuickItem(parent) {
    // Without this flag updatePaintNode is never called and no grid is drawn.
    setFlag(ItemHasContents, true);
    setClip(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptTouchEvents(true);
    // The grid's line count and length depend on the view's size, so a resize redraws it.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void GraphView::setGraph(Graph* graph) {
    if (graph_ == graph) {
        return;
    }
    if (graph_ != nullptr) {
        // Drops every connection from the old graph to this view, including the forwarding lambdas
        // below, so its signals stop reaching this view.
        disconnect(graph_, nullptr, this, nullptr);
    }
    graph_ = graph;
    if (graph != nullptr) {
        // The graph becomes a child whose scale grows from its top-left corner, so its position is
        // where graph point (0, 0) appears in the view; mapToGraph and mapFromGraph rely on this.
        graph->setParentItem(this);
        graph->setTransformOrigin(QQuickItem::TopLeft);
        graph->setScale(zoom_);
        // The graph keeps its own copy of the zoom, which nodeMoved uses to turn a drag distance
        // in graph units into view units.
        graph->setCurrentZoom(zoom_);
        // Graph emits positions in its own coordinates; each is converted to view coordinates
        // before being emitted again.
        connect(graph, &Graph::nodeClicked, this,
                [this](Node* node, QPointF pos) { emit nodeClicked(node, mapFromGraph(pos)); });
        connect(graph, &Graph::nodeRightClicked, this,
                [this](Node* node, QPointF pos) { emit nodeRightClicked(node, mapFromGraph(pos)); });
        connect(graph, &Graph::groupClicked, this,
                [this](Group* group, QPointF pos) { emit groupClicked(group, mapFromGraph(pos)); });
        connect(graph, &Graph::groupRightClicked, this,
                [this](Group* group, QPointF pos) { emit groupRightClicked(group, mapFromGraph(pos)); });
        connect(graph, &Graph::edgeRightClicked, this,
                [this](Edge* edge, QPointF pos) { emit edgeRightClicked(edge, mapFromGraph(pos)); });
        connect(graph, &Graph::nodeDragStarted, this, &GraphView::dragStarted);
        // Panning moves the graph, and the grid's offset follows its position.
        connect(graph, &QQuickItem::xChanged, this, [this] { update(); });
        connect(graph, &QQuickItem::yChanged, this, [this] { update(); });
    }
    update();
    emit graphChanged();
}

void GraphView::setZoom(qreal zoom) {
    zoomAt(zoom, QPointF(width() / 2, height() / 2));
}

void GraphView::setZoomMin(qreal zoom) {
    // Zero or negative limits are ignored; a new limit does not reclamp the current zoom but
    // applies from the next zoomAt.
    if (zoomMin_ != zoom && zoom > 0) {
        zoomMin_ = zoom;
        emit zoomLimitsChanged();
    }
}

void GraphView::setZoomMax(qreal zoom) {
    if (zoomMax_ != zoom && zoom > 0) {
        zoomMax_ = zoom;
        emit zoomLimitsChanged();
    }
}

void GraphView::setPinchStep(qreal step) {
    if (pinchStep_ != step) {
        pinchStep_ = step;
        emit pinchStepChanged();
    }
}

void GraphView::setNavigable(bool navigable) {
    if (navigable_ != navigable) {
        navigable_ = navigable;
        emit navigableChanged();
    }
}

void GraphView::setGridVisible(bool visible) {
    if (gridVisible_ != visible) {
        gridVisible_ = visible;
        update();
        emit gridChanged();
    }
}

void GraphView::setGridColor(const QColor& color) {
    if (gridColor_ != color) {
        gridColor_ = color;
        update();
        emit gridChanged();
    }
}

void GraphView::setGridSize(qreal size) {
    // Sizes of zero or less are ignored, which also keeps the doubling loop in updatePaintNode
    // finite.
    if (gridSize_ != size && size > 0) {
        gridSize_ = size;
        update();
        emit gridChanged();
    }
}

void GraphView::setResizeHandlerColor(const QColor& color) {
    if (resizeHandlerColor_ != color) {
        resizeHandlerColor_ = color;
        emit resizeHandlerColorChanged();
    }
}

// With the graph at (100, 50) and zoom 2, view point (300, 250) maps to graph point (100, 100);
// mapFromGraph turns it back. Without a graph the origin is (0, 0).
QPointF GraphView::mapToGraph(const QPointF& viewPoint) const {
    const QPointF origin = graph_ != nullptr ? graph_->position() : QPointF();
    return (viewPoint - origin) / zoom_;
}

QPointF GraphView::mapFromGraph(const QPointF& graphPoint) const {
    const QPointF origin = graph_ != nullptr ? graph_->position() : QPointF();
    return origin + graphPoint * zoom_;
}

// Sets the zoom without clamping or moving the graph; callers place the graph first so the new
// scale lands where they want.
void GraphView::applyZoom(qreal zoom) {
    if (zoom_ == zoom) {
        return;
    }
    zoom_ = zoom;
    if (graph_ != nullptr) {
        graph_->setScale(zoom);
        graph_->setCurrentZoom(zoom);
    }
    update();
    emit zoomChanged();
}

void GraphView::zoomAt(qreal zoom, const QPointF& viewPoint) {
    zoom = std::clamp(zoom, zoomMin_, zoomMax_);
    // Keeps the graph point under viewPoint fixed, so the anchor is read at the old zoom, before
    // applyZoom changes zoom_. At zoom 1 with the graph at (0, 0), zooming to 2 at (200, 100)
    // moves the graph to (-200, -100), and graph point (200, 100) shows again at view (200, 100).
    const QPointF anchor = mapToGraph(viewPoint);
    if (graph_ != nullptr) {
        graph_->setPosition(viewPoint - anchor * zoom);
    }
    applyZoom(zoom);
}

void GraphView::pinchBy(qreal scale, const QPointF& centre) {
    // Only the direction of the scale counts: each call moves the zoom by one pinchStep_, up when
    // the fingers spread and down otherwise, and zoomAt clamps it.
    zoomAt(zoom_ + (scale > 1 ? pinchStep_ : -pinchStep_), centre);
}

void GraphView::fitContentInView() {
    if (graph_ == nullptr || width() <= 2 * kFitMargin || height() <= 2 * kFitMargin) {
        return;
    }
    const QRectF content = graph_->contentRect();
    // An empty rect would mean dividing by a zero width or height below.
    if (content.isEmpty()) {
        return;
    }
    // Takes the larger zoom at which both sides fit inside the margins: a 400 by 200 view and 780
    // by 90 content give min(380/780, 180/90), about 0.487. The result may go below zoomMin_ but
    // not below kFitZoomFloor.
    const qreal zoom = std::clamp(std::min((width() - 2 * kFitMargin) / content.width(),
                                           (height() - 2 * kFitMargin) / content.height()),
                                  kFitZoomFloor, zoomMax_);
    // Centres the content: its centre, scaled by the new zoom, is placed at the view's centre.
    graph_->setPosition(QPointF(width() / 2, height() / 2) - content.center() * zoom);
    applyZoom(zoom);
}

void GraphView::pan(const QPointF& delta) {
    if (graph_ != nullptr) {
        graph_->setPosition(graph_->position() + delta);
    }
}

void GraphView::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes this item receive the move and release events that follow.
    event->accept();
    if (event->button() == Qt::RightButton) {
        emit rightClicked(event->localPos());
        return;
    }
    pressed_ = true;
    panning_ = false;
    pressPos_ = lastPos_ = event->localPos();
}

void GraphView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        return;
    }
    const QPointF pos = event->localPos();
    if (!panning_) {
        // Movement under the platform's drag distance is still treated as a click.
        if ((pos - pressPos_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) {
            return;
        }
        panning_ = true;
        emit dragStarted();
    }
    // With navigation off the drag still counts as a pan, so its release neither clears the
    // selection nor emits clicked.
    if (navigable_) {
        pan(pos - lastPos_);
    }
    // Each pan step uses only the movement since the previous move event.
    lastPos_ = pos;
}

void GraphView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) {
        return;
    }
    pressed_ = false;
    // Only a press that never passed the drag distance is a background click, which clears the
    // graph's selection.
    if (!panning_) {
        if (graph_ != nullptr) {
            graph_->clearSelection();
        }
        emit clicked(event->localPos());
    }
    panning_ = false;
}

void GraphView::wheelEvent(QWheelEvent* event) {
    // Ignored events, including horizontal-only scrolling, pass on to the items below.
    if (!navigable_ || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    // A standard wheel notch is 120 units of angleDelta, and each notch multiplies the zoom by
    // 1.1: two notches up give 1.21 times the zoom, one notch down about 0.909 times, around the
    // pointer.
    const qreal notches = event->angleDelta().y() / 120.0;
    zoomAt(zoom_ * qPow(1.1, notches), event->position());
    event->accept();
}

void GraphView::touchEvent(QTouchEvent* event) {
    const auto& points = event->touchPoints();
    if (!navigable_ || points.size() < 2 || event->type() == QEvent::TouchEnd ||
        event->type() == QEvent::TouchCancel) {
        // Resetting the distance makes the next two-finger event set a new baseline instead of
        // zooming against an old one.
        pinchDistance_ = 0;
        event->ignore();
        return;
    }
    event->accept();
    const QPointF a = points.at(0).pos();
    const QPointF b = points.at(1).pos();
    const qreal distance = qSqrt(QPointF::dotProduct(b - a, b - a));
    // The first event of a pinch only records pinchDistance_; each later event that changes the
    // distance steps the zoom once.
    if (pinchDistance_ > 0 && distance > 0 && distance != pinchDistance_) {
        pinchBy(distance / pinchDistance_, (a + b) / 2);
    }
    pinchDistance_ = distance;
}

QSGNode* GraphView::updatePaintNode(QSGNode* old, UpdatePaintNodeData* /*data*/) {
    if (!gridVisible_ || gridColor_.alpha() == 0 || width() <= 0 || height() <= 0) {
        // Deleting the old node and returning null takes the grid out of the scene graph.
        delete old;
        return nullptr;
    }
    qreal spacing = gridSize_ * zoom_;
    // Grid size 10 at zoom 0.3 gives a spacing of 3, doubled to 6 and then 12.
    while (spacing < 8) {
        spacing *= 2; // a grid finer than this is only noise
    }
    const QPointF origin = graph_ != nullptr ? graph_->position() : QPointF();
    // fmod keeps the sign of the origin, so the first line falls at or left of the view's edge:
    // origin x 25 with spacing 10 gives 5 - 10 = -5, and origin x -25 also gives -5.
    const qreal startX = std::fmod(origin.x(), spacing) - (origin.x() > 0 ? spacing : 0);
    const qreal startY = std::fmod(origin.y(), spacing) - (origin.y() > 0 ? spacing : 0);
    // The first line can start up to one spacing before the edge and the division rounds down, so
    // extra lines make sure the far edge is covered.
    const int columns = int(width() / spacing) + 3;
    const int rows = int(height() / spacing) + 3;

    auto* node = static_cast<QSGGeometryNode*>(old);
    if (node == nullptr) {
        node = new QSGGeometryNode; // the scene graph owns it
        node->setGeometry(new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0));
        node->geometry()->setDrawingMode(QSGGeometry::DrawLines);
        node->geometry()->setLineWidth(1);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGFlatColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    QSGGeometry* geometry = node->geometry();
    // Two vertices per line, matching the loops below; the geometry is resized on every call.
    geometry->allocate(2 * (columns + rows));
    auto* v = geometry->vertexDataAsPoint2D();
    int i = 0;
    for (int c = 0; c < columns; ++c) {
        const float x = float(startX + c * spacing);
        v[i++].set(x, 0);
        v[i++].set(x, float(height()));
    }
    for (int r = 0; r < rows; ++r) {
        const float y = float(startY + r * spacing);
        v[i++].set(0, y);
        v[i++].set(float(width()), y);
    }
    static_cast<QSGFlatColorMaterial*>(node->material())->setColor(gridColor_);
    // Marks both as changed so the renderer uses the new vertices and colour.
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}

} // namespace platform::graph

/*
 * Keeps one edge's line between two nodes current, draws it and makes it clickable. setEnds and
 * the port binds connect the geometry and visibility signals of the ends to scheduleUpdate.
 * scheduleUpdate recomputes the end points p1_ and p2_ at once: a bound port's centre, or else the
 * point where the line leaves the node's rectangle. updatePaintNode draws that segment, contains
 * hit-tests it within a reach scaled by the zoom, and a right press is reported through the graph.
 */
#include "platform/graph/Edge.h"

#include "LineGeometry.h"
#include "platform/graph/Graph.h"
#include "platform/graph/Node.h"
#include "platform/graph/Port.h"

#include <QMouseEvent>
#include <QSGGeometryNode>

#include <algorithm>
#include <cmath>

namespace platform::graph {

namespace {

// Where the segment from the centre of `rect` towards `target` leaves the rectangle.
QPointF borderPoint(const QRectF& rect, QPointF target) {
    // Shrinks the centre-to-target vector by the tighter of the two half-extent ratios, never
    // above 1. Example: a 100x50 rect centred at (0,0) and target (100,10) give 50/100 = 0.5 for x
    // and 25/10 = 2.5 for y, so the scale is 0.5 and the point is (50,5) on the right border. A
    // target inside the rect is returned unchanged, and a target at the centre gives the centre.
    const QPointF centre = rect.center();
    const QPointF d = target - centre;
    qreal scale = 1;
    if (d.x() != 0) {
        scale = std::min(scale, rect.width() / 2 / std::abs(d.x()));
    }
    if (d.y() != 0) {
        scale = std::min(scale, rect.height() / 2 / std::abs(d.y()));
    }
    return centre + d * scale;
}

QRectF nodeRect(const Node* node) {
    return QRectF(node->position(), QSizeF(node->width(), node->height()));
}

} // namespace

Edge::Edge(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::RightButton);
    // Showing or hiding the edge reruns scheduleUpdate, whose update() lets updatePaintNode drop
    // or remake the line.
    connect(this, &QQuickItem::visibleChanged, this, &Edge::scheduleUpdate);
}

void Edge::setGraph(Graph* graph) {
    graph_ = graph;
}

QColor Edge::color() const {
    // Until setColor is called, or after resetColor, the colour follows the graph's edgeColor.
    // Without a graph the stored colour_ is used.
    if (ownColor_ || graph_ == nullptr) {
        return color_;
    }
    return graph_->edgeColor();
}

void Edge::setColor(const QColor& color) {
    // Compared with the effective colour before the change, so switching from the graph's colour
    // to an equal own colour repaints nothing and emits nothing.
    const QColor previous = this->color();
    ownColor_ = true;
    color_ = color;
    if (previous != color) {
        update();
        emit colorChanged();
    }
}

void Edge::resetColor() {
    const QColor previous = color();
    ownColor_ = false;
    if (previous != color()) {
        update();
        emit colorChanged();
    }
}

void Edge::setLineWidth(qreal width) {
    if (lineWidth_ != width) {
        lineWidth_ = width;
        update();
        emit lineWidthChanged();
    }
}

void Edge::watchItem(QQuickItem* item) {
    connect(item, &QQuickItem::xChanged, this, &Edge::scheduleUpdate);
    connect(item, &QQuickItem::yChanged, this, &Edge::scheduleUpdate);
    connect(item, &QQuickItem::widthChanged, this, &Edge::scheduleUpdate);
    connect(item, &QQuickItem::heightChanged, this, &Edge::scheduleUpdate);
    connect(item, &QQuickItem::visibleChanged, this, &Edge::scheduleUpdate);
}

// When both ends are the same node, it is watched only once, so each geometry change triggers one
// recomputation rather than two.
void Edge::setEnds(Node* source, Node* destination) {
    source_ = source;
    destination_ = destination;
    watchItem(source);
    if (destination != source) {
        watchItem(destination);
    }
    scheduleUpdate();
    emit sourceChanged();
    emit destinationChanged();
}

// Shared by both port binds. It cuts every connection from the old port to this edge and returns
// its edge count, then watches and counts the new port. It returns false when the port is
// unchanged, so callers emit their change signal only on a real change.
bool Edge::rebind(QPointer<Port>& end, Port* port) {
    if (end == port) {
        return false;
    }
    if (end != nullptr) {
        disconnect(end, nullptr, this, nullptr);
        end->addEdgeCount(-1);
    }
    end = port;
    if (port != nullptr) {
        watchItem(port);
        port->addEdgeCount(1);
    }
    scheduleUpdate();
    return true;
}

void Edge::bindSourcePort(Port* port) {
    if (rebind(sourcePort_, port)) {
        emit sourcePortChanged();
    }
}

void Edge::bindDestinationPort(Port* port) {
    if (rebind(destinationPort_, port)) {
        emit destinationPortChanged();
    }
}

void Edge::unbindPorts() {
    bindSourcePort(nullptr);
    bindDestinationPort(nullptr);
}

bool Edge::isDrawn() const {
    return isVisible() && source_ != nullptr && destination_ != nullptr && source_->isVisible() &&
           destination_->isVisible();
}

void Edge::scheduleUpdate() {
    // Computed at once rather than at the next polish, so that the line's ends are current for callers
    // that read them before a frame is drawn.
    if (source_ == nullptr || destination_ == nullptr || graph_ == nullptr) {
        return;
    }
    // Each end starts at its port's centre or at its node's centre. An end without a port is then
    // moved to where the line towards the other end leaves its node, so b is pulled in towards an
    // a that may already be on a border.
    QPointF a = sourcePort_ != nullptr ? sourcePort_->centreIn(graph_) : nodeRect(source_).center();
    QPointF b =
        destinationPort_ != nullptr ? destinationPort_->centreIn(graph_) : nodeRect(destination_).center();
    if (sourcePort_ == nullptr) {
        a = borderPoint(nodeRect(source_), b);
    }
    if (destinationPort_ == nullptr) {
        b = borderPoint(nodeRect(destination_), a);
    }
    if (a != p1_ || b != p2_) {
        p1_ = a;
        p2_ = b;
        emit lineChanged();
    }
    update();
}

void Edge::updatePolish() {
    scheduleUpdate();
}

QSGNode* Edge::updatePaintNode(QSGNode* old, UpdatePaintNodeData* /*data*/) {
    // A hidden edge, or a hidden end node, releases its paint node; nothing is drawn until isDrawn
    // holds again.
    if (!isDrawn()) {
        delete old;
        return nullptr;
    }
    return detail::updateLineNode(old, p1_, p2_, lineWidth_, color());
}

bool Edge::contains(const QPointF& point) const {
    if (!isDrawn()) {
        return false;
    }
    // The pick reach is 5 units on screen, so it is divided by the zoom in graph units: at zoom 2
    // it is 2.5, unless the line is wider. A zoom of 0 or below, or no graph, counts as 1.
    const qreal zoom = graph_ != nullptr && graph_->currentZoom() > 0 ? graph_->currentZoom() : 1.0;
    const qreal reach = std::max<qreal>(5.0 / zoom, lineWidth_);
    return detail::squaredDistanceToSegment(point, p1_, p2_) <= reach * reach;
}

void Edge::mousePressEvent(QMouseEvent* event) {
    // Other buttons are ignored so the press goes on to items below. The click is reported in
    // graph coordinates.
    if (graph_ == nullptr || event->button() != Qt::RightButton) {
        event->ignore();
        return;
    }
    emit graph_->edgeRightClicked(this, graph_->mapFromScene(event->windowPos()));
}

} // namespace platform::graph

/*
 * A QQuickItem for one graph node, holding flags for dragging, resizing, selection, drop targeting
 * and grouping. Each setter emits its signal only when the value really changes. The node keeps
 * its size at or above its minimums and spreads attached ports evenly along each side whenever the
 * ports or the size change. Presses, moves, releases and grab losses are forwarded to the owning
 * Graph, which drives the interaction. Selection requests also go to the graph when one is set,
 * and otherwise set the flag directly.
 */
#include "platform/graph/Node.h"

#include "platform/graph/Graph.h"
#include "platform/graph/Port.h"

#include <QCursor>
#include <QMouseEvent>

#include <algorithm>

namespace platform::graph {

Node::Node(QQuickItem* parent) : Node(false, parent) {}

// The node accepts left and right buttons and starts at its minimum size. updateCursor() runs here
// so the initial draggable state shows the right cursor at once.
Node::Node(bool isGroup, QQuickItem* parent) : QQuickItem(parent), isGroup_(isGroup) {
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setImplicitSize(minimumWidth_, minimumHeight_);
    setSize(QSizeF(minimumWidth_, minimumHeight_));
    updateCursor();
}

Node::~Node() = default;

void Node::setKind(int kind) {
    if (kind_ != kind) {
        kind_ = kind;
        emit kindChanged();
    }
}

void Node::setDraggable(bool draggable) {
    if (draggable_ != draggable) {
        draggable_ = draggable;
        updateCursor();
        emit draggableChanged();
    }
}

void Node::setResizable(bool resizable) {
    if (resizable_ != resizable) {
        resizable_ = resizable;
        emit resizableChanged();
    }
}

void Node::setSelectable(bool selectable) {
    if (selectable_ == selectable) {
        return;
    }
    selectable_ = selectable;
    // Turning selectability off also drops an existing selection. This goes through setSelected(),
    // so a graph, when set, handles the change.
    if (!selectable && selected_) {
        setSelected(false);
    }
    emit selectableChanged();
}

void Node::setSelected(bool selected) {
    // With a graph, the graph decides. Without one, a node that is not selectable can never become
    // selected.
    if (graph_ != nullptr) {
        graph_->setNodeSelected(this, selected);
    } else {
        setSelectedFlag(selected && selectable_);
    }
}

// Writes the flag directly, consulting neither the graph nor selectable_.
void Node::setSelectedFlag(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        emit selectedChanged();
    }
}

void Node::setDropTarget(bool dropTarget) {
    if (dropTarget_ != dropTarget) {
        dropTarget_ = dropTarget;
        emit dropTargetChanged();
    }
}

void Node::setGroupable(bool groupable) {
    if (groupable_ != groupable) {
        groupable_ = groupable;
        emit groupableChanged();
    }
}

void Node::setDragging(bool dragging) {
    if (dragging_ != dragging) {
        dragging_ = dragging;
        updateCursor();
        emit draggingChanged();
    }
}

void Node::setMinimumWidth(qreal width) {
    if (minimumWidth_ != width) {
        minimumWidth_ = width;
        enforceMinimumSize();
        emit minimumSizeChanged();
    }
}

void Node::setMinimumHeight(qreal height) {
    if (minimumHeight_ != height) {
        minimumHeight_ = height;
        enforceMinimumSize();
        emit minimumSizeChanged();
    }
}

// Height is compared with effectiveMinimumHeight() rather than minimumHeight_. setWidth() and
// setHeight() re-enter here through geometryChanged(). By then the adjusted dimension already
// meets its minimum, so the recursion stops.
void Node::enforceMinimumSize() {
    const qreal minHeight = effectiveMinimumHeight();
    if (width() < minimumWidth_) {
        setWidth(minimumWidth_);
    }
    if (height() < minHeight) {
        setHeight(minHeight);
    }
}

void Node::setGraph(Graph* graph) {
    if (graph_ != graph) {
        graph_ = graph;
        emit graphChanged();
    }
}

void Node::setGroup(Group* group) {
    if (group_ != group) {
        group_ = group;
        emit groupChanged();
    }
}

// The search is linear. When several ports share an id, the first one added wins.
Port* Node::findPort(const QString& portId) const {
    for (Port* port : ports_) {
        if (port->portId() == portId) {
            return port;
        }
    }
    return nullptr;
}

void Node::addPort(Port* port) {
    ports_.append(port);
    layoutPorts();
    emit portsChanged();
}

// A port the node does not hold returns false without relayout or signal.
bool Node::takePort(Port* port) {
    if (!ports_.remove(port)) {
        return false;
    }
    layoutPorts();
    emit portsChanged();
    return true;
}

// For each side, the ports on that side sit at index/(count+1) of the side's length, in the order
// they were added. Each port is centred on the edge, so half of it lies outside the node. For
// example, three left ports on a node 90 high are centred at 22.5, 45 and 67.5.
void Node::layoutPorts() {
    for (const auto side : {Port::Left, Port::Right, Port::Top, Port::Bottom}) {
        const auto count =
            std::count_if(ports_.begin(), ports_.end(), [&](Port* p) { return p->side() == side; });
        int index = 0;
        for (Port* port : ports_) {
            if (port->side() != side) {
                continue;
            }
            ++index;
            // Left and right ports spread along the height, while top and bottom ports spread
            // along the width.
            const qreal along = (side == Port::Left || side == Port::Right) ? height() : width();
            const qreal offset = along * index / static_cast<qreal>(count + 1);
            switch (side) {
            case Port::Left:
                port->setPosition({-port->width() / 2, offset - port->height() / 2});
                break;
            case Port::Right:
                port->setPosition({width() - port->width() / 2, offset - port->height() / 2});
                break;
            case Port::Top:
                port->setPosition({offset - port->width() / 2, -port->height() / 2});
                break;
            case Port::Bottom:
                port->setPosition({offset - port->width() / 2, height() - port->height() / 2});
                break;
            }
        }
    }
}

// Only size changes trigger a relayout. Port positions are relative to the node, so a pure move
// needs none.
void Node::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChanged(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        enforceMinimumSize();
        layoutPorts();
    }
}

void Node::updateCursor() {
    if (!draggable_) {
        unsetCursor();
    } else {
        setCursor(dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    }
}

// Any press goes to the graph, but only a left press sets pressed_. Moves and releases after a
// right press are therefore not forwarded.
void Node::mousePressEvent(QMouseEvent* event) {
    if (graph_ == nullptr) {
        event->ignore();
        return;
    }
    pressed_ = event->button() == Qt::LeftButton;
    graph_->nodePressed(this, event);
}

void Node::mouseMoveEvent(QMouseEvent* event) {
    if (graph_ != nullptr && pressed_) {
        graph_->nodeMoved(this, event);
    }
}

void Node::mouseReleaseEvent(QMouseEvent* event) {
    if (graph_ != nullptr && pressed_) {
        pressed_ = false;
        graph_->nodeReleased(this, event);
    }
}

// doubleClicked is emitted only for the left button, but the event is accepted for any button.
void Node::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked(event->localPos());
    }
    event->accept();
}

// If the grab is lost mid-press, the graph is told the drag was cancelled, so it does not stay
// waiting for a release.
void Node::mouseUngrabEvent() {
    if (graph_ != nullptr && pressed_) {
        pressed_ = false;
        graph_->nodeDragCancelled(this);
    }
}

} // namespace platform::graph

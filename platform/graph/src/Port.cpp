/*
 * A 16 by 16 QQuickItem attached to a Node edge, from which connection drags start. The port
 * reaches its Graph only through its node, so a port not attached to a node ignores presses.
 * Changing the side makes the node lay out its ports again. The direction implies a multiplicity
 * until one is set explicitly. While a connection drag is in progress, moves, releases and grab
 * losses are forwarded to the graph's port handlers.
 */
#include "platform/graph/Port.h"

#include "platform/graph/Graph.h"
#include "platform/graph/Node.h"

#include <QMouseEvent>

namespace platform::graph {

Port::Port(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setImplicitSize(16, 16);
    setSize(QSizeF(16, 16));
}

// Attaching reparents the item, so the port's coordinates become relative to the node. It neither
// adds the port to the node's list nor lays it out.
void Port::attach(Node* node) {
    node_ = node;
    setParentItem(node);
}

Graph* Port::graph() const {
    return node_ != nullptr ? node_->graph() : nullptr;
}

void Port::setSide(Side side) {
    if (side_ != side) {
        side_ = side;
        if (node_ != nullptr) {
            node_->layoutPorts();
        }
        emit sideChanged();
    }
}

void Port::setDirection(Direction direction) {
    if (direction_ != direction) {
        direction_ = direction;
        emit directionChanged();
    }
    // Inputs take one connection and outputs any, until the multiplicity is set explicitly.
    if (!multiplicitySet_) {
        // Setting In implies Single, and any other direction implies Multiple.
        const Multiplicity implied = direction == In ? Single : Multiple;
        if (multiplicity_ != implied) {
            multiplicity_ = implied;
            emit multiplicityChanged();
            emit edgeCountChanged();
        }
    }
}

void Port::setMultiplicity(Multiplicity multiplicity) {
    // The flag is set even when the value is unchanged. From then on, direction changes leave the
    // multiplicity alone.
    multiplicitySet_ = true;
    if (multiplicity_ != multiplicity) {
        multiplicity_ = multiplicity;
        emit multiplicityChanged();
        emit edgeCountChanged();
    }
}

void Port::setPortId(const QString& portId) {
    if (portId_ != portId) {
        portId_ = portId;
        emit portIdChanged();
    }
}

void Port::setLabel(const QString& label) {
    if (label_ != label) {
        label_ = label;
        emit labelChanged();
    }
}

// `delta` may be negative, and the count is not clamped.
void Port::addEdgeCount(int delta) {
    edgeCount_ += delta;
    emit edgeCountChanged();
}

// Returns the port's centre expressed in `item`'s coordinate system.
QPointF Port::centreIn(const QQuickItem* item) const {
    return mapToItem(item, QPointF(width() / 2, height() / 2));
}

void Port::mousePressEvent(QMouseEvent* event) {
    Graph* owner = graph();
    if (owner == nullptr) {
        event->ignore();
        return;
    }
    // Whether the connector is enabled is captured at press time. If it is not, the press still
    // reaches the graph, but later moves and releases are not forwarded.
    connecting_ = owner->connectorEnabled();
    owner->portPressed(this, event);
}

void Port::mouseMoveEvent(QMouseEvent* event) {
    if (connecting_ && graph() != nullptr) {
        graph()->portMoved(event);
    }
}

void Port::mouseReleaseEvent(QMouseEvent* event) {
    if (connecting_ && graph() != nullptr) {
        connecting_ = false;
        graph()->portReleased(event);
    }
}

void Port::mouseUngrabEvent() {
    if (connecting_ && graph() != nullptr) {
        connecting_ = false;
        graph()->portDragCancelled();
    }
}

} // namespace platform::graph

// Mouse handling of the graph's nodes and ports: selection, dragging the selection, dropping a node into
// or out of a group, and the port-drag connector.

#include "Connector.h"
#include "platform/graph/Graph.h"
#include "platform/graph/Group.h"
#include "platform/graph/Node.h"
#include "platform/graph/Port.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace platform::graph {

void Graph::nodePressed(Node* node, QMouseEvent* event) {
    const QPointF pos = mapFromScene(event->windowPos());
    event->accept();
    if (event->button() == Qt::RightButton) {
        if (node->isGroup()) {
            emit groupRightClicked(static_cast<Group*>(node), pos);
        } else {
            emit nodeRightClicked(node, pos);
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    exclusiveOnRelease_ = false;
    if (event->modifiers() & Qt::ControlModifier) {
        setNodeSelected(node, !node->selected());
    } else if (!node->selected()) {
        clearSelection();
        setNodeSelected(node, true);
    } else {
        // Keeps a multiple selection for a drag; a plain click selects the node alone on release.
        exclusiveOnRelease_ = selection_.size() > 1;
    }
    sendToFront(node);
    pressedNode_ = node;
    pressPos_ = pos;
    dragStarted_ = false;
    dragged_.clear();
    if (node->isGroup()) {
        emit groupClicked(static_cast<Group*>(node), pos);
    } else {
        emit nodeClicked(node, pos);
    }
}

void Graph::nodeMoved(Node* node, QMouseEvent* event) {
    if (pressedNode_ != node || !node->draggable()) {
        return;
    }
    const QPointF pos = mapFromScene(event->windowPos());
    const QPointF delta = pos - pressPos_;
    if (!dragStarted_) {
        const qreal threshold = QGuiApplication::styleHints()->startDragDistance();
        if (delta.manhattanLength() * currentZoom_ < threshold) {
            return;
        }
        dragStarted_ = true;
        exclusiveOnRelease_ = false;
        QVector<Node*> moving;
        if (node->selected()) {
            for (Node* selected : selection_) {
                moving.append(selected);
            }
        } else {
            moving.append(node);
        }
        for (Node* item : moving) {
            // Grouped nodes travel with their group when the group moves too.
            const bool followsGroup = item->group() != nullptr && moving.contains(item->group());
            if (item->draggable() && !followsGroup) {
                dragged_.append({item, item->position()});
                item->setDragging(true);
            }
        }
        emit nodeDragStarted(node);
    }
    for (const DraggedItem& item : dragged_) {
        if (item.node != nullptr) {
            item.node->setPosition(item.start + delta);
        }
    }
    Group* target = dropGroupFor(node);
    setDropHighlight(target != node->group() ? target : nullptr);
}

void Graph::nodeReleased(Node* node, QMouseEvent* /*event*/) {
    if (pressedNode_ != node) {
        return;
    }
    if (!dragStarted_) {
        if (exclusiveOnRelease_) {
            clearSelection();
            setNodeSelected(node, true);
        }
        pressedNode_ = nullptr;
        return;
    }
    // The node under the mouse decides its group: dropped on its own group it goes back to its place,
    // into, out of or between groups every group concerned lays its nodes out again.
    if (node->groupable() && !node->isGroup()) {
        Group* target = dropGroupFor(node);
        Group* previous = node->group();
        if (target == previous) {
            if (previous != nullptr) {
                previous->layoutNodes();
            }
        } else {
            ungroupNode(node);
            if (target != nullptr) {
                groupNode(target, node);
            }
        }
    }
    nodeDragCancelled(node);
    emit nodeDragEnded(node);
}

void Graph::nodeDragCancelled(Node* node) {
    for (const DraggedItem& item : dragged_) {
        if (item.node == nullptr) {
            continue;
        }
        item.node->setDragging(false);
        // A grouped node that was moved along (not the one under the mouse) keeps its place in its group.
        if (item.node != node && item.node->group() != nullptr) {
            item.node->group()->layoutNodes();
        }
    }
    dragged_.clear();
    dragStarted_ = false;
    pressedNode_ = nullptr;
    setDropHighlight(nullptr);
}

Group* Graph::dropGroupFor(Node* node) const {
    if (node == nullptr || node->isGroup() || !node->groupable()) {
        return nullptr;
    }
    const QPointF centre = node->position() + QPointF(node->width() / 2, node->height() / 2);
    Group* best = nullptr;
    for (Group* group : groups_) {
        if (!group->isVisible() || !group->dropTarget() || group->collapsed()) {
            continue;
        }
        if (!QRectF(group->position(), group->size()).contains(centre)) {
            continue;
        }
        if (best == nullptr || group->z() > best->z()) {
            best = group;
        }
    }
    return best;
}

void Graph::setDropHighlight(Group* group) {
    if (highlighted_ == group) {
        return;
    }
    if (highlighted_ != nullptr) {
        highlighted_->setDropHighlight(false);
    }
    highlighted_ = group;
    if (group != nullptr) {
        group->setDropHighlight(true);
    }
}

void Graph::portPressed(Port* port, QMouseEvent* event) {
    Node* node = port->node();
    // A drag always starts from a selected node.
    if (!node->selected()) {
        if (!(event->modifiers() & Qt::ControlModifier)) {
            clearSelection();
        }
        setNodeSelected(node, true);
    }
    emit portClicked(port);
    if (!connectorEnabled_ || event->button() != Qt::LeftButton) {
        event->ignore(); // the node below takes it (and drags)
        return;
    }
    event->accept();
    connectorPort_ = port;
    const QPointF from = port->centreIn(this);
    connector_->setLine(from, mapFromScene(event->windowPos()));
    connector_->setVisible(true);
    emit connectingChanged();
}

void Graph::portMoved(QMouseEvent* event) {
    if (connectorPort_ != nullptr) {
        connector_->setLine(connectorPort_->centreIn(this), mapFromScene(event->windowPos()));
    }
}

void Graph::portReleased(QMouseEvent* event) {
    Port* source = connectorPort_;
    portDragCancelled();
    if (source == nullptr || source->node() == nullptr) {
        return;
    }
    const QPointF pos = mapFromScene(event->windowPos());
    // A port hit first: ports stand half outside their node.
    Port* destinationPort = nullptr;
    Node* destination = nullptr;
    auto hitPort = [&](Node* node) {
        if (!node->isVisible()) {
            return;
        }
        for (Port* port : node->ports()) {
            const QRectF box(port->mapToItem(this, QPointF(0, 0)), port->size());
            if (port->isVisible() && box.adjusted(-2, -2, 2, 2).contains(pos) &&
                (destination == nullptr || node->z() > destination->z())) {
                destination = node;
                destinationPort = port;
            }
        }
    };
    for (Node* node : nodes_) {
        hitPort(node);
    }
    for (Group* group : groups_) {
        hitPort(group);
    }
    if (destination == nullptr) {
        destination = nodeAt(pos);
    }
    if (destination == nullptr) {
        return; // dropped on the background: nothing to report
    }
    emit connectionRequested(source->node(), source, destination, destinationPort);
}

void Graph::portDragCancelled() {
    if (connectorPort_ == nullptr) {
        return;
    }
    connectorPort_ = nullptr;
    connector_->setVisible(false);
    emit connectingChanged();
}

} // namespace platform::graph

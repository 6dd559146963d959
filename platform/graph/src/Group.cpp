/*
 * A node that holds other nodes and stacks them in one column inside its margins, growing its
 * height to fit them and its width to the widest. Nodes join through addNode and leave through
 * takeNode; while a node is held, any change in its size and any move of the group reruns
 * layoutNodes, which places the nodes from the group's position. Collapsing hides the held nodes
 * and sets the group to collapsedHeight_. The layingOut_ flag stops layoutNodes from running again
 * from inside itself when its own resizing and the nodes' moves set off those connections.
 */
#include "platform/graph/Group.h"

#include <algorithm>

namespace platform::graph {

Group::Group(QQuickItem* parent) : Node(true, parent) {
    setMinimumWidth(160);
    setMinimumHeight(110);
    setImplicitSize(180, 110);
    setSize(QSizeF(180, 110));
    // Groups accept dropped nodes unless this is turned off.
    setDropTarget(true);
}

void Group::setLabel(const QString& label) {
    if (label_ != label) {
        label_ = label;
        emit labelChanged();
    }
}

void Group::setCollapsed(bool collapsed) {
    if (collapsed_ != collapsed) {
        collapsed_ = collapsed;
        applyCollapsed();
        emit collapsedChanged();
    }
}

void Group::applyCollapsed() {
    // Nodes are hidden, not removed, so expanding shows them again in the same order.
    for (Node* node : nodes_) {
        node->setVisible(!collapsed_);
    }
    layoutNodes();
}

void Group::setMargin(qreal margin) {
    if (margin_ != margin) {
        margin_ = margin;
        layoutNodes();
        emit layoutChanged();
    }
}

void Group::setSpacing(qreal spacing) {
    if (spacing_ != spacing) {
        spacing_ = spacing;
        layoutNodes();
        emit layoutChanged();
    }
}

void Group::setEmptyHeight(qreal height) {
    if (emptyHeight_ != height) {
        emptyHeight_ = height;
        layoutNodes();
        emit layoutChanged();
    }
}

void Group::setCollapsedHeight(qreal height) {
    if (collapsedHeight_ != height) {
        collapsedHeight_ = height;
        layoutNodes();
        emit layoutChanged();
    }
}

qreal Group::effectiveMinimumHeight() const {
    return collapsed_ ? collapsedHeight_ : minimumHeight();
}

void Group::setDropHighlight(bool highlight) {
    if (dropHighlight_ != highlight) {
        dropHighlight_ = highlight;
        emit dropHighlightChanged();
    }
}

void Group::addNode(Node* node) {
    nodes_.append(node);
    // A node whose text wraps to another line grows; the nodes below it move down.
    connect(node, &QQuickItem::heightChanged, this, &Group::layoutNodes);
    connect(node, &QQuickItem::widthChanged, this, &Group::layoutNodes);
    node->setVisible(!collapsed_);
    layoutNodes();
}

bool Group::takeNode(Node* node) {
    // Returns false, changing nothing, for a node the group does not hold.
    if (!nodes_.remove(node)) {
        return false;
    }
    // Drops every connection from the node to this group, including the size connections made in
    // addNode.
    disconnect(node, nullptr, this, nullptr);
    // A collapsed group may have hidden the node, so a taken node is shown again.
    node->setVisible(true);
    layoutNodes();
    return true;
}

void Group::layoutNodes() {
    if (layingOut_) {
        return;
    }
    layingOut_ = true;
    if (collapsed_) {
        setHeight(collapsedHeight_);
    } else {
        // Nodes are placed from the group's own x and y: a group at y 20 with margin 10, spacing 5
        // and nodes 30 and 40 tall puts them at y 30 and 65, and the group becomes 95 tall unless
        // its minimum is larger.
        qreal nextY = y() + margin_;
        qreal widest = 0;
        for (Node* node : nodes_) {
            node->setPosition({x() + margin_, nextY});
            nextY += node->height() + spacing_;
            widest = std::max(widest, node->width());
        }
        if (nodes_.isEmpty()) {
            setHeight(std::max(emptyHeight_, minimumHeight()));
        } else {
            const Node* last = *(nodes_.end() - 1);
            setHeight(std::max(last->y() + last->height() + margin_ - y(), minimumHeight()));
            // Width only grows here; taking out the widest node does not narrow the group.
            setWidth(std::max(width(), widest + 2 * margin_));
        }
    }
    layingOut_ = false;
}

void Group::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) {
    Node::geometryChanged(newGeometry, oldGeometry);
    // Grouped nodes travel with their group.
    if (newGeometry.topLeft() != oldGeometry.topLeft() && !nodes_.isEmpty()) {
        layoutNodes();
    }
}

} // namespace platform::graph

#pragma once

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>

#include "platform/graph/Node.h"
#include "platform/graph/Port.h"

namespace platform::graph {

class Graph;

// A straight line from a source node to a destination node (no arrow head), drawn between the two ports
// it is bound to, or else between the borders of the two nodes. The graph owns it (Qt parent) until
// removeEdge. It is drawn only while it is visible and both its nodes are; it takes right clicks within a
// few pixels of its line. Its colour follows the graph's edgeColor until it is set.
class Edge : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(platform::graph::Node* source READ source NOTIFY sourceChanged)
    Q_PROPERTY(platform::graph::Node* destination READ destination NOTIFY destinationChanged)
    Q_PROPERTY(platform::graph::Port* sourcePort READ sourcePort NOTIFY sourcePortChanged)
    Q_PROPERTY(platform::graph::Port* destinationPort READ destinationPort NOTIFY destinationPortChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor NOTIFY colorChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(QPointF p1 READ p1 NOTIFY lineChanged)
    Q_PROPERTY(QPointF p2 READ p2 NOTIFY lineChanged)

public:
    explicit Edge(QQuickItem* parent = nullptr);

    Node* source() const { return source_; }
    Node* destination() const { return destination_; }
    Port* sourcePort() const { return sourcePort_; }
    Port* destinationPort() const { return destinationPort_; }
    QColor color() const;
    void setColor(const QColor& color);
    void resetColor();
    qreal lineWidth() const { return lineWidth_; }
    void setLineWidth(qreal width);
    // The line's ends in graph coordinates.
    QPointF p1() const { return p1_; }
    QPointF p2() const { return p2_; }
    // Whether the line is drawn now (the edge and both its nodes visible).
    bool isDrawn() const;

    bool contains(const QPointF& point) const override;

signals:
    void sourceChanged();
    void destinationChanged();
    void sourcePortChanged();
    void destinationPortChanged();
    void colorChanged();
    void lineWidthChanged();
    void lineChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void updatePolish() override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class Graph;

    void setGraph(Graph* graph);
    void setEnds(Node* source, Node* destination);
    void bindSourcePort(Port* port);
    void bindDestinationPort(Port* port);
    void unbindPorts();
    // Binds one end to `port` (null: the node's border); false when it was bound to it already.
    bool rebind(QPointer<Port>& end, Port* port);
    void watchItem(QQuickItem* item);
    void scheduleUpdate();

    Graph* graph_ = nullptr;
    QPointer<Node> source_;
    QPointer<Node> destination_;
    QPointer<Port> sourcePort_;
    QPointer<Port> destinationPort_;
    QColor color_;
    bool ownColor_ = false;
    qreal lineWidth_ = 2;
    QPointF p1_;
    QPointF p2_;
};

} // namespace platform::graph

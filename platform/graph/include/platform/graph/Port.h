#pragma once

#include <QQuickItem>

namespace platform::graph {

class Graph;
class Node;

// A connection point on one side of a node: a child item of its node, made from the graph's port
// component (whose root is a Port; it may declare properties of its own). Its node owns it (Qt parent).
// A port counts the edges bound to it; `multiplicity` says how many it takes when the operator connects
// (one for inputs, any for outputs unless set), edges made in code are never refused.
class Port : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(platform::graph::Node* node READ node CONSTANT)
    Q_PROPERTY(Side side READ side WRITE setSide NOTIFY sideChanged)
    Q_PROPERTY(Direction direction READ direction WRITE setDirection NOTIFY directionChanged)
    Q_PROPERTY(Multiplicity multiplicity READ multiplicity WRITE setMultiplicity NOTIFY multiplicityChanged)
    Q_PROPERTY(QString portId READ portId WRITE setPortId NOTIFY portIdChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(int edgeCount READ edgeCount NOTIFY edgeCountChanged)
    Q_PROPERTY(bool acceptsConnection READ acceptsConnection NOTIFY edgeCountChanged)

public:
    enum Side { Left, Right, Top, Bottom };
    Q_ENUM(Side)
    enum Direction { In, Out };
    Q_ENUM(Direction)
    enum Multiplicity { Single, Multiple };
    Q_ENUM(Multiplicity)

    explicit Port(QQuickItem* parent = nullptr);

    Node* node() const { return node_; }
    Side side() const { return side_; }
    void setSide(Side side);
    Direction direction() const { return direction_; }
    void setDirection(Direction direction);
    Multiplicity multiplicity() const { return multiplicity_; }
    void setMultiplicity(Multiplicity multiplicity);
    QString portId() const { return portId_; }
    void setPortId(const QString& portId);
    QString label() const { return label_; }
    void setLabel(const QString& label);
    int edgeCount() const { return edgeCount_; }
    bool acceptsConnection() const { return multiplicity_ == Multiple || edgeCount_ == 0; }

    // The port's centre in the coordinates of `item` (the graph).
    QPointF centreIn(const QQuickItem* item) const;

signals:
    void sideChanged();
    void directionChanged();
    void multiplicityChanged();
    void portIdChanged();
    void labelChanged();
    void edgeCountChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    friend class Graph;
    friend class Edge;

    void attach(Node* node);
    void addEdgeCount(int delta);
    Graph* graph() const;

    Node* node_ = nullptr;
    Side side_ = Right;
    Direction direction_ = Out;
    Multiplicity multiplicity_ = Multiple;
    bool multiplicitySet_ = false;
    QString portId_;
    QString label_;
    int edgeCount_ = 0;
    bool connecting_ = false;
};

} // namespace platform::graph

#pragma once

#include "platform/graph/ObjectList.h"

#include <QPointF>
#include <QQuickItem>

namespace platform::graph {

class Graph;
class Group;
class Port;
class ObjectListModel;

// One node of a Graph: a QML item whose content comes from the component it was inserted from (the
// component's root is a Node). The graph owns it (Qt parent) from insertion until removeNode. Its
// position (x, y) is in graph coordinates; it is never smaller than minimumWidth x minimumHeight.
// Pressing it selects it, dragging it moves the selection; its ports are its own child items.
class Node : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(platform::graph::Graph* graph READ graph NOTIFY graphChanged)
    Q_PROPERTY(platform::graph::Group* group READ group NOTIFY groupChanged)
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(bool draggable READ draggable WRITE setDraggable NOTIFY draggableChanged)
    Q_PROPERTY(bool resizable READ resizable WRITE setResizable NOTIFY resizableChanged)
    Q_PROPERTY(bool selectable READ selectable WRITE setSelectable NOTIFY selectableChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool dropTarget READ dropTarget WRITE setDropTarget NOTIFY dropTargetChanged)
    Q_PROPERTY(bool groupable READ groupable WRITE setGroupable NOTIFY groupableChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(qreal minimumWidth READ minimumWidth WRITE setMinimumWidth NOTIFY minimumSizeChanged)
    Q_PROPERTY(qreal minimumHeight READ minimumHeight WRITE setMinimumHeight NOTIFY minimumSizeChanged)
    Q_PROPERTY(platform::graph::ObjectListModel* ports READ portsModel CONSTANT)

public:
    explicit Node(QQuickItem* parent = nullptr);
    ~Node() override;

    Graph* graph() const { return graph_; }
    Group* group() const { return group_; }
    int kind() const { return kind_; }
    void setKind(int kind);
    bool draggable() const { return draggable_; }
    void setDraggable(bool draggable);
    bool resizable() const { return resizable_; }
    void setResizable(bool resizable);
    bool selectable() const { return selectable_; }
    void setSelectable(bool selectable);
    bool selected() const { return selected_; }
    // Goes through the graph's selection when the node is in a graph.
    void setSelected(bool selected);
    bool dropTarget() const { return dropTarget_; }
    void setDropTarget(bool dropTarget);
    bool groupable() const { return groupable_; }
    void setGroupable(bool groupable);
    bool dragging() const { return dragging_; }
    qreal minimumWidth() const { return minimumWidth_; }
    void setMinimumWidth(qreal width);
    qreal minimumHeight() const { return minimumHeight_; }
    void setMinimumHeight(qreal height);

    const ObjectList<Port>& ports() const { return ports_; }
    ObjectListModel* portsModel() { return ports_.model(); }
    // The first port with `portId`, or null.
    Q_INVOKABLE platform::graph::Port* findPort(const QString& portId) const;
    // Places the ports along their sides (spread evenly, centred on the border).
    Q_INVOKABLE void layoutPorts();

    bool isGroup() const { return isGroup_; }

signals:
    void graphChanged();
    void groupChanged();
    void kindChanged();
    void draggableChanged();
    void resizableChanged();
    void selectableChanged();
    void selectedChanged();
    void dropTargetChanged();
    void groupableChanged();
    void draggingChanged();
    void minimumSizeChanged();
    void portsChanged();
    // A left double click, at `pos` in the node's coordinates.
    void doubleClicked(QPointF pos);

protected:
    explicit Node(bool isGroup, QQuickItem* parent);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    // The smallest height the node takes now (a collapsed group is lower than its minimum).
    virtual qreal effectiveMinimumHeight() const { return minimumHeight_; }
    void enforceMinimumSize();

private:
    friend class Graph;
    friend class Group;

    void setGraph(Graph* graph);
    void setGroup(Group* group);
    void setSelectedFlag(bool selected);
    void setDragging(bool dragging);
    void updateCursor();
    void addPort(Port* port);
    bool takePort(Port* port);

    Graph* graph_ = nullptr;
    Group* group_ = nullptr;
    int kind_ = -1;
    bool draggable_ = true;
    bool resizable_ = false;
    bool selectable_ = true;
    bool selected_ = false;
    bool dropTarget_ = false;
    bool groupable_ = false;
    bool dragging_ = false;
    bool pressed_ = false;
    bool isGroup_ = false;
    qreal minimumWidth_ = 120;
    qreal minimumHeight_ = 50;
    QPointF pressGraphPos_;
    ObjectList<Port> ports_;
};

} // namespace platform::graph

#pragma once

#include "platform/graph/ObjectList.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>

class QQmlComponent;

namespace platform::graph {

class Connector;
class Edge;
class Group;
class Node;
class ObjectListModel;
class Port;

// The graph: an item holding nodes, groups, ports and straight edges, in graph coordinates (a GraphView
// pans and scales it). It owns every item it inserts (Qt parent) until the matching remove call; removing
// something already gone is tolerated. It keeps the selection (nodes and groups), aligns it, raises items
// with a graph-wide maximum z, and runs the port-drag connector, which only reports what the operator
// connected (connectionRequested) and never creates an edge itself.
class Graph : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(platform::graph::ObjectListModel* nodes READ nodesModel CONSTANT)
    Q_PROPERTY(platform::graph::ObjectListModel* edges READ edgesModel CONSTANT)
    Q_PROPERTY(platform::graph::ObjectListModel* groups READ groupsModel CONSTANT)
    Q_PROPERTY(platform::graph::ObjectListModel* selectedNodes READ selectedNodesModel CONSTANT)
    Q_PROPERTY(QQmlComponent* portDelegate READ portDelegate WRITE setPortDelegate NOTIFY portDelegateChanged)
    Q_PROPERTY(QColor edgeColor READ edgeColor WRITE setEdgeColor NOTIFY edgeColorChanged)
    Q_PROPERTY(
        bool connectorEnabled READ connectorEnabled WRITE setConnectorEnabled NOTIFY connectorEnabledChanged)
    Q_PROPERTY(QColor connectorColor READ connectorColor WRITE setConnectorColor NOTIFY connectorColorChanged)
    Q_PROPERTY(QColor connectorEdgeColor READ connectorEdgeColor WRITE setConnectorEdgeColor NOTIFY
                   connectorEdgeColorChanged)
    Q_PROPERTY(
        QColor groupLabelColor READ groupLabelColor WRITE setGroupLabelColor NOTIFY groupLabelColorChanged)
    Q_PROPERTY(bool showNodeLocations READ showNodeLocations WRITE setShowNodeLocations NOTIFY
                   showNodeLocationsChanged)
    Q_PROPERTY(qreal currentZoom READ currentZoom WRITE setCurrentZoom NOTIFY currentZoomChanged)
    Q_PROPERTY(qreal maxZ READ maxZ WRITE setMaxZ NOTIFY maxZChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)

public:
    explicit Graph(QQuickItem* parent = nullptr);
    ~Graph() override;

    // Nodes: made from `component` (its root a Node; the plain DefaultNode without one) with `properties`
    // set before completion. Null, with a QML warning, when the component fails or is not a Node.
    Q_INVOKABLE platform::graph::Node* insertNode(QQmlComponent* component = nullptr,
                                                  const QVariantMap& properties = {});
    // Removes the node with its ports and edges (and from its group and the selection); false when the
    // node is not (or no longer) in this graph.
    Q_INVOKABLE bool removeNode(platform::graph::Node* node);

    // Ports: made from portDelegate (DefaultPort without one) as a child of `node`.
    Q_INVOKABLE platform::graph::Port* insertPort(platform::graph::Node* node, int side, int direction,
                                                  const QString& portId, const QString& label = {});
    Q_INVOKABLE bool removePort(platform::graph::Port* port);

    // Edges from node to node; null when either node is not in this graph.
    Q_INVOKABLE platform::graph::Edge* insertEdge(platform::graph::Node* source,
                                                  platform::graph::Node* destination);
    // Binds the edge's ends to ports of its nodes (either may be null to keep the node's border); false
    // when a port belongs to another node.
    Q_INVOKABLE bool bindEdge(platform::graph::Edge* edge, platform::graph::Port* sourcePort,
                              platform::graph::Port* destinationPort);
    Q_INVOKABLE bool removeEdge(platform::graph::Edge* edge);
    Q_INVOKABLE QVariantList edgesOf(platform::graph::Node* node) const;
    Q_INVOKABLE bool hasEdge(platform::graph::Edge* edge) const;
    Q_INVOKABLE bool hasNode(platform::graph::Node* node) const;

    // Groups: made from `component` (its root a Group; DefaultGroup without one).
    Q_INVOKABLE platform::graph::Group* insertGroup(QQmlComponent* component = nullptr,
                                                    const QVariantMap& properties = {});
    // Removes the group; its nodes stay (ungrouped) unless `withContent`, which removes them too.
    Q_INVOKABLE bool removeGroup(platform::graph::Group* group, bool withContent = false);
    // Moves `node` into `group` (out of its previous group); both groups lay their nodes out again.
    Q_INVOKABLE bool groupNode(platform::graph::Group* group, platform::graph::Node* node);
    Q_INVOKABLE bool ungroupNode(platform::graph::Node* node);

    // Selection of nodes and groups, in selection order.
    Q_INVOKABLE bool setNodeSelected(platform::graph::Node* node, bool selected);
    Q_INVOKABLE void selectNode(platform::graph::Node* node) { setNodeSelected(node, true); }
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE QVariantList selectedItems() const;
    // Alignment of the selection; each does nothing and returns false with fewer than two selected items.
    Q_INVOKABLE bool alignSelectionHorizontalCenter();
    Q_INVOKABLE bool alignSelectionLeft();
    Q_INVOKABLE bool alignSelectionRight();
    Q_INVOKABLE bool alignSelectionTop();
    Q_INVOKABLE bool alignSelectionBottom();

    // z-order: the front is above every node and group (raising maxZ), the back below them.
    Q_INVOKABLE void sendToFront(platform::graph::Node* node);
    Q_INVOKABLE void sendToBack(platform::graph::Node* node);
    Q_INVOKABLE qreal raiseMaxZ();

    // The topmost visible node or group at `point` (graph coordinates), or null; `except` is skipped.
    Q_INVOKABLE platform::graph::Node* nodeAt(const QPointF& point,
                                              platform::graph::Node* except = nullptr) const;
    // Bounding box of the visible nodes and groups (with their ports), in graph coordinates.
    Q_INVOKABLE QRectF contentRect() const;

    const ObjectList<Node>& nodes() const { return nodes_; }
    const ObjectList<Edge>& edges() const { return edges_; }
    const ObjectList<Group>& groups() const { return groups_; }
    const ObjectList<Node>& selection() const { return selection_; }
    ObjectListModel* nodesModel() { return nodes_.model(); }
    ObjectListModel* edgesModel() { return edges_.model(); }
    ObjectListModel* groupsModel() { return groups_.model(); }
    ObjectListModel* selectedNodesModel() { return selection_.model(); }

    QQmlComponent* portDelegate() const { return portDelegate_; }
    void setPortDelegate(QQmlComponent* component);
    QColor edgeColor() const { return edgeColor_; }
    void setEdgeColor(const QColor& color);
    bool connectorEnabled() const { return connectorEnabled_; }
    void setConnectorEnabled(bool enabled);
    QColor connectorColor() const { return connectorColor_; }
    void setConnectorColor(const QColor& color);
    QColor connectorEdgeColor() const { return connectorEdgeColor_; }
    void setConnectorEdgeColor(const QColor& color);
    QColor groupLabelColor() const { return groupLabelColor_; }
    void setGroupLabelColor(const QColor& color);
    bool showNodeLocations() const { return showNodeLocations_; }
    void setShowNodeLocations(bool show);
    qreal currentZoom() const { return currentZoom_; }
    void setCurrentZoom(qreal zoom);
    qreal maxZ() const { return maxZ_; }
    void setMaxZ(qreal z);
    bool connecting() const { return connectorPort_ != nullptr; }

signals:
    void nodeInserted(platform::graph::Node* node);
    void nodeRemoved(platform::graph::Node* node);
    void edgeInserted(platform::graph::Edge* edge);
    void edgeRemoved(platform::graph::Edge* edge);
    void groupInserted(platform::graph::Group* group);
    void groupRemoved(platform::graph::Group* group);
    void selectionChanged();
    // Positions are in graph coordinates.
    void nodeClicked(platform::graph::Node* node, QPointF pos);
    void nodeRightClicked(platform::graph::Node* node, QPointF pos);
    void groupClicked(platform::graph::Group* group, QPointF pos);
    void groupRightClicked(platform::graph::Group* group, QPointF pos);
    void edgeRightClicked(platform::graph::Edge* edge, QPointF pos);
    void portClicked(platform::graph::Port* port);
    // The node under the mouse started or ended moving (with the rest of the selection).
    void nodeDragStarted(platform::graph::Node* node);
    void nodeDragEnded(platform::graph::Node* node);
    // A port drag was dropped on a node: the ports are null where there are none.
    void connectionRequested(platform::graph::Node* sourceNode, platform::graph::Port* sourcePort,
                             platform::graph::Node* destinationNode, platform::graph::Port* destinationPort);
    void portDelegateChanged();
    void edgeColorChanged();
    void connectorEnabledChanged();
    void connectorColorChanged();
    void connectorEdgeColorChanged();
    void groupLabelColorChanged();
    void showNodeLocationsChanged();
    void currentZoomChanged();
    void maxZChanged();
    void connectingChanged();

private:
    friend class Node;
    friend class Port;
    friend class Edge;

    enum class Alignment { HorizontalCenter, Left, Right, Top, Bottom };
    bool alignSelection(Alignment alignment);
    QObject* create(QQmlComponent* component, const char* fallback, const QVariantMap& properties);
    QQmlComponent* fallbackComponent(const char* name);
    void adopt(Node* node);
    void forget(Node* node, bool isGroup);
    void pushViewProperties(Node* node) const;
    void pushViewPropertiesToAll() const;
    // Takes a node or group out of every list and deletes it later (it stays valid until the event loop).
    void release(Node* node);
    void removeEdgesOf(Node* node);

    // Mouse handling of nodes and ports (positions in scene coordinates).
    void nodePressed(Node* node, QMouseEvent* event);
    void nodeMoved(Node* node, QMouseEvent* event);
    void nodeReleased(Node* node, QMouseEvent* event);
    void nodeDragCancelled(Node* node);
    void portPressed(Port* port, QMouseEvent* event);
    void portMoved(QMouseEvent* event);
    void portReleased(QMouseEvent* event);
    void portDragCancelled();
    Group* dropGroupFor(Node* node) const;
    void setDropHighlight(Group* group);

    ObjectList<Node> nodes_;
    ObjectList<Edge> edges_;
    ObjectList<Group> groups_;
    ObjectList<Node> selection_;
    QQuickItem* edgeLayer_ = nullptr;
    Connector* connector_ = nullptr;
    QPointer<QQmlComponent> portDelegate_;
    QHash<QByteArray, QQmlComponent*> fallbacks_;
    QColor edgeColor_{0x03, 0xa9, 0xf4};
    bool connectorEnabled_ = false;
    QColor connectorColor_{Qt::white};
    QColor connectorEdgeColor_{Qt::white};
    QColor groupLabelColor_{Qt::white};
    bool showNodeLocations_ = false;
    qreal currentZoom_ = 1.0;
    qreal maxZ_ = 1.0;

    // One drag of the selection at a time.
    struct DraggedItem {
        QPointer<Node> node;
        QPointF start;
    };
    QPointer<Node> pressedNode_;
    QPointF pressPos_;
    bool dragStarted_ = false;
    bool toggleOnRelease_ = false;
    bool exclusiveOnRelease_ = false;
    QVector<DraggedItem> dragged_;
    QPointer<Group> highlighted_;
    QPointer<Port> connectorPort_;
};

} // namespace platform::graph

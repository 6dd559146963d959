/*
 * Holds a scene of nodes, groups, edges and ports made from QML components, and keeps their lists,
 * the selection and the z-order consistent. create makes items from a component, or from a bundled
 * fallback, parented to the graph. The insert methods add them to nodes_, groups_ or edges_ and
 * emit a signal. Removal and the destroyed hook both go through forget, which drops dependent
 * edges, selection and group membership before the list entry. Edges sit on a layer far below all
 * nodes and the connector far above, and view settings are pushed into each node that declares
 * matching properties.
 */
#include "platform/graph/Graph.h"

#include "Connector.h"
#include "platform/graph/Edge.h"
#include "platform/graph/Group.h"
#include "platform/graph/Node.h"
#include "platform/graph/ObjectListModel.h"
#include "platform/graph/Port.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlInfo>
#include <QQmlProperty>
#include <QStyleHints>

#include <algorithm>
#include <limits>

namespace platform::graph {

namespace {

// Edges are drawn below every node and group, however far an item is sent back.
constexpr qreal kEdgeLayerZ = -1e9;
// Above every node and group, so the drag line is never hidden behind an item.
constexpr qreal kConnectorZ = 1e9;

} // namespace

Graph::Graph(QQuickItem* parent) : QQuickItem(parent) {
    // Scaling for zoom is applied around the top-left corner, so graph coordinate (0,0) stays in
    // place.
    setTransformOrigin(TopLeft);
    // The graph's items reach outside its bounds; a size above zero only lets a ShaderEffectSource (the
    // preview) render it at all.
    setSize(QSizeF(1, 1));
    edgeLayer_ = new QQuickItem(this); // owned by the graph (Qt parent)
    edgeLayer_->setZ(kEdgeLayerZ);
    connector_ = new Connector(this); // owned by the graph (Qt parent)
    connector_->setZ(kConnectorZ);
    // The connector starts with the default colours; the two connector colour setters pass later
    // changes on to it.
    connector_->setColors(connectorColor_, connectorEdgeColor_);
}

Graph::~Graph() {
    // The items go with the graph's children; the lists only point at them.
    selection_.clear();
    edges_.clear();
    groups_.clear();
    nodes_.clear();
}

// Fallback components are loaded once per name and cached. Without a QML engine nothing is cached,
// so a later call tries again.
QQmlComponent* Graph::fallbackComponent(const char* name) {
    auto found = fallbacks_.find(name);
    if (found != fallbacks_.end()) {
        return *found;
    }
    QQmlEngine* engine = qmlEngine(this);
    if (engine == nullptr) {
        return nullptr;
    }
    auto* component = new QQmlComponent( // owned by the graph (Qt parent)
        engine, QUrl(QStringLiteral("qrc:/LumoraGraph/%1.qml").arg(QLatin1String(name))), this);
    fallbacks_.insert(name, component);
    return component;
}

// Creation is split so the object is parented to the graph, and a Node is given its graph, before
// initial properties are applied and completion runs. Bindings evaluated at completion can
// therefore already see the parent item and the graph. A null component means the fallback named
// by fallback.
QObject* Graph::create(QQmlComponent* component, const char* fallback, const QVariantMap& properties) {
    if (component == nullptr) {
        component = fallbackComponent(fallback);
    }
    if (component == nullptr) {
        qmlWarning(this) << "the graph has no QML engine to make a " << fallback;
        return nullptr;
    }
    // A component that is still loading counts as not ready, so the call fails at once instead of
    // waiting for it.
    if (component->isError() || !component->isReady()) {
        qmlWarning(this) << "component not ready: " << component->errorString();
        return nullptr;
    }
    // A component without a creation context is instantiated in the graph's own context.
    QQmlContext* context = component->creationContext();
    if (context == nullptr) {
        context = qmlContext(this);
    }
    QObject* object = component->beginCreate(context);
    if (object == nullptr) {
        qmlWarning(this) << "component failed: " << component->errorString();
        return nullptr;
    }
    // The graph owns what it makes; QML's garbage collector must never take it.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    object->setParent(this);
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        item->setParentItem(this);
    }
    if (auto* node = qobject_cast<Node*>(object)) {
        node->setGraph(this);
    }
    if (!properties.isEmpty()) {
        component->setInitialProperties(object, properties);
    }
    component->completeCreate();
    return object;
}

Node* Graph::insertNode(QQmlComponent* component, const QVariantMap& properties) {
    QObject* object = create(component, "DefaultNode", properties);
    auto* node = qobject_cast<Node*>(object);
    // A Group is also a Node but has to go through insertGroup, so it is refused here. A wrong
    // root is deleted at once, since nothing else refers to it yet.
    if (node == nullptr || node->isGroup()) {
        if (object != nullptr) {
            qmlWarning(this) << "insertNode: the component's root is not a Node";
            delete object;
        }
        return nullptr;
    }
    adopt(node);
    nodes_.append(node);
    emit nodeInserted(node);
    return node;
}

Group* Graph::insertGroup(QQmlComponent* component, const QVariantMap& properties) {
    QObject* object = create(component, "DefaultGroup", properties);
    auto* group = qobject_cast<Group*>(object);
    if (group == nullptr) {
        if (object != nullptr) {
            qmlWarning(this) << "insertGroup: the component's root is not a Group";
            delete object;
        }
        return nullptr;
    }
    adopt(group);
    // A new group takes the current top z without raising it; groupNode later lifts members above
    // their group.
    group->setZ(maxZ_);
    groups_.append(group);
    emit groupInserted(group);
    return group;
}

// isGroup is captured now because destroyed is emitted from QObject's destructor, after the Node
// part is gone, so the node can no longer be asked then.
void Graph::adopt(Node* node) {
    node->setGraph(this);
    // A node deleted by someone else leaves the graph's lists at once.
    connect(node, &QObject::destroyed, this,
            [this, node, isGroup = node->isGroup()] { forget(node, isGroup); });
    // A node gets the current zoom and location setting as soon as it joins the graph.
    pushViewProperties(node);
}

void Graph::pushViewProperties(Node* node) const {
    // Nodes that declare these properties (in their QML) follow the graph's.
    QQmlProperty location(node, QStringLiteral("showLocation"));
    // Written only where the node's QML declares a writable property of that name; other nodes are
    // left alone.
    if (location.isWritable()) {
        location.write(showNodeLocations_);
    }
    QQmlProperty zoom(node, QStringLiteral("currentZoom"));
    if (zoom.isWritable()) {
        zoom.write(currentZoom_);
    }
}

void Graph::pushViewPropertiesToAll() const {
    for (Node* node : nodes_) {
        pushViewProperties(node);
    }
    for (Group* group : groups_) {
        pushViewProperties(group);
    }
}

// Collected first and removed afterwards, because removeEdge changes edges_, which must not change
// while it is iterated.
void Graph::removeEdgesOf(Node* node) {
    QVector<Edge*> doomed;
    for (Edge* edge : edges_) {
        if (edge->source() == node || edge->destination() == node) {
            doomed.append(edge);
        }
    }
    for (Edge* edge : doomed) {
        removeEdge(edge);
    }
}

void Graph::forget(Node* node, bool isGroup) {
    // Called on removal and on destruction: only pointer identity is used here.
    if (highlighted_ == node) {
        setDropHighlight(nullptr);
    }
    // Edges with either end null are swept along with those of this node. They leave edges_ and
    // are announced before deleteLater, so edgeRemoved receivers still get a live edge.
    QVector<Edge*> doomed;
    for (Edge* edge : edges_) {
        if (edge->source() == nullptr || edge->destination() == nullptr || edge->source() == node ||
            edge->destination() == node) {
            doomed.append(edge);
        }
    }
    for (Edge* edge : doomed) {
        edges_.remove(edge);
        emit edgeRemoved(edge);
        edge->deleteLater();
    }
    // Every other group drops the node from its member list and lays out again. When a group
    // itself is forgotten, its members are detached and made visible rather than removed.
    const bool wasSelected = selection_.remove(node);
    for (Group* group : groups_) {
        if (group != node && group->nodes_.remove(node)) {
            group->layoutNodes();
        }
    }
    if (isGroup) {
        for (Node* member : nodes_) {
            if (member->group() == node) {
                member->setGroup(nullptr);
                member->setVisible(true);
            }
        }
    }
    // The list entry goes last, after everything that refers to the node has been cleared.
    if (isGroup) {
        groups_.remove(static_cast<Group*>(node));
    } else {
        nodes_.remove(node);
    }
    if (wasSelected) {
        emit selectionChanged();
    }
}

void Graph::release(Node* node) {
    // The destroyed hook is cut first, so the deferred deletion below does not run forget a second
    // time.
    disconnect(node, &QObject::destroyed, this, nullptr);
    forget(node, node->isGroup());
    node->setGraph(nullptr);
    // Hidden and taken out of the scene at once, so it disappears before the deferred deletion.
    node->setVisible(false);
    node->setParentItem(nullptr);
    node->deleteLater(); // still valid for the signal that follows
}

bool Graph::removeNode(Node* node) {
    // A group removed through removeNode keeps its content, which is only ungrouped.
    if (node != nullptr && node->isGroup()) {
        return removeGroup(static_cast<Group*>(node), false);
    }
    if (node == nullptr || !nodes_.contains(node)) {
        return false;
    }
    // Cleared so the graph's press handling no longer refers to a removed node.
    if (pressedNode_ == node) {
        pressedNode_ = nullptr;
    }
    // Edges go first, then group membership, then the node itself. nodeRemoved follows release
    // while the object still exists, since deletion is deferred.
    removeEdgesOf(node);
    if (node->group() != nullptr) {
        ungroupNode(node);
    }
    release(node);
    emit nodeRemoved(node);
    return true;
}

bool Graph::removeGroup(Group* group, bool withContent) {
    if (group == nullptr || !groups_.contains(group)) {
        return false;
    }
    // Copied because removing or ungrouping changes group->nodes() during the loop.
    const QVector<Node*> content(group->nodes().begin(), group->nodes().end());
    // Last first: each node taken out lays out the ones still in the group, which would move them up onto
    // the places of the nodes already gone.
    for (auto it = content.crbegin(); it != content.crend(); ++it) {
        Node* node = *it;
        if (withContent) {
            removeNode(node);
        } else {
            ungroupNode(node);
        }
    }
    // After the content, the edges attached to the group itself go.
    removeEdgesOf(group);
    release(group);
    emit groupRemoved(group);
    return true;
}

bool Graph::groupNode(Group* group, Node* node) {
    if (group == nullptr || node == nullptr || !groups_.contains(group) || !nodes_.contains(node)) {
        return false;
    }
    // Adding a node to the group it already belongs to only lays the group out again and counts as
    // success.
    if (node->group() == group) {
        group->layoutNodes();
        return true;
    }
    if (node->group() != nullptr) {
        ungroupNode(node);
    }
    // A member must sit above its group to be seen and picked over it. It gets a new top z only
    // when it is not already higher.
    if (node->z() <= group->z()) {
        node->setZ(raiseMaxZ());
    }
    node->setGroup(group);
    group->addNode(node);
    return true;
}

bool Graph::ungroupNode(Node* node) {
    if (node == nullptr || node->group() == nullptr) {
        return false;
    }
    Group* group = node->group();
    node->setGroup(nullptr);
    group->takeNode(node);
    return true;
}

// A side outside 0..3 is clamped, so 7 becomes Bottom and -2 becomes Left; any direction other
// than In becomes Out.
Port* Graph::insertPort(Node* node, int side, int direction, const QString& portId, const QString& label) {
    if (node == nullptr || !hasNode(node)) {
        qmlWarning(this) << "insertPort: the node is not in this graph";
        return nullptr;
    }
    QObject* object = create(portDelegate_, "DefaultPort", {});
    auto* port = qobject_cast<Port*>(object);
    if (port == nullptr) {
        if (object != nullptr) {
            qmlWarning(this) << "insertPort: the port delegate's root is not a Port";
            delete object;
        }
        return nullptr;
    }
    // Reparented from the graph, which create made its parent, so deleting the node deletes its
    // ports.
    port->setParent(node); // its node owns it from now on
    port->attach(node);
    port->setSide(static_cast<Port::Side>(std::clamp(side, 0, 3)));
    port->setDirection(direction == Port::In ? Port::In : Port::Out);
    port->setPortId(portId);
    port->setLabel(label);
    // Any size change of a port reruns its node's port layout, keeping the ports evenly spread.
    connect(port, &QQuickItem::widthChanged, node, &Node::layoutPorts);
    connect(port, &QQuickItem::heightChanged, node, &Node::layoutPorts);
    node->addPort(port);
    return port;
}

bool Graph::removePort(Port* port) {
    // Refused for a port whose node is not in this graph or no longer lists it.
    if (port == nullptr || port->node() == nullptr || !hasNode(port->node()) ||
        !port->node()->ports().contains(port)) {
        return false;
    }
    QVector<Edge*> bound;
    for (Edge* edge : edges_) {
        if (edge->sourcePort() == port || edge->destinationPort() == port) {
            bound.append(edge);
        }
    }
    for (Edge* edge : bound) {
        removeEdge(edge);
    }
    // The bound edges are removed first; removeEdge unbinds them, which gives the port its edge
    // count back before it leaves.
    port->node()->takePort(port);
    port->setVisible(false);
    port->setParentItem(nullptr);
    port->deleteLater();
    return true;
}

bool Graph::hasNode(Node* node) const {
    if (node == nullptr) {
        return false;
    }
    return node->isGroup() ? groups_.contains(static_cast<Group*>(node)) : nodes_.contains(node);
}

bool Graph::hasEdge(Edge* edge) const {
    return edge != nullptr && edges_.contains(edge);
}

Edge* Graph::insertEdge(Node* source, Node* destination) {
    if (!hasNode(source) || !hasNode(destination)) {
        qmlWarning(this) << "insertEdge: both nodes must be in this graph";
        return nullptr;
    }
    auto* edge = new Edge(edgeLayer_); // owned by the graph's edge layer (Qt parent) until removeEdge
    // CppOwnership keeps QML's garbage collector from deleting an edge handed to scripts.
    QQmlEngine::setObjectOwnership(edge, QQmlEngine::CppOwnership);
    edge->setGraph(this);
    edge->setEnds(source, destination);
    edges_.append(edge);
    emit edgeInserted(edge);
    return edge;
}

// Both ports are checked before either is bound, so a bad pair changes nothing. A null port
// unbinds that end, so bindEdge(edge, null, null) returns the edge to the node borders.
bool Graph::bindEdge(Edge* edge, Port* sourcePort, Port* destinationPort) {
    if (!hasEdge(edge)) {
        return false;
    }
    if ((sourcePort != nullptr && sourcePort->node() != edge->source()) ||
        (destinationPort != nullptr && destinationPort->node() != edge->destination())) {
        qmlWarning(this) << "bindEdge: a port does not belong to the edge's node";
        return false;
    }
    edge->bindSourcePort(sourcePort);
    edge->bindDestinationPort(destinationPort);
    return true;
}

// Unbinding first returns the ports' edge counts. The edge is hidden and deleted later, so
// receivers of edgeRemoved can still use it.
bool Graph::removeEdge(Edge* edge) {
    if (!hasEdge(edge)) {
        return false;
    }
    edges_.remove(edge);
    edge->unbindPorts();
    emit edgeRemoved(edge);
    edge->setVisible(false);
    edge->deleteLater();
    return true;
}

QVariantList Graph::edgesOf(Node* node) const {
    QVariantList result;
    for (Edge* edge : edges_) {
        if (edge->source() == node || edge->destination() == node) {
            result.append(QVariant::fromValue(edge));
        }
    }
    return result;
}

// True also when the state already matches. False for a node outside the graph or for selecting an
// unselectable node; deselecting an unselectable node is allowed.
bool Graph::setNodeSelected(Node* node, bool selected) {
    if (!hasNode(node)) {
        return false;
    }
    if (selected && !node->selectable()) {
        return false;
    }
    if (selected == selection_.contains(node)) {
        return true;
    }
    if (selected) {
        selection_.append(node);
    } else {
        selection_.remove(node);
    }
    // setSelectedFlag sets only the node's own flag, leaving the selection list to this method.
    node->setSelectedFlag(selected);
    emit selectionChanged();
    return true;
}

void Graph::clearSelection() {
    if (selection_.isEmpty()) {
        return;
    }
    // The flags are cleared after the list is emptied, so code that reads the selection while they
    // change already sees it empty. One selectionChanged covers all of them.
    const QVector<Node*> previous(selection_.begin(), selection_.end());
    selection_.clear();
    for (Node* node : previous) {
        node->setSelectedFlag(false);
    }
    emit selectionChanged();
}

QVariantList Graph::selectedItems() const {
    QVariantList result;
    for (Node* node : selection_) {
        result.append(QVariant::fromValue(node));
    }
    return result;
}

// Aligns against the bounding box of the whole selection. Example: nodes at x 0 (width 100) and x
// 300 (width 50) give left 0, right 350 and centre 175. HorizontalCenter moves them to 125 and
// 150, Right to 250 and 300. Fewer than two nodes leave nothing to align.
bool Graph::alignSelection(Alignment alignment) {
    if (selection_.size() < 2) {
        return false;
    }
    qreal left = std::numeric_limits<qreal>::max();
    qreal top = left;
    qreal right = std::numeric_limits<qreal>::lowest();
    qreal bottom = right;
    for (Node* node : selection_) {
        left = std::min(left, node->x());
        top = std::min(top, node->y());
        right = std::max(right, node->x() + node->width());
        bottom = std::max(bottom, node->y() + node->height());
    }
    const qreal centre = (left + right) / 2;
    for (Node* node : selection_) {
        switch (alignment) {
        case Alignment::HorizontalCenter:
            node->setX(centre - node->width() / 2);
            break;
        case Alignment::Left:
            node->setX(left);
            break;
        case Alignment::Right:
            node->setX(right - node->width());
            break;
        case Alignment::Top:
            node->setY(top);
            break;
        case Alignment::Bottom:
            node->setY(bottom - node->height());
            break;
        }
    }
    return true;
}

bool Graph::alignSelectionHorizontalCenter() {
    return alignSelection(Alignment::HorizontalCenter);
}
bool Graph::alignSelectionLeft() {
    return alignSelection(Alignment::Left);
}
bool Graph::alignSelectionRight() {
    return alignSelection(Alignment::Right);
}
bool Graph::alignSelectionTop() {
    return alignSelection(Alignment::Top);
}
bool Graph::alignSelectionBottom() {
    return alignSelection(Alignment::Bottom);
}

// maxZ_ grows by one per call and is not lowered here, so each raise lands above every earlier
// one.
qreal Graph::raiseMaxZ() {
    setMaxZ(maxZ_ + 1);
    return maxZ_;
}

void Graph::setMaxZ(qreal z) {
    if (maxZ_ != z) {
        maxZ_ = z;
        emit maxZChanged();
    }
}

// A group's members are raised after it, one step each in list order, so they stay above their
// group.
void Graph::sendToFront(Node* node) {
    if (!hasNode(node)) {
        return;
    }
    node->setZ(raiseMaxZ());
    if (node->isGroup()) {
        for (Node* member : static_cast<Group*>(node)->nodes()) {
            member->setZ(raiseMaxZ());
        }
    }
}

void Graph::sendToBack(Node* node) {
    if (!hasNode(node)) {
        return;
    }
    // The lowest z over all nodes and groups, this one included, and the node goes one below it.
    // Example: a lowest z of 3 puts the node at 2.
    qreal lowest = std::numeric_limits<qreal>::max();
    for (Node* other : nodes_) {
        lowest = std::min(lowest, other->z());
    }
    for (Group* other : groups_) {
        lowest = std::min(lowest, other->z());
    }
    node->setZ(lowest - 1);
    if (node->isGroup()) {
        // Still above their group, if below everything else.
        qreal z = lowest - 1;
        for (Node* member : static_cast<Group*>(node)->nodes()) {
            z += 1.0 / 1024;
            member->setZ(z);
        }
    }
}

// Picks the visible node or group with the highest z whose rectangle holds point. On equal z the
// first one met wins, nodes before groups. Example: a node at z 5 lying inside a group at z 4 is
// found rather than the group.
Node* Graph::nodeAt(const QPointF& point, Node* except) const {
    Node* best = nullptr;
    auto consider = [&](Node* node) {
        if (node == except || !node->isVisible()) {
            return;
        }
        if (!QRectF(node->position(), node->size()).contains(point)) {
            return;
        }
        if (best == nullptr || node->z() > best->z()) {
            best = node;
        }
    };
    for (Node* node : nodes_) {
        consider(node);
    }
    for (Group* group : groups_) {
        consider(group);
    }
    return best;
}

// Each visible item's box includes its ports, which may stand outside the node's rectangle. Ports
// are child items, so their positions are offset by the node's position.
QRectF Graph::contentRect() const {
    QRectF rect;
    auto add = [&](Node* node) {
        if (!node->isVisible()) {
            return;
        }
        QRectF box(node->position(), node->size());
        for (Port* port : node->ports()) {
            box |= QRectF(node->position() + port->position(), port->size());
        }
        rect = rect.isNull() ? box : rect.united(box);
    };
    for (Node* node : nodes_) {
        add(node);
    }
    for (Group* group : groups_) {
        add(group);
    }
    return rect;
}

void Graph::setPortDelegate(QQmlComponent* component) {
    if (portDelegate_ != component) {
        portDelegate_ = component;
        emit portDelegateChanged();
    }
}

// Only edges that follow the graph's colour repaint and announce a change; edges with a colour of
// their own are untouched.
void Graph::setEdgeColor(const QColor& color) {
    if (edgeColor_ == color) {
        return;
    }
    edgeColor_ = color;
    for (Edge* edge : edges_) {
        if (!edge->ownColor_) {
            edge->update();
            emit edge->colorChanged();
        }
    }
    emit edgeColorChanged();
}

void Graph::setConnectorEnabled(bool enabled) {
    if (connectorEnabled_ != enabled) {
        connectorEnabled_ = enabled;
        emit connectorEnabledChanged();
    }
}

void Graph::setConnectorColor(const QColor& color) {
    if (connectorColor_ != color) {
        connectorColor_ = color;
        connector_->setColors(connectorColor_, connectorEdgeColor_);
        emit connectorColorChanged();
    }
}

void Graph::setConnectorEdgeColor(const QColor& color) {
    if (connectorEdgeColor_ != color) {
        connectorEdgeColor_ = color;
        connector_->setColors(connectorColor_, connectorEdgeColor_);
        emit connectorEdgeColorChanged();
    }
}

void Graph::setGroupLabelColor(const QColor& color) {
    if (groupLabelColor_ != color) {
        groupLabelColor_ = color;
        emit groupLabelColorChanged();
    }
}

// Pushed to every node and group whose QML declares showLocation.
void Graph::setShowNodeLocations(bool show) {
    if (showNodeLocations_ == show) {
        return;
    }
    showNodeLocations_ = show;
    pushViewPropertiesToAll();
    emit showNodeLocationsChanged();
}

// The zoom is pushed to every node and group; edges also read it in Edge::contains, so their pick
// reach changes with it.
void Graph::setCurrentZoom(qreal zoom) {
    if (currentZoom_ == zoom) {
        return;
    }
    currentZoom_ = zoom;
    pushViewPropertiesToAll();
    emit currentZoomChanged();
}

} // namespace platform::graph

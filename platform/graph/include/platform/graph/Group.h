#pragma once

#include "platform/graph/Node.h"
#include "platform/graph/ObjectList.h"

#include <QString>

namespace platform::graph {

// A node that holds other nodes, laid out in one column: `margin` from its left edge, the first `margin`
// below its top and each next one `spacing` below the previous one; its height follows the last node
// (plus `margin`), or `emptyHeight` when it holds none. Collapsed, it hides its nodes (and with them
// their edges) and shrinks to `collapsedHeight`. It does not own its nodes: they stay the graph's.
class Group : public Node {
    Q_OBJECT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(bool collapsed READ collapsed WRITE setCollapsed NOTIFY collapsedChanged)
    Q_PROPERTY(bool dropHighlight READ dropHighlight NOTIFY dropHighlightChanged)
    Q_PROPERTY(platform::graph::ObjectListModel* nodes READ nodesModel CONSTANT)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY layoutChanged)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY layoutChanged)
    Q_PROPERTY(qreal emptyHeight READ emptyHeight WRITE setEmptyHeight NOTIFY layoutChanged)
    Q_PROPERTY(qreal collapsedHeight READ collapsedHeight WRITE setCollapsedHeight NOTIFY layoutChanged)

public:
    explicit Group(QQuickItem* parent = nullptr);

    QString label() const { return label_; }
    void setLabel(const QString& label);
    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);
    bool dropHighlight() const { return dropHighlight_; }
    qreal margin() const { return margin_; }
    void setMargin(qreal margin);
    qreal spacing() const { return spacing_; }
    void setSpacing(qreal spacing);
    qreal emptyHeight() const { return emptyHeight_; }
    void setEmptyHeight(qreal height);
    qreal collapsedHeight() const { return collapsedHeight_; }
    void setCollapsedHeight(qreal height);

    const ObjectList<Node>& nodes() const { return nodes_; }
    ObjectListModel* nodesModel() { return nodes_.model(); }
    Q_INVOKABLE bool hasNode(platform::graph::Node* node) const { return nodes_.contains(node); }
    // Puts every node back at its place in the column and sets the group's size.
    Q_INVOKABLE void layoutNodes();

signals:
    void labelChanged();
    void collapsedChanged();
    void dropHighlightChanged();
    void layoutChanged();

protected:
    void geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    qreal effectiveMinimumHeight() const override;

private:
    friend class Graph;

    void addNode(Node* node);
    bool takeNode(Node* node);
    void setDropHighlight(bool highlight);
    void applyCollapsed();

    QString label_;
    bool collapsed_ = false;
    bool dropHighlight_ = false;
    bool layingOut_ = false;
    qreal margin_ = 30;
    qreal spacing_ = 30;
    qreal emptyHeight_ = 110;
    qreal collapsedHeight_ = 30;
    ObjectList<Node> nodes_;
};

} // namespace platform::graph

#pragma once

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>

namespace platform::graph {

class Edge;
class Graph;
class Group;
class Node;

// A navigable window on a Graph: the graph becomes its child and is panned (drag the background) and
// zoomed (`zoom`, the wheel around the pointer, a two-finger pinch in steps of 0.03 around its centre,
// fitContentInView). It draws a grid behind the graph and reports clicks: on the background, on nodes,
// groups and edges, in view coordinates. The graph is borrowed: whoever made it owns it.
class GraphView : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(platform::graph::Graph* graph READ graph WRITE setGraph NOTIFY graphChanged)
    Q_PROPERTY(qreal zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(qreal zoomMin READ zoomMin WRITE setZoomMin NOTIFY zoomLimitsChanged)
    Q_PROPERTY(qreal zoomMax READ zoomMax WRITE setZoomMax NOTIFY zoomLimitsChanged)
    Q_PROPERTY(qreal pinchStep READ pinchStep WRITE setPinchStep NOTIFY pinchStepChanged)
    Q_PROPERTY(bool navigable READ navigable WRITE setNavigable NOTIFY navigableChanged)
    Q_PROPERTY(bool gridVisible READ gridVisible WRITE setGridVisible NOTIFY gridChanged)
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor NOTIFY gridChanged)
    Q_PROPERTY(qreal gridSize READ gridSize WRITE setGridSize NOTIFY gridChanged)
    Q_PROPERTY(QColor resizeHandlerColor READ resizeHandlerColor WRITE setResizeHandlerColor NOTIFY
                   resizeHandlerColorChanged)

public:
    explicit GraphView(QQuickItem* parent = nullptr);

    Graph* graph() const { return graph_; }
    void setGraph(Graph* graph);
    qreal zoom() const { return zoom_; }
    // Zooms around the view's centre.
    void setZoom(qreal zoom);
    qreal zoomMin() const { return zoomMin_; }
    void setZoomMin(qreal zoom);
    qreal zoomMax() const { return zoomMax_; }
    void setZoomMax(qreal zoom);
    qreal pinchStep() const { return pinchStep_; }
    void setPinchStep(qreal step);
    bool navigable() const { return navigable_; }
    void setNavigable(bool navigable);
    bool gridVisible() const { return gridVisible_; }
    void setGridVisible(bool visible);
    QColor gridColor() const { return gridColor_; }
    void setGridColor(const QColor& color);
    qreal gridSize() const { return gridSize_; }
    void setGridSize(qreal size);
    QColor resizeHandlerColor() const { return resizeHandlerColor_; }
    void setResizeHandlerColor(const QColor& color);

    // Sets the zoom (within the limits) keeping the graph point under `viewPoint` where it is.
    Q_INVOKABLE void zoomAt(qreal zoom, const QPointF& viewPoint);
    // One pinch step: in by pinchStep for a scale above 1, out otherwise, around `centre`.
    Q_INVOKABLE void pinchBy(qreal scale, const QPointF& centre);
    // Scales and pans so that every visible node and group is inside the view.
    Q_INVOKABLE void fitContentInView();
    Q_INVOKABLE QPointF mapToGraph(const QPointF& viewPoint) const;
    Q_INVOKABLE QPointF mapFromGraph(const QPointF& graphPoint) const;

signals:
    void graphChanged();
    void zoomChanged();
    void zoomLimitsChanged();
    void pinchStepChanged();
    void navigableChanged();
    void gridChanged();
    void resizeHandlerColorChanged();
    // Positions are in view coordinates.
    void clicked(QPointF pos);
    void rightClicked(QPointF pos);
    void nodeClicked(platform::graph::Node* node, QPointF pos);
    void nodeRightClicked(platform::graph::Node* node, QPointF pos);
    void groupClicked(platform::graph::Group* group, QPointF pos);
    void groupRightClicked(platform::graph::Group* group, QPointF pos);
    void edgeRightClicked(platform::graph::Edge* edge, QPointF pos);
    // The operator started dragging the background or a node.
    void dragStarted();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void touchEvent(QTouchEvent* event) override;

private:
    void applyZoom(qreal zoom);
    void pan(const QPointF& delta);

    QPointer<Graph> graph_;
    qreal zoom_ = 1.0;
    qreal zoomMin_ = 0.05;
    qreal zoomMax_ = 4.0;
    qreal pinchStep_ = 0.03;
    bool navigable_ = true;
    bool gridVisible_ = true;
    QColor gridColor_{255, 255, 255, 24};
    qreal gridSize_ = 25;
    QColor resizeHandlerColor_{0x03, 0xa9, 0xf4};

    bool panning_ = false;
    bool pressed_ = false;
    QPointF pressPos_;
    QPointF lastPos_;
    qreal pinchDistance_ = 0;
};

} // namespace platform::graph

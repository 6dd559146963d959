#pragma once

#include <QColor>
#include <QPointF>
#include <QQuickItem>

namespace platform::graph {

// The line the port-drag connector draws from its port to the pointer, with a disc at the pointer. An
// internal item of the graph (its child, in graph coordinates), shown only while a drag is on.
class Connector : public QQuickItem {
    Q_OBJECT

public:
    explicit Connector(QQuickItem* parent);
    void setLine(QPointF from, QPointF to);
    void setColors(const QColor& disc, const QColor& line);

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    QPointF from_;
    QPointF to_;
    QColor discColor_{Qt::white};
    QColor lineColor_{Qt::white};
};

} // namespace platform::graph

#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <vector>

class QQuickItem;
class QQuickWindow;

namespace vela::test {

// Renders the window's scene (the window must be exposed) and saves it as `name`.png in the test's output
// folder; returns the image, whose pixels are in window coordinates.
QImage grabToPng(QQuickWindow& window, const QString& name);

// One expected colour at one pixel, with a name for the failure message.
struct PixelProbe {
    QString what;
    QPoint at;
    QColor expected;
};

// The probes whose pixel differs from the expected colour by more than `tolerance` in a channel, each as
// a line naming the probe, the pixel and both colours; empty when all match.
QStringList probeFailures(const QImage& image, const std::vector<PixelProbe>& probes, int tolerance = 6);

// Every item below `root` named `name`, depth first. Walks the visual tree: the items a Repeater makes are
// found there, not among the QObject children.
QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name);

// Whether the pop-up or top-level item that holds `item` is laid out: no item in it waits for a polish.
// A layout (a dialog's button box, a row) places its children on its polish, so before that a click
// computed from `item`'s geometry may land beside it; wait on this before such a click.
bool laidOut(const QQuickItem* item);

// Whether a tool tip is on the window: one whose fade has not ended yet counts. A picture waits for none.
bool toolTipShown(QQuickWindow& window);

} // namespace vela::test

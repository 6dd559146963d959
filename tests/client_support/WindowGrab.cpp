/*
 * Helpers for Qt Quick tests that check what a window shows. grabToPng renders the window, saves
 * the picture in the test output folder and returns it, and probeFailures compares chosen pixels
 * of that picture with expected colours. itemsNamed searches the visual tree by objectName.
 * laidOut and toolTipShown let a test wait until the scene is settled before it clicks or grabs.
 */
#include "WindowGrab.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

#include <cstdlib>

namespace vela::test {

QImage grabToPng(QQuickWindow& window, const QString& name) {
    // grabWindow renders the scene. On a high-density screen the image carries a device pixel
    // ratio above 1, which probeFailures uses to scale probe positions.
    QImage image = window.grabWindow();
    const QString path = QDir(testOutputDir()).filePath(name + QStringLiteral(".png"));
    // The result of save is not checked, so the image is returned even when no file was written.
    image.save(path);
    return image;
}

QStringList probeFailures(const QImage& image, const std::vector<PixelProbe>& probes, int tolerance) {
    QStringList failures;
    // A grab at a device pixel ratio above 1 is larger than the window; probes are in window coordinates.
    const qreal ratio = image.devicePixelRatio();
    for (const auto& probe : probes) {
        // Window coordinates are scaled and rounded to the nearest device pixel. For example, at
        // ratio 2 the probe (10, 15) reads pixel (20, 30), and at ratio 1.5 the probe (3, 3) reads
        // pixel (5, 5).
        const QPoint pixel(qRound(probe.at.x() * ratio), qRound(probe.at.y() * ratio));
        // A probe outside the image is reported, not read, because pixelColor has no valid pixel
        // there. The message shows the probe in window coordinates and the size in image pixels.
        if (!image.rect().contains(pixel)) {
            failures << QStringLiteral("%1: (%2, %3) is outside the %4 x %5 image")
                            .arg(probe.what)
                            .arg(probe.at.x())
                            .arg(probe.at.y())
                            .arg(image.width())
                            .arg(image.height());
            continue;
        }
        const QColor actual = image.pixelColor(pixel);
        // Each colour channel is compared on its own and alpha is not compared. With the default
        // tolerance 6 and an expected #808080, the colour #868080 matches and #878080 does not.
        const bool near = std::abs(actual.red() - probe.expected.red()) <= tolerance &&
                          std::abs(actual.green() - probe.expected.green()) <= tolerance &&
                          std::abs(actual.blue() - probe.expected.blue()) <= tolerance;
        if (!near) {
            failures << QStringLiteral("%1: (%2, %3) is %4, expected %5")
                            .arg(probe.what)
                            .arg(probe.at.x())
                            .arg(probe.at.y())
                            .arg(actual.name(), probe.expected.name());
        }
    }
    return failures;
}

QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> found;
    // The search is depth first and each parent comes before its descendants. Root itself is never
    // matched, only the items below it.
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name) {
            found << child;
        }
        found << itemsNamed(child, name);
    }
    return found;
}

namespace {

// The walk is preorder and stops at the first item that still has a polish scheduled.
bool polishPendingBelow(const QQuickItem* item) {
    if (QQuickTest::qIsPolishScheduled(item)) {
        return true;
    }
    for (const QQuickItem* child : item->childItems()) {
        if (polishPendingBelow(child)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool laidOut(const QQuickItem* item) {
    // Up to the item just below the window's root or the overlay: a pop-up's own item, or the scene.
    const QQuickItem* top = item;
    // The walk climbs until the next parent is missing, is an overlay, or is the window's content
    // item. For a button in a dialog, top ends as the dialog's own item in the overlay, so only
    // that pop-up is checked, not the whole scene.
    while (top->parentItem() != nullptr && !top->parentItem()->inherits("QQuickOverlay") &&
           top->parentItem() != (item->window() ? item->window()->contentItem() : nullptr)) {
        top = top->parentItem();
    }
    return !polishPendingBelow(top);
}

bool toolTipShown(QQuickWindow& window) {
    // Overlay layers are looked for among the direct children of the content item.
    for (const QQuickItem* layer : window.contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay")) {
            continue;
        }
        // A pop-up's item in the overlay belongs to the pop-up object.
        for (const QQuickItem* popupItem : layer->childItems()) {
            // The tool tip is recognised by the QObject parent of its visual item, not by the
            // item's type.
            if (popupItem->isVisible() && popupItem->parent() != nullptr &&
                popupItem->parent()->inherits("QQuickToolTip")) {
                return true;
            }
        }
    }
    return false;
}

} // namespace vela::test

#include "WindowGrab.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdlib>

namespace vela::test {

QImage grabToPng(QQuickWindow& window, const QString& name) {
    QImage image = window.grabWindow();
    const QString path = QDir(testOutputDir()).filePath(name + QStringLiteral(".png"));
    image.save(path);
    return image;
}

QStringList probeFailures(const QImage& image, const std::vector<PixelProbe>& probes, int tolerance) {
    QStringList failures;
    // A grab at a device pixel ratio above 1 is larger than the window; probes are in window coordinates.
    const qreal ratio = image.devicePixelRatio();
    for (const auto& probe : probes) {
        const QPoint pixel(qRound(probe.at.x() * ratio), qRound(probe.at.y() * ratio));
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
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name) {
            found << child;
        }
        found << itemsNamed(child, name);
    }
    return found;
}

} // namespace vela::test

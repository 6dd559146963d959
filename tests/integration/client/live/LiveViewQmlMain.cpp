// Qt Quick tests of the live view against one real capture server with five simulated cameras streaming
// into the first display group. The views come from the client's resource bundle.

#include "cameras/CThumbnailPainter.h"
#include "devices/RegionOfInterest.h"

#include "LiveRig.h"
#include "QmlTestSetup.h"

#include <QQmlContext>
#include <QtQuickTest>

#include <memory>

// Tells the tests whether a painter of the views shows a received image, which QML does not see; the
// painters belong to the views. A painter counts itself real from its first take on, before any pixels
// have come; the mouse acts on the image's place, which only a polished image has.
class PainterProbe : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    Q_INVOKABLE bool showsImage(QObject* painter) const {
        const auto* thumbnail = qobject_cast<const vela::CThumbnailPainter*>(painter);
        return thumbnail != nullptr && thumbnail->isRealImage() && !thumbnail->frame().image.isNull() &&
               thumbnail->imageRect()->width() > 0 && thumbnail->imageRect()->height() > 0;
    }
};

class LiveViewSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        setup_.startBackEnd();
        rig_ = setup_.liveRig(vela::test::LiveRig::simulated(5));
        if (!rig_->ready()) {
            qFatal("live rig: %s", qPrintable(rig_->failure()));
        }
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        setup_.publish(engine)->setContextProperty(QStringLiteral("testPainters"), &painters_);
    }
    void cleanupTestCase() {
        // The rig's server goes before the back end whose list holds it.
        rig_.reset();
        setup_.endBackEnd();
    }

private:
    vela::test::QmlTestSetup setup_;
    std::unique_ptr<vela::test::LiveRig> rig_;
    PainterProbe painters_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(client_live_view, LiveViewSetup)

#include "LiveViewQmlMain.moc"

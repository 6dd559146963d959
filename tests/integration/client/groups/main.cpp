// Qt Quick tests of the display-group views against one real capture server with four simulated cameras,
// loaded from the client's resource bundle with the client's types registered.

#include "servers/ServerList.h"

#include "LiveRig.h"
#include "QmlTestSetup.h"

#include <QtQuickTest>

#include <memory>

class GroupViewsSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { setup_.startBackEnd(); }

    void qmlEngineAvailable(QQmlEngine* engine) {
        if (!rig_) {
            rig_ = setup_.liveRig(vela::test::LiveRig::Options{});
        }
        setup_.publish(engine, rig_->failure())
            ->setContextProperty(QStringLiteral("testCameras"), vela::test::cameraList(rig_->cameras()));
    }

    void cleanupTestCase() {
        // The server objects end their connections before the server process goes.
        setup_.endBackEnd();
        rig_.reset();
    }

private:
    vela::test::QmlTestSetup setup_;
    std::unique_ptr<vela::test::LiveRig> rig_; // the cameras belong to the back end's server list
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(group_views, GroupViewsSetup)

#include "main.moc"

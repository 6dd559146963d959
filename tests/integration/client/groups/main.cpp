// Qt Quick tests of the display-group views against one real capture server with four small simulated
// cameras, loaded from the client's resource bundle with the client's types registered. The editing program
// opens the cameras without streams: renaming, locking, dragging and editing need no pictures, and four
// streams would load the machine through every case. The server program streams them, as its cases open,
// close and stream the server's cameras.

#include "servers/ServerList.h"

#include "LiveRig.h"
#include "QmlTestSetup.h"

#include <QtQuickTest>

#include <memory>
#include <utility>

#ifndef LUMORA_GROUP_VIEWS_STREAMING
#error "LUMORA_GROUP_VIEWS_STREAMING must say whether the cameras stream"
#endif

class GroupViewsSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { setup_.startBackEnd(); }

    void qmlEngineAvailable(QQmlEngine* engine) {
        if (!rig_) {
            auto options = vela::test::LiveRig::simulated(4, 320, 240, 10);
            options.setting =
                LUMORA_GROUP_VIEWS_STREAMING ? vela::Camera::StreamWithThumbnail : vela::Camera::NoStream;
            rig_ = setup_.liveRig(std::move(options));
        }
        QQmlContext* context = setup_.publish(engine, rig_->failure());
        context->setContextProperty(QStringLiteral("testCameras"), vela::test::cameraList(rig_->cameras()));
        context->setContextProperty(QStringLiteral("testStreaming"), bool(LUMORA_GROUP_VIEWS_STREAMING));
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

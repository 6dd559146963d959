// Qt Quick tests of the display-group views against one real capture server with four simulated cameras,
// loaded from the client's resource bundle with the client's types registered.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "servers/ServerList.h"

#include "LiveRig.h"
#include "TestEnvironment.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantList>
#include <QtQuickTest>

#include <memory>

class GroupViewsSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        vela::registerQmlTypes();
        vela::registerMetaTypes();
        // The list must not start a local server of its own on the test server's port.
        qputenv("LUMORAPRO_MANUAL_START", "1");
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        if (!rig_) {
            rig_ =
                std::make_unique<vela::test::LiveRig>(backEnd_->serverlist(), vela::test::LiveRig::Options{});
        }
        QVariantList cameras;
        for (vela::Camera* camera : rig_->cameras()) {
            cameras << QVariant::fromValue(camera);
        }
        QQmlContext* context = engine->rootContext();
        context->setContextProperty(QStringLiteral("lumoraBackEnd"), backEnd_.get());
        context->setContextProperty(QStringLiteral("testRigFailure"), rig_->failure());
        context->setContextProperty(QStringLiteral("testCameras"), cameras);
        context->setContextProperty(QStringLiteral("testOutputDir"), vela::test::testOutputDir());
    }

    void cleanupTestCase() {
        // The server objects end their connections before the server process goes.
        backEnd_.reset();
        rig_.reset();
    }

private:
    vela::test::TemporaryEnvironment environment_; // before the application object reads the environment
    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
    std::unique_ptr<vela::test::LiveRig> rig_; // the cameras belong to the back end's server list
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(group_views, GroupViewsSetup)

#include "main.moc"

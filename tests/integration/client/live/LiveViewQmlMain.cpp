// Qt Quick tests of the live view against one real capture server with five simulated cameras streaming
// into the first display group. The views come from the client's resource bundle.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"

#include "LiveRig.h"
#include "TestEnvironment.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

class LiveViewSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        vela::registerQmlTypes();
        vela::registerMetaTypes();
        qputenv("LUMORAPRO_MANUAL_START", "1");
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        rig_ =
            std::make_unique<vela::test::LiveRig>(backEnd_->serverlist(), vela::test::LiveRig::simulated(5));
        if (!rig_->ready()) {
            qFatal("live rig: %s", qPrintable(rig_->failure()));
        }
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("lumoraBackEnd"), backEnd_.get());
        // Where the tests save what a person should look at.
        engine->rootContext()->setContextProperty(QStringLiteral("testOutputDir"),
                                                  vela::test::testOutputDir());
    }
    void cleanupTestCase() {
        // The rig's server goes before the back end whose list holds it.
        rig_.reset();
        backEnd_.reset();
    }

private:
    vela::test::TemporaryEnvironment environment_; // before the application object reads the environment
    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
    std::unique_ptr<vela::test::LiveRig> rig_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(client_live_view, LiveViewSetup)

#include "LiveViewQmlMain.moc"

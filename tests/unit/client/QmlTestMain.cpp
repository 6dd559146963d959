// Qt Quick tests of the shared script library, the building blocks and the shell's views, loaded from the
// client's resource bundle with the client's types registered.

#include "app/CLumoraBackEnd.h"
#include "app/CloseHandler.h"
#include "app/Registration.h"
#include "platform/graph/GraphModule.h"

#include "TestEnvironment.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class QmlTestSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        vela::registerQmlTypes();
        vela::registerMetaTypes();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty(QStringLiteral("lumoraBackEnd"), &backEnd_);
        engine->rootContext()->setContextProperty(QStringLiteral("closeHandler"), &closeHandler_);
        engine->rootContext()->setContextProperty(QStringLiteral("testOutputDir"),
                                                  vela::test::testOutputDir());
        // The main window's Graph tab needs the graph module.
        platform::graph::initialize(*engine);
    }

private:
    vela::test::TemporaryEnvironment environment_; // before the application object reads the environment
    vela::CLumoraBackEnd backEnd_;
    vela::CloseHandler closeHandler_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(shell_qml, QmlTestSetup)

#include "QmlTestMain.moc"

// Qt Quick tests of the firmware view in the system graph's side bar against one real capture server with
// two simulated cameras, live on their painters, and in the Graph page with its real graph.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "servers/Server.h"

#include "LiveRig.h"
#include "TestEnvironment.h"

#include "platform/graph/GraphModule.h"

#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>
#include <QtQuickTest>

#include <memory>

class FirmwareViewSetup : public QObject {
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
        platform::graph::initialize(*engine);
        if (!rig_) {
            rig_ = std::make_unique<vela::test::LiveRig>(backEnd_->serverlist(),
                                                         vela::test::LiveRig::simulated(2, 320, 240, 10));
            failure_ = rig_->failure();
            files_ = writeFiles();
        }
        QVariantList cameras;
        for (vela::Camera* camera : rig_->cameras()) {
            cameras << QVariant::fromValue(camera);
        }
        QQmlContext* context = engine->rootContext();
        context->setContextProperty(QStringLiteral("lumoraBackEnd"), backEnd_.get());
        context->setContextProperty(QStringLiteral("testRigFailure"), failure_);
        context->setContextProperty(QStringLiteral("testCameras"), cameras);
        context->setContextProperty(QStringLiteral("testServer"), rig_->server());
        context->setContextProperty(QStringLiteral("testFiles"), files_);
        context->setContextProperty(QStringLiteral("testOutputDir"), vela::test::testOutputDir());
    }

    void cleanupTestCase() {
        // The server objects end their connections before the server process goes.
        backEnd_.reset();
        rig_.reset();
    }

private:
    // A firmware image, a zipped and a plain XML description, as file URLs.
    QVariantMap writeFiles() {
        QVariantMap urls;
        const std::pair<const char*, const char*> files[] = {
            {"firmware", "camera.rbf"}, {"xmlProgram", "description.zip"}, {"xmlLoad", "description.xml"}};
        for (const auto& [key, name] : files) {
            const QString path = folder_.filePath(QString::fromLatin1(name));
            QFile out(path);
            if (out.open(QIODevice::WriteOnly)) {
                out.write(QByteArray(1024, '\x42'));
            }
            urls.insert(QString::fromLatin1(key), QUrl::fromLocalFile(path));
        }
        return urls;
    }

    vela::test::TemporaryEnvironment environment_; // before the application object reads the environment
    QTemporaryDir folder_;
    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
    std::unique_ptr<vela::test::LiveRig> rig_; // the cameras belong to the back end's server list
    QVariantMap files_;
    QString failure_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(firmware_view, FirmwareViewSetup)

#include "main.moc"

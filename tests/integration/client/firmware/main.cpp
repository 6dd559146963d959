// Qt Quick tests of the firmware view in the system graph's side bar against one real capture server with
// two simulated cameras, live on their painters, and in the Graph page with its real graph.

#include "servers/Server.h"

#include "LiveRig.h"
#include "QmlTestSetup.h"

#include "platform/graph/GraphModule.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtQuickTest>

#include <memory>

class FirmwareViewSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { setup_.startBackEnd(); }

    void qmlEngineAvailable(QQmlEngine* engine) {
        platform::graph::initialize(*engine);
        if (!rig_) {
            rig_ = setup_.liveRig(vela::test::LiveRig::simulated(2, 320, 240, 10));
            failure_ = rig_->failure();
            files_ = writeFiles();
        }
        QQmlContext* context = setup_.publish(engine, failure_);
        context->setContextProperty(QStringLiteral("testCameras"), vela::test::cameraList(rig_->cameras()));
        context->setContextProperty(QStringLiteral("testServer"), rig_->server());
        context->setContextProperty(QStringLiteral("testFiles"), files_);
    }

    void cleanupTestCase() {
        // The server objects end their connections before the server process goes.
        setup_.endBackEnd();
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

    vela::test::QmlTestSetup setup_;
    QTemporaryDir folder_;
    std::unique_ptr<vela::test::LiveRig> rig_; // the cameras belong to the back end's server list
    QVariantMap files_;
    QString failure_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(firmware_view, FirmwareViewSetup)

#include "main.moc"

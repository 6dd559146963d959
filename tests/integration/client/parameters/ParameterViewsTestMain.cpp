// Qt Quick tests of the camera-parameter views against one real capture server with two simulated colour
// cameras streaming. A small fixture lets the tests hold a set pending (by stopping the server process),
// see what a camera sends, and make parameter objects with properties no simulated camera has.

#include "app/CLumoraBackEnd.h"
#include "app/CloseHandler.h"
#include "app/MainWindowSetUp.h"
#include "app/Registration.h"
#include "cameras/CQmlCameraParameter.h"
#include "cameras/CameraParameterList.h"
#include "cameras/CameraParameters.h"

#include "LiveRig.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <csignal>
#include <cstring>
#include <memory>

namespace {

// Rows the tests find disabled: "Iris" always, "Focus" during a recording.
constexpr char kDisabledParameters[] = R"({
    "always": {"parameterList": ["Iris"]},
    "streaming": {"parameterList": []},
    "streamingPtp": {"parameterList": []},
    "recording": {"parameterList": ["Focus"]}
})";

vela::test::LiveRig::Options colourRig() {
    vela::test::LiveRig::Options options;
    std::vector<testing_support::SimCamera> cameras;
    for (int i = 0; i < 2; ++i) {
        const auto serial = static_cast<tessel::serial_id_t>(41000101 + i);
        cameras.push_back(
            {.serial = serial, .width = 320, .height = 240, .pixelFormat = "BayerRG8", .frameRate = 10});
        options.members.push_back({QStringLiteral("ZYT 1:0"), serial});
    }
    options.rigJson = testing_support::simRigJson(cameras, 41);
    return options;
}

} // namespace

// What the QML tests reach besides the back end.
class ParameterFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> cameras READ cameras CONSTANT)
    Q_PROPERTY(QStringList sent READ sent NOTIFY sentChanged)
    Q_PROPERTY(QString outputDir READ outputDir CONSTANT)

public:
    ParameterFixture(vela::test::LiveRig& rig) : rig_(rig) {
        for (vela::Camera* camera : rig.cameras()) {
            connect(camera, &vela::Camera::setParameterRequestSend, this,
                    [this](const tessel::CAMERA_PARAMETER& parameter) {
                        sent_ << QStringLiteral("%1=%2").arg(QString::fromLatin1(parameter.name),
                                                             vela::parameterValueToString(parameter));
                        emit sentChanged();
                    });
        }
    }

    QList<QObject*> cameras() const {
        QList<QObject*> list;
        for (vela::Camera* camera : rig_.cameras()) {
            list << camera;
        }
        return list;
    }
    // "name=value" of every single set the rig's cameras sent, oldest first.
    QStringList sent() const { return sent_; }
    QString outputDir() const { return vela::test::testOutputDir(); }

    Q_INVOKABLE void clearSent() {
        sent_.clear();
        emit sentChanged();
    }
    // The server process stops answering until resumed, so the sets sent meanwhile stay pending.
    Q_INVOKABLE void pauseServer() { ::kill(rig_.capture().process().pid(), SIGSTOP); }
    Q_INVOKABLE void resumeServer() { ::kill(rig_.capture().process().pid(), SIGCONT); }
    // A parameter object no simulated camera offers; the fixture owns it.
    Q_INVOKABLE QObject* makeParameter(const QString& name, int dataType, uint minimum, uint maximum,
                                       uint increment, uint value) {
        tessel::CAMERA_PARAMETER record{};
        const QByteArray latin = name.toLatin1();
        qstrncpy(record.name, latin.constData(), sizeof(record.name));
        qstrncpy(record.displayName, latin.constData(), sizeof(record.displayName));
        record.dataType = static_cast<PARAM_DATA_TYPE>(dataType);
        record.accessMode = tessel::ACCESS_READ_WRITE;
        record.min = minimum;
        record.max = maximum;
        record.inc = increment;
        std::memcpy(record.value, &value, sizeof(value));
        return new vela::CQmlCameraParameter(record, this);
    }

signals:
    void sentChanged();

private:
    vela::test::LiveRig& rig_;
    QStringList sent_;
};

class ParameterViewsSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        vela::registerQmlTypes();
        vela::registerMetaTypes();
        QDir().mkpath(environment_.lumoraProDir() + "/config");
        QFile file(environment_.lumoraProDir() + "/config/disabledParameters.json");
        if (file.open(QIODevice::WriteOnly)) {
            file.write(kDisabledParameters);
        }
        file.close();
        qputenv("LUMORAPRO_MANUAL_START", "1");
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
        rig_ = std::make_unique<vela::test::LiveRig>(backEnd_->serverlist(), colourRig());
        if (!rig_->ready()) {
            qFatal("%s", qPrintable(rig_->failure()));
        }
        fixture_ = std::make_unique<ParameterFixture>(*rig_);
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        QQmlContext& context = *engine->rootContext();
        context.setContextProperty(QStringLiteral("lumoraBackEnd"), backEnd_.get());
        context.setContextProperty(QStringLiteral("closeHandler"), &closeHandler_);
        context.setContextProperty(QStringLiteral("fixture"), fixture_.get());
        vela::publishParameterNames(context);
    }
    void cleanupTestCase() {
        // A test that failed while the server was stopped must not leave it stopped.
        fixture_->resumeServer();
    }

private:
    vela::test::TemporaryEnvironment environment_; // before the application object reads the environment
    vela::CloseHandler closeHandler_;
    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
    std::unique_ptr<vela::test::LiveRig> rig_;
    std::unique_ptr<ParameterFixture> fixture_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(parameter_views, ParameterViewsSetup)

#include "ParameterViewsTestMain.moc"

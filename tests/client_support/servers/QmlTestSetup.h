#pragma once
// What the setup objects of the Qt Quick test programs against real servers share: a temporary home, the
// client's types, a back end whose server list starts no local server of its own, and the context properties
// every such test reads. A setup object holds one as its first member, so the temporary home is in place
// before the application object reads the environment and goes last.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "cameras/Camera.h"

#include "LiveRig.h"
#include "TestEnvironment.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantList>

#include <memory>

namespace vela::test {

class QmlTestSetup {
public:
    enum class Gpu { None, Emulated };

    // From the setup's applicationAvailable. With Gpu::Emulated, the servers the test starts afterwards
    // report one emulated GPU each.
    void startBackEnd(Gpu gpu = Gpu::None) {
        registerQmlTypes();
        registerMetaTypes();
        // The list must not start a local server of its own on the test server's port.
        qputenv("LUMORAPRO_MANUAL_START", "1");
        if (gpu == Gpu::Emulated) {
            // Read by the server processes, which inherit the test's environment.
            qputenv("LUMORA_GPU_EMULATION", "1");
        }
        backEnd_ = std::make_unique<CLumoraBackEnd>();
    }

    // Null before startBackEnd and after endBackEnd; owned by this setup.
    CLumoraBackEnd* backEnd() const { return backEnd_.get(); }

    // From the setup's cleanupTestCase, in the order its rigs need with the servers the back end's list
    // holds.
    void endBackEnd() { backEnd_.reset(); }

    // A real server started with `options`, its cameras in the back end's server list; owned by the caller.
    std::unique_ptr<LiveRig> liveRig(LiveRig::Options options) const {
        return std::make_unique<LiveRig>(backEnd_->serverlist(), std::move(options));
    }

    const TemporaryEnvironment& environment() const { return environment_; }

    // "lumoraBackEnd", "testRigFailure" and "testOutputDir" on the engine's root context, which is returned
    // for the test's own properties.
    QQmlContext* publish(QQmlEngine* engine, const QString& rigFailure = {}) const {
        QQmlContext* context = engine->rootContext();
        context->setContextProperty(QStringLiteral("lumoraBackEnd"), backEnd_.get());
        context->setContextProperty(QStringLiteral("testRigFailure"), rigFailure);
        context->setContextProperty(QStringLiteral("testOutputDir"), testOutputDir());
        return context;
    }

private:
    TemporaryEnvironment environment_; // before the application object reads the environment
    std::unique_ptr<CLumoraBackEnd> backEnd_;
};

// Cameras as a list QML can index; the cameras stay with their server.
inline QVariantList cameraList(const QList<Camera*>& cameras) {
    QVariantList list;
    for (Camera* camera : cameras) {
        list << QVariant::fromValue(camera);
    }
    return list;
}

} // namespace vela::test

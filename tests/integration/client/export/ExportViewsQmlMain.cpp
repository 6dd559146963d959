// Qt Quick tests of the export queue view against one real capture server with two simulated cameras and
// three takes recorded on it through the back end's own recording manager, exported below a temporary
// export location. The views come from the client's resource bundle.

#include "settings/AppConfigManager.h"
#include "takes/RecordDatabase.h"
#include "takes/RecordProject.h"
#include "takes/RecordTake.h"
#include "takes/RecordingManager.h"

#include "QmlTestSetup.h"
#include "RecordingRig.h"

#include <QTemporaryDir>
#include <QtQuickTest>

#include <filesystem>
#include <memory>
#include <sched.h>
#include <string>

namespace {

// Pins every thread of a process to the first CPU this test may use; threads it starts later inherit that.
void pinToOneCpu(pid_t pid) {
    cpu_set_t own;
    CPU_ZERO(&own);
    if (sched_getaffinity(0, sizeof own, &own) != 0) {
        qFatal("cannot read the test's CPU affinity");
    }
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &own)) {
        ++cpu;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        const auto tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        if (sched_setaffinity(tid, sizeof one, &one) != 0) {
            qFatal("cannot pin thread %d of the capture server", tid);
        }
    }
}

} // namespace

class ExportViewsSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        setup_.startBackEnd();
        vela::CLumoraBackEnd* backEnd = setup_.backEnd();
        // The disk is shared with every other test on the machine; only a really full one stops the takes.
        backEnd->config()->setDiskUsageThreshold(0.98, 0.995);
        // Frames large and many enough that a TIFF export lasts a few progress polls.
        rig_ = std::make_unique<vela::test::RecordingRig>(
            backEnd->serverlist(),
            std::vector<testing_support::SimCamera>{
                {.serial = 62000101, .width = 1280, .height = 1024, .frameRate = 60},
                {.serial = 62000102, .width = 1280, .height = 1024, .frameRate = 60}},
            73);
        if (!rig_->ready()) {
            qFatal("recording rig: %s", qPrintable(rig_->failure()));
        }
        vela::RecordDatabase* records = backEnd->recordDatabase();
        records->setExportPath(exportRoot_.path());
        if (!records->userAddNewProject(QStringLiteral("studio"))) {
            qFatal("no project");
        }
        vela::RecordProject* project = records->userGetProjectLoadIfNeeded(QStringLiteral("studio"));
        vela::RecordingManager* recording = backEnd->recording();
        recording->setRecordingMode(vela::RecordingManager::MultiFrameRecording);
        recording->setMultiFrameCount(120);
        for (const QString& name :
             {QStringLiteral("warmup"), QStringLiteral("jump"), QStringLiteral("spin")}) {
            vela::RecordCapture* capture = project->userAddNewTake(name);
            if (capture == nullptr || !recording->startRecording(capture) ||
                !QTest::qWaitFor(
                    [&] { return recording->recordingState() == vela::RecordingManager::StoppedRecording; },
                    30000)) {
                qFatal("take %s was not recorded", qPrintable(name));
            }
        }
        for (vela::RecordTake* take : project->takes()) {
            takes_ << QVariant::fromValue(take);
        }
        // On one CPU a take's export lasts several progress polls however fast and idle the machine is, so
        // the views can be seen, and cancelled, while an export runs.
        pinToOneCpu(rig_->capture().process().pid());
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The recorded takes, in recording order.
        setup_.publish(engine)->setContextProperty(QStringLiteral("testTakes"), takes_);
    }
    void cleanupTestCase() {
        // The rig's server goes before the back end whose list holds it.
        rig_.reset();
        setup_.endBackEnd();
    }

private:
    vela::test::QmlTestSetup setup_;
    QTemporaryDir exportRoot_;
    std::unique_ptr<vela::test::RecordingRig> rig_;
    QVariantList takes_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(client_export_views, ExportViewsSetup)

#include "ExportViewsQmlMain.moc"

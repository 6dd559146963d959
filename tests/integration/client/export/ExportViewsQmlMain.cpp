// Qt Quick tests of the export queue view against one real capture server with two simulated cameras and
// three takes recorded on it through the back end's own recording manager, exported below a temporary
// export location. The views come from the client's resource bundle.

#include "settings/AppConfigManager.h"
#include "takes/RecordDatabase.h"
#include "takes/RecordProject.h"
#include "takes/RecordTake.h"
#include "takes/RecordingManager.h"

#include "OwnCpus.h"
#include "QmlTestSetup.h"
#include "RecordingRig.h"

#include <QTemporaryDir>
#include <QtQuickTest>

#include <atomic>
#include <filesystem>
#include <memory>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pins every thread of a process to one CPU; threads it starts later inherit that.
void pinProcess(pid_t pid, int cpu) {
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

// Busy threads on the one CPU the capture server runs on, while a test asks: the export's work then gets a
// small share of that CPU however fast the machine is, and lasts several progress polls, while the server's
// request thread, asleep between requests, is still woken at once when one comes. The views can be seen, and
// cancelled, while an export runs.
class CpuContention : public QObject {
    Q_OBJECT

public:
    explicit CpuContention(int cpu) : cpu_(cpu) {}
    ~CpuContention() override { stop(); }

    Q_INVOKABLE void start() {
        if (!spinners_.empty()) {
            return;
        }
        running_ = true;
        for (int i = 0; i < kSpinners; ++i) {
            spinners_.emplace_back([this] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu_, &one);
                sched_setaffinity(0, sizeof one, &one);
                while (running_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    Q_INVOKABLE void stop() {
        running_ = false;
        for (std::thread& spinner : spinners_) {
            spinner.join();
        }
        spinners_.clear();
    }

private:
    static constexpr int kSpinners = 6;
    const int cpu_;
    std::atomic<bool> running_{false};
    std::vector<std::thread> spinners_;
};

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
        // On one CPU, shared with busy threads while a test asks, a take's export lasts several progress
        // polls.
        const int cpu = testing_support::ownCpus().front();
        pinProcess(rig_->capture().process().pid(), cpu);
        contention_ = std::make_unique<CpuContention>(cpu);
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The recorded takes, in recording order, and the contention for the server's CPU.
        QQmlContext* context = setup_.publish(engine);
        context->setContextProperty(QStringLiteral("testTakes"), takes_);
        context->setContextProperty(QStringLiteral("serverCpuContention"), contention_.get());
    }
    void cleanupTestCase() {
        contention_.reset();
        // The rig's server goes before the back end whose list holds it.
        rig_.reset();
        setup_.endBackEnd();
    }

private:
    vela::test::QmlTestSetup setup_;
    QTemporaryDir exportRoot_;
    std::unique_ptr<vela::test::RecordingRig> rig_;
    std::unique_ptr<CpuContention> contention_;
    QVariantList takes_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(client_export_views, ExportViewsSetup)

#include "ExportViewsQmlMain.moc"

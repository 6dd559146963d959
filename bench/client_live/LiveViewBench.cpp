// The live view under load: one client process showing the live thumbnails of 64 simulated cameras (four
// real capture servers of 16 cameras on loopback ports) in the Recording tab of the real main window, at the
// live rate of 10 images a second. After a warm-up it measures for a minute and prints the client's CPU, its
// peak memory, the thumbnails sent, received and painted, and how long the GUI thread was held up, each
// beside its goal. Run it on an X server of its own (bench/client_live/run does, under xvfb-run).
//
// Run: bench/client_live/run [--seconds 60] [--warmup 15] [--servers 4] [--cameras 16] [--fps 10]
//          [--base-port 6765] [--cpu-offset -1] [--size 1920x1080] [--shots DIR]

#include "CaptureRig.h"
#include "FrameClock.h"
#include "LiveFigures.h"
#include "ProcFigures.h"

#include "app/CLumoraBackEnd.h"
#include "app/CloseHandler.h"
#include "app/LumoraProQuickView.h"
#include "app/MainWindowSetUp.h"
#include "app/Registration.h"
#include "settings/AppConfigManager.h"

#include "OwnCpus.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Options {
    livebench::RigShape shape;
    int seconds = 60;
    int warmupSeconds = 15;
    int fps = 10;
    int width = 1920;
    int height = 1080;
    QString shots; // empty: no screenshots
};

int usage(const char* program) {
    fmt::print(stderr,
               "usage: {} [--seconds N] [--warmup N] [--servers N] [--cameras N] [--fps N] [--base-port P]"
               " [--cpu-offset N] [--size WxH] [--shots DIR]\n",
               program);
    return 2;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const char* value = argv[++i];
        if (name == "--seconds") {
            options.seconds = std::atoi(value);
        } else if (name == "--warmup") {
            options.warmupSeconds = std::atoi(value);
        } else if (name == "--servers") {
            options.shape.servers = std::atoi(value);
        } else if (name == "--cameras") {
            options.shape.camerasPerServer = std::atoi(value);
        } else if (name == "--fps") {
            options.fps = std::atoi(value);
        } else if (name == "--base-port") {
            options.shape.basePort = static_cast<uint16_t>(std::atoi(value));
        } else if (name == "--cpu-offset") {
            options.shape.cpuOffset = std::atoi(value);
        } else if (name == "--size") {
            if (std::sscanf(value, "%dx%d", &options.width, &options.height) != 2) {
                return false;
            }
        } else if (name == "--shots") {
            options.shots = QString::fromLocal8Bit(value);
        } else {
            return false;
        }
    }
    return options.seconds > 0 && options.warmupSeconds >= 0 && options.fps > 0 &&
           options.shape.servers > 0 && options.shape.camerasPerServer > 0;
}

// Lets the event loop run for `ms` milliseconds.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The whole X screen, as a person sees it, after the measurement (a grab would disturb the figures).
void saveScreens(const QString& folder) {
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    for (int shot = 1; shot <= 2; ++shot) {
        const QString path = QDir(folder).filePath(QStringLiteral("live-view-%1.png").arg(shot));
        const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
        fmt::print("screenshot {}: {}\n", saved ? "saved" : "NOT saved", path.toStdString());
        if (shot == 1) {
            runFor(1000); // the second one a second later shows whether the thumbnails move
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Progress lines show at once also when the output goes to a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    if (!parse(argc, argv, options)) {
        return usage(argv[0]);
    }
    // Temporary HOME and application data, so the run never touches the operator's own settings; the
    // servers are started here, not by the client.
    vela::test::TemporaryEnvironment environment;
    environment.set("LUMORAPRO_MANUAL_START", "1");

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvaneVisionTechnologies"));
    vela::registerQmlTypes();
    vela::registerMetaTypes();

    // Destroyed last: the server processes, after the list's server objects have disconnected from them.
    std::unique_ptr<livebench::CaptureRig> rig;
    const int cameraCount = options.shape.servers * options.shape.camerasPerServer;
    const std::vector<int> cpus = testing_support::ownCpus();
    fmt::print("starting {} capture servers of {} simulated cameras on CPUs {}: {}\n", options.shape.servers,
               options.shape.camerasPerServer, fmt::join(cpus, ","),
               options.shape.cpuOffset == 0
                   ? std::string("the client's own rule, every server on the same CPUs")
                   : fmt::format("each server's cameras turned by {} CPUs",
                                 options.shape.cpuOffset < 0
                                     ? static_cast<int>(cpus.size()) / options.shape.servers
                                     : options.shape.cpuOffset));
    rig = std::make_unique<livebench::CaptureRig>(options.shape);
    livebench::SendClock sends;

    auto backEnd = std::make_unique<vela::CLumoraBackEnd>();
    auto closeHandler = std::make_unique<vela::CloseHandler>();
    // Before any thumbnail starts: the servers send at this rate and the live view refreshes at it.
    backEnd->config()->setThumbnailDisplayFrameRate(options.fps);

    int result = 0;
    {
        vela::LumoraProQuickView window(backEnd.get());
        vela::setUpMainWindow(window, *backEnd, *closeHandler);
        window.resize(options.width, options.height);
        window.show();

        if (!rig->connect(backEnd->serverlist(), 300000)) {
            fmt::print(stderr, "the rig did not come up: {}\n", rig->failure().toStdString());
            result = 1;
        } else {
            fmt::print("{} cameras stream with thumbnails; warm-up {} s\n", cameraCount,
                       options.warmupSeconds);
            runFor(options.warmupSeconds * 1000);

            livebench::FrameClock frames(&window);
            sends.start(rig->serverPids());
            const livebench::Snapshot start = livebench::Snapshot::take(window, rig->serverPids());
            runFor(options.seconds * 1000);
            const livebench::Snapshot end = livebench::Snapshot::take(window, rig->serverPids());
            const livebench::SendGaps gaps = sends.stop();
            livebench::printFigures(livebench::Goals{.cameras = cameraCount, .fps = options.fps}, start, end,
                                    frames, rig->cameras(), gaps, sends.failure());
            saveScreens(options.shots);
        }
    } // the window, with its engine and every view, goes before any model

    closeHandler.reset();
    backEnd.reset();
    rig.reset();
    return result;
}

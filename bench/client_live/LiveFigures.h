#pragma once
// What the live-view benchmark reads at the start and at the end of its measurement, and the table it prints
// from the two readings.

#include "ProcFigures.h"
#include "SendClock.h"

#include <QList>
#include <QString>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QQuickWindow;

namespace vela {
class Camera;
}

namespace livebench {

class FrameClock;

// One live painter of the window.
struct PainterReading {
    QString title;
    QString serial;
    bool visible = false;
    uint64_t paintedFrames = 0;
};

// One thread of the client, from /proc/self/task/<tid>: its name and its scheduler times.
struct ThreadReading {
    std::string name;
    uint64_t runNs = 0;  // on a CPU
    uint64_t waitNs = 0; // runnable, waiting for a CPU
};

struct Snapshot {
    std::chrono::steady_clock::time_point at;
    uint64_t sent = 0;
    uint64_t received = 0;
    uint64_t taken = 0;
    uint64_t painted = 0;
    double clientCpuSeconds = 0;
    double serversCpuSeconds = 0;
    uint64_t serversPreviewRunNs = 0; // on a CPU: the servers' live-preview threads alive now
    MachineCpu machine;
    UdpCounters udp;
    std::map<pid_t, ThreadReading> threads;         // by thread id
    std::map<const void*, PainterReading> painters; // by painter

    // Reads everything now; the painters are every thumbnail painter in the window's item tree.
    static Snapshot take(QQuickWindow& window, const std::vector<pid_t>& servers);
};

struct Goals {
    int cameras = 64;
    int fps = 10;
    double maxCores = 1.0;
    double maxOwnCores = 0.5; // without the software rasteriser's threads
    double maxRssMiB = 1024;
    double minPaintedShare = 0.99;
    double maxFrameMs = 100;
};

// Prints the figures of the measurement between `start` and `end` beside the goals. `cameras` are the rig's
// cameras (borrowed), matched to the painters by serial number or title.
// `sendGaps`: the servers' send regularity over the same time, or why it is unavailable (`sendFailure`).
void printFigures(const Goals& goals, const Snapshot& start, const Snapshot& end, const FrameClock& frames,
                  const QList<vela::Camera*>& cameras, const SendGaps& sendGaps,
                  const std::string& sendFailure);

} // namespace livebench

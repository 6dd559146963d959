/*
 * Works out the live-view benchmark's figures from two Snapshots taken around the measured time
 * and prints them beside their goals. Snapshot::take gathers the client's live-image counters, the
 * CPU seconds of the client and of each server, and the servers' preview-thread run time. It also
 * reads machine and UDP counters, every client thread's scheduling times, and each thumbnail
 * painter's frame count in the window. printFigures turns each difference into a rate over the
 * wall time between the snapshots and judges the figures that have a goal. It then prints
 * supporting figures, ending with the client's threads grouped by name.
 */
#include "LiveFigures.h"

#include "FrameClock.h"
#include "SendClock.h"

#include "record/ProcessProbe.h"

#include "LiveImageCounters.h"
#include "cameras/CThumbnailPainter.h"
#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace livebench {

namespace {

// Walks the whole item tree below the given item. Painters are keyed by address, so two painters
// with one title stay apart; a painter is visible only when shown with nonzero width and height.
void collectPainters(QQuickItem* item, std::map<const void*, PainterReading>& painters) {
    if (auto* painter = qobject_cast<vela::CThumbnailPainter*>(item)) {
        painters[painter] = {painter->title(), painter->cameraSerial(),
                             painter->isVisible() && painter->width() > 0 && painter->height() > 0,
                             painter->paintedFrames()};
    }
    for (QQuickItem* child : item->childItems()) {
        collectPainters(child, painters);
    }
}

std::string processName() {
    // Reads the kernel's short name of this process; getline drops the newline, so it compares
    // equal to the name of a thread that was never renamed.
    std::ifstream in("/proc/self/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

// The painters' new frames a second for each camera; 0 for a camera no painter shows.
std::vector<double> perCameraRates(const Snapshot& start, const Snapshot& end, double seconds,
                                   const QList<vela::Camera*>& cameras, int& shown) {
    std::vector<double> rates;
    shown = 0;
    for (vela::Camera* camera : cameras) {
        const QString serial = camera->info()->serialNumber();
        const QString name = camera->info()->screenName();
        double best = 0;
        bool found = false;
        // A painter matches a camera by serial or by screen name. The camera takes its fastest
        // matching visible painter, so two views of one camera do not add up.
        for (const auto& [key, reading] : end.painters) {
            if (!reading.visible || (reading.serial != serial && reading.title != name)) {
                continue;
            }
            const auto before = start.painters.find(key);
            // A painter created after the first snapshot counts from zero.
            const uint64_t first = before == start.painters.end() ? 0 : before->second.paintedFrames;
            best = std::max(best, static_cast<double>(reading.paintedFrames - first) / seconds);
            found = true;
        }
        // A camera counts as shown only when some painter of it drew at least one new frame.
        shown += found && best > 0 ? 1 : 0;
        rates.push_back(best);
    }
    // Sorted ascending, so printFigures takes the minimum from the front, the median at size / 2
    // and the maximum from the back.
    std::sort(rates.begin(), rates.end());
    return rates;
}

// Every thread of this process alive now.
std::map<pid_t, ThreadReading> readThreads() {
    std::map<pid_t, ThreadReading> threads;
    std::error_code error;
    // A listing error ends the walk quietly with what was read so far. A thread that ends between
    // listing and reading fails its reads and is left out.
    for (std::filesystem::directory_iterator it("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ThreadReading reading;
        std::ifstream comm(it->path() / "comm");
        std::ifstream schedstat(it->path() / "schedstat");
        // schedstat begins with nanoseconds run on a CPU, then nanoseconds spent waiting on a run
        // queue, read in that order.
        if (std::getline(comm, reading.name) && schedstat >> reading.runNs >> reading.waitNs) {
            threads[static_cast<pid_t>(std::stol(it->path().filename().string()))] = reading;
        }
    }
    return threads;
}

// Cores the threads whose name starts with `prefix` ran between the two readings.
double coresOfThreads(const Snapshot& start, const Snapshot& end, double seconds, const std::string& prefix) {
    double cores = 0;
    for (const auto& [tid, reading] : end.threads) {
        // rfind from position 0 matches only at the start, so this is a prefix test. Example: 0.6
        // s of new run time over 10 s adds 0.06 cores.
        if (reading.name.rfind(prefix, 0) != 0) {
            continue;
        }
        const auto before = start.threads.find(tid);
        const uint64_t first = before == start.threads.end() ? 0 : before->second.runNs;
        cores += static_cast<double>(reading.runNs - first) / 1e9 / seconds;
    }
    return cores;
}

// CPU time by group of threads, beside the time they were ready to run but found no free CPU: a thread that
// waits about as long as it runs is held back by the machine, not by its own work.
void printThreads(const Snapshot& start, const Snapshot& end, double seconds) {
    const std::string self = processName();
    std::map<std::string, std::pair<double, double>> groups; // cores running, cores waiting
    for (const auto& [tid, reading] : end.threads) {
        const auto before = start.threads.find(tid);
        const ThreadReading first = before == start.threads.end() ? ThreadReading{} : before->second;
        // Threads take their creator's name: the receive threads are started from the servers' request
        // threads, which Qt names after their class.
        std::string group = reading.name;
        // The main thread's id equals the process id.
        if (tid == getpid()) {
            group = "GUI thread";
        } else if (group == "QThread") {
            group = "QThread (request and thumbnail receive threads)";
        } else if (group.rfind("llvmpipe-", 0) == 0) {
            group = "llvmpipe-* (Mesa's software rasteriser)";
        } else if (group == self) {
            group = "other unnamed threads";
        }
        groups[group].first += static_cast<double>(reading.runNs - first.runNs) / 1e9 / seconds;
        groups[group].second += static_cast<double>(reading.waitNs - first.waitNs) / 1e9 / seconds;
    }
    std::vector<std::pair<std::pair<double, double>, std::string>> sorted;
    for (const auto& [name, cores] : groups) {
        sorted.emplace_back(cores, name);
    }
    // Reverse order sorts by cores running, then cores waiting, largest first; only the top eight
    // groups are printed.
    std::sort(sorted.rbegin(), sorted.rend());
    fmt::print("client threads (threads alive at the end): cores running, cores-worth waiting for a CPU\n");
    for (std::size_t i = 0; i < sorted.size() && i < 8; ++i) {
        fmt::print("  {:<48} {:6.3f} {:6.3f}\n", sorted[i].second, sorted[i].first.first,
                   sorted[i].first.second);
    }
}

// Nanoseconds on a CPU of the live-preview threads of `pid` (named "fh<camera>-ImagePreview", cut to the 15
// characters a thread name holds) alive now.
uint64_t previewRunNs(pid_t pid) {
    uint64_t total = 0;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (std::filesystem::directory_iterator it(tasks, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::ifstream comm(it->path() / "comm");
        std::ifstream schedstat(it->path() / "schedstat");
        std::string name;
        uint64_t runNs = 0;
        // Thread names hold 15 characters, so "fh<camera>-ImagePreview" is matched by its "fh"
        // start and the "-Imag" that survives the cut.
        if (std::getline(comm, name) && name.rfind("fh", 0) == 0 && name.find("-Imag") != std::string::npos &&
            schedstat >> runNs) {
            total += runNs;
        }
    }
    return total;
}

} // namespace

Snapshot Snapshot::take(QQuickWindow& window, const std::vector<pid_t>& servers) {
    Snapshot snapshot;
    // The counters are read one after another, so the snapshot is close to one instant, not
    // exactly one.
    snapshot.at = std::chrono::steady_clock::now();
    snapshot.sent = vela::LiveImageCounters::sent.load();
    snapshot.received = vela::LiveImageCounters::received.load();
    snapshot.taken = vela::LiveImageCounters::taken.load();
    snapshot.painted = vela::LiveImageCounters::painted.load();
    snapshot.clientCpuSeconds = processCpuSeconds(getpid());
    for (const pid_t server : servers) {
        // Only totals over all servers are kept.
        snapshot.serversCpuSeconds += processCpuSeconds(server);
        snapshot.serversPreviewRunNs += previewRunNs(server);
    }
    snapshot.machine = machineCpu();
    snapshot.udp = udpCounters();
    snapshot.threads = readThreads();
    // Only painters under this window's content item are read.
    collectPainters(window.contentItem(), snapshot.painters);
    return snapshot;
}

void printFigures(const Goals& goals, const Snapshot& start, const Snapshot& end, const FrameClock& frames,
                  const QList<vela::Camera*>& cameras, const SendGaps& sendGaps,
                  const std::string& sendFailure) {
    const double seconds = std::chrono::duration<double>(end.at - start.at).count();
    // Counters only grow, so differences are new counts; each rate is per second of wall time
    // between the snapshots.
    const auto rate = [seconds](uint64_t from, uint64_t to) {
        return static_cast<double>(to - from) / seconds;
    };
    const double sent = rate(start.sent, end.sent);
    const double received = rate(start.received, end.received);
    const double taken = rate(start.taken, end.taken);
    const double painted = rate(start.painted, end.painted);
    // Gives 0 when nothing was received, so the share never divides by zero.
    const double paintedShare = received > 0 ? painted / received : 0;
    // The bench's own send-time thread runs in the client's process but is no part of the client.
    const double benchCores = coresOfThreads(start, end, seconds, SendClock::kThreadName);
    // Example: 12 CPU seconds over 10 s is 1.2 cores; with 0.05 cores on the send-time thread, the
    // client gets 1.15.
    const double cores = (end.clientCpuSeconds - start.clientCpuSeconds) / seconds - benchCores;
    const auto memory = recbench::ProcessProbe(getpid()).memory();
    // A missing memory reading gives 0, which the RSS line reports as missed.
    const double peakMiB = memory ? static_cast<double>(memory->peakRssKiB) / 1024.0 : 0;
    int shown = 0;
    const std::vector<double> rates = perCameraRates(start, end, seconds, cameras, shown);
    const double minRate = rates.empty() ? 0 : rates.front();
    // An odd count gives the middle value; an even count gives the upper of the two middle ones.
    const double medianRate = rates.empty() ? 0 : rates[rates.size() / 2];
    const double maxRate = rates.empty() ? 0 : rates.back();
    // A camera counts as shown at the rate when it paints at least 95% of it (timer phase, start-up).
    const double minCameraRate = 0.95 * goals.fps;
    const std::size_t painterCount = std::count_if(end.painters.begin(), end.painters.end(),
                                                   [](const auto& entry) { return entry.second.visible; });

    fmt::print("\nLive view: {} cameras, thumbnails at {} fps, {:.1f} s measured\n", goals.cameras, goals.fps,
               seconds);
    fmt::print("{:<40} {:>22}   {:<26} {}\n", "figure", "value", "goal", "");
    fmt::print("{:<40} {:>22}   {:<26} {}\n", "cameras painting in the Recording tab",
               fmt::format("{} of {}", shown, cameras.size()), fmt::format("all {}", goals.cameras),
               verdict(shown == goals.cameras));
    fmt::print("{:<40} {:>22}   {:<26} {}\n", "painted/s per camera (min/median/max)",
               fmt::format("{:.2f}/{:.2f}/{:.2f}", minRate, medianRate, maxRate),
               fmt::format(">= {:.1f} each", minCameraRate),
               verdict(shown == goals.cameras && minRate >= minCameraRate));
    fmt::print("{:<40} {:>22}   {:<26}\n", "thumbnails sent/s by the servers", fmt::format("{:.1f}", sent),
               fmt::format("{} (by their sequence numbers)", goals.cameras * goals.fps));
    fmt::print("{:<40} {:>22}   {:<26}\n", "thumbnails received/s",
               fmt::format("{:.1f} ({:.2f}% of sent)", received, sent > 0 ? 100 * received / sent : 0), "");
    fmt::print("{:<40} {:>22}   {:<26}\n", "new thumbnails taken by painters/s",
               fmt::format("{:.1f} ({:.2f}% of rcvd)", taken, received > 0 ? 100 * taken / received : 0), "");
    fmt::print("{:<40} {:>22}   {:<26} {}\n", "new thumbnails painted/s",
               fmt::format("{:.1f} ({:.2f}% of rcvd)", painted, 100 * paintedShare),
               fmt::format(">= {:.0f}% of received", 100 * goals.minPaintedShare),
               verdict(paintedShare >= goals.minPaintedShare));
    fmt::print("{:<40} {:>22}   {:<26} {}\n", "client CPU (cores, utime+stime / wall)",
               fmt::format("{:.3f}", cores), fmt::format("<= {:.1f}", goals.maxCores),
               verdict(cores <= goals.maxCores));
    // The software rasteriser stands in for a GPU: the client's own work is the rest.
    const double ownCores = cores - coresOfThreads(start, end, seconds, "llvmpipe-");
    fmt::print("{:<40} {:>22}   {:<26} {}\n", "client CPU without llvmpipe-* threads",
               fmt::format("{:.3f}", ownCores), fmt::format("<= {:.1f}", goals.maxOwnCores),
               verdict(ownCores <= goals.maxOwnCores));
    fmt::print("{:<40} {:>22}   {:<26} {}\n", "client peak RSS (VmHWM)", fmt::format("{:.0f} MiB", peakMiB),
               fmt::format("<= {:.0f} MiB", goals.maxRssMiB),
               verdict(peakMiB > 0 && peakMiB <= goals.maxRssMiB));
    fmt::print("{:<40} {:>22}   {:<26} {}\n", "GUI thread: longest block (5 ms timer)",
               fmt::format("{:.1f} ms", frames.longestStallMs()),
               fmt::format("<= {:.0f} ms", goals.maxFrameMs),
               verdict(frames.longestStallMs() <= goals.maxFrameMs));
    fmt::print("{:<40} {:>22}   {:<26} {}\n", "longest frame (sync start to swap)",
               fmt::format("{:.1f} ms", frames.longestFrameMs()),
               fmt::format("<= {:.0f} ms", goals.maxFrameMs),
               verdict(frames.longestFrameMs() <= goals.maxFrameMs));

    fmt::print("\nmore figures:\n");
    fmt::print("  visible thumbnail painters: {}\n", painterCount);
    fmt::print("  the bench's send-time thread ({}), left out of the client's CPU: {:.3f} cores\n",
               SendClock::kThreadName, benchCores);
    fmt::print("  frames rendered: {:.1f}/s ({}); longest synchronisation (GUI thread waits): {:.1f} ms\n",
               static_cast<double>(frames.frames()) / seconds,
               frames.renderThreaded() ? "threaded render loop" : "rendered on the GUI thread",
               frames.longestSyncMs());
    fmt::print("  GUI thread blocks over 50 ms: {}, over 100 ms: {}\n", frames.stallsOver50ms(),
               frames.stallsOver100ms());
    fmt::print("  UDP datagrams received/s: {:.0f}; dropped for a full receive buffer: {}\n",
               rate(start.udp.inDatagrams, end.udp.inDatagrams),
               end.udp.receiveBufferErrors - start.udp.receiveBufferErrors);
    fmt::print("  capture servers' CPU: {:.2f} cores together\n",
               (end.serversCpuSeconds - start.serversCpuSeconds) / seconds);
    // The images the servers numbered (sent) over the same time: what one live image costs its server.
    const double previewSeconds =
        static_cast<double>(end.serversPreviewRunNs - start.serversPreviewRunNs) / 1e9;
    const uint64_t sentImages = end.sent - start.sent;
    fmt::print("  servers' live-preview threads: {:.2f} cores, {:.3f} ms CPU per image sent\n",
               previewSeconds / seconds,
               sentImages > 0 ? previewSeconds * 1e3 / static_cast<double>(sentImages) : 0);
    if (sendFailure.empty()) {
        fmt::print("  gaps between a camera's sends (p5/p50/p95 of {} gaps): {:.1f}/{:.1f}/{:.1f} ms (period "
                   "{:.0f} ms)\n",
                   sendGaps.gaps, sendGaps.p5Ms, sendGaps.p50Ms, sendGaps.p95Ms, 1000.0 / goals.fps);
    } else {
        fmt::print("  gaps between a camera's sends: unavailable ({})\n", sendFailure);
    }
    // The machine's busy share of all its time, times the online CPUs: 300 busy of 1000 ticks on 8
    // CPUs is 2.4 cores. Unchanged totals give 0.
    const double machineBusy = end.machine.total > start.machine.total
                                   ? static_cast<double>(end.machine.busy - start.machine.busy) /
                                         static_cast<double>(end.machine.total - start.machine.total) *
                                         sysconf(_SC_NPROCESSORS_ONLN)
                                   : 0;
    fmt::print("  whole machine busy: {:.2f} of {} cores (load average {})\n", machineBusy,
               sysconf(_SC_NPROCESSORS_ONLN), loadAverage());
    // Printed last, after every figure with a goal.
    printThreads(start, end, seconds);
}

} // namespace livebench

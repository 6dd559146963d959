#pragma once
// One named operating-system thread, optionally pinned to one CPU, whose body is a virtual operation.

#include "tessel/Protocol.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// Base of the recording, playback and export workers. The name identifies the machine in log lines and, cut
// to its first 15 characters, names the operating-system thread, so the frame savers can be told apart in
// top.
//
// Calling order: construct, setCpu, start, stop, destroy; all from one owner thread. A body returns when it
// sees isRunning() lowered; stop waits for it without a time limit.
class COffThreadMachine {
public:
    // name: at most 254 characters are kept; empty when absent.
    explicit COffThreadMachine(std::string_view name = {});
    // Owners stop the machine first. A thread still running here is stopped as a last resort, but only the
    // base is left by then, so a body touching its derived members would be unsafe.
    virtual ~COffThreadMachine();
    COffThreadMachine(const COffThreadMachine&) = delete;
    COffThreadMachine& operator=(const COffThreadMachine&) = delete;

    // ALREADY_EXISTS while a thread is held (nothing changes); CREATE when the system refuses a thread;
    // else SUCCESS. A given name replaces the stored one.
    tessel::Error start(std::optional<std::string_view> name = std::nullopt);
    // Asks the body to end, wakes it and waits for the thread; afterwards start may create a new one.
    void stop();

    const std::string& name() const { return name_; }
    bool isRunning() const { return running_.load(); }
    // True once a body ended by an exception (logged by the machine); cleared by the next start.
    bool failed() const { return failed_.load(); }

    // -1 (the default): no pinning; else the single CPU cpu mod 64. Set before start.
    void setCpu(int32_t cpu) { cpu_ = cpu; }
    int32_t cpu() const { return cpu_; }

protected:
    // The thread body; returns when isRunning() is lowered.
    virtual void run() = 0;
    // Called by stop before it waits, so a body blocked in a wait of its own notices the stop.
    virtual void wake() {}

private:
    void threadEntry();

    std::string name_;
    // Raised by start before the thread exists, so a stop that comes before the body ran still ends it.
    std::atomic<bool> running_{false};
    std::atomic<bool> failed_{false};
    std::thread thread_;
    int32_t cpu_ = -1;
};

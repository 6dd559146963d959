/*
 * Runs a derived class's run() on a thread of its own. start raises the running flag and creates
 * the thread; the entry function names and pins the thread and catches whatever the body throws.
 * stop lowers the flag, calls wake and joins.
 */
#include "frames/OffThreadMachine.h"

#include "host/HostInfo.h"

#include <pthread.h>
#include <spdlog/spdlog.h>
#include <system_error>

namespace {

constexpr std::size_t kMaxNameLength = 254;

// Names longer than 254 characters are cut, not refused.
std::string boundedName(std::string_view name) {
    return std::string(name.substr(0, kMaxNameLength));
}

} // namespace

COffThreadMachine::COffThreadMachine(std::string_view name) : name_(boundedName(name)) {}

// wake is not called here; by now a virtual call would reach only the base version.
COffThreadMachine::~COffThreadMachine() {
    if (thread_.joinable()) {
        spdlog::error("Thread '{}' destroyed while running; stopping it", name_);
        running_ = false;
        thread_.join();
    }
}

tessel::Error COffThreadMachine::start(std::optional<std::string_view> name) {
    // A thread whose body has already ended still counts as held until stop joins it.
    if (thread_.joinable()) {
        return tessel::ALREADY_EXISTS;
    }
    if (name) {
        name_ = boundedName(*name);
    }
    failed_ = false;
    running_ = true;
    try {
        thread_ = std::thread([this] { threadEntry(); });
    } catch (const std::system_error& e) {
        running_ = false;
        spdlog::error("Could not create thread '{}': {}", name_, e.what());
        return tessel::CREATE;
    }
    return tessel::SUCCESS;
}

void COffThreadMachine::stop() {
    running_ = false;
    if (!thread_.joinable()) {
        return;
    }
    wake();
    thread_.join();
    running_ = false;
}

void COffThreadMachine::threadEntry() {
    if (!name_.empty()) {
        // Shown by top, ps and /proc/<pid>/task/*/comm, where the system keeps at most 15 characters.
        pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    }
    try {
        if (cpu_ >= 0 &&
            GeneralUtility::SetThreadAffinity(GeneralUtility::CoreMask(static_cast<uint32_t>(cpu_))) == 0) {
            spdlog::warn("Thread '{}' could not be pinned to CPU {}", name_, cpu_ % 64);
        }
        run();
    } catch (const std::exception& e) {
        failed_ = true;
        spdlog::error("Thread '{}' ended by an error: {}", name_, e.what());
    } catch (...) {
        failed_ = true;
        spdlog::error("Thread '{}' ended by an unknown error", name_);
    }
    // Lowered here too, so isRunning reports false once a body returns or throws on its own.
    running_ = false;
}

#pragma once
// In-process cameras on the simulated rig for the camera tests: a thread-safe capture of the log, a frame
// handler that records what it is lent and hands it back after a while, and small waiting helpers.

#include "PollUntil.h"
#include "SanitizerBuild.h"
#include "SimTestSupport.h"
#include "camera/ZytCamera.h"
#include "frames/IFrameHandler.h"

#include <quorvane_sim/SimControl.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace camera_test {

using namespace std::chrono_literals;

// Keeps every line "[level] text" in memory; readable while other threads log.
class LineSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        lines_.push_back(fmt::format("[{}] {}", spdlog::level::to_string_view(msg.level),
                                     std::string_view(msg.payload.data(), msg.payload.size())));
    }
    void flush_() override {}

private:
    std::vector<std::string> lines_;
};

// Routes the default logger into a LineSink for the life of the object (every level).
class LogLines {
public:
    LogLines() : previous_(spdlog::default_logger()), sink_(std::make_shared<LineSink>()) {
        auto logger = std::make_shared<spdlog::logger>("camera-test", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogLines() { spdlog::set_default_logger(previous_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> lines() { return sink_->lines(); }
    bool has(const std::string& line) {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    // Lines that contain the text.
    std::size_t count(const std::string& text) {
        const auto all = lines();
        return static_cast<std::size_t>(std::count_if(
            all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    void clear() { sink_->clear(); }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<LineSink> sink_;
};

// One frame as a handler saw it.
struct SeenFrame {
    uint16_t frameId = 0;
    uint32_t lost = 0;
    uint64_t timestamp = 0;
    const uint8_t* image = nullptr;
    void* bufferHandle = nullptr;
    bool stampValid = false;
    quorvane_sim::FrameStamp stamp{};
};

// Records every frame it is lent and hands each back `holdFor` later (at the first takeFinishedFrames after
// that), as a real handler with a worker would. Always ready unless told otherwise.
class RecordingHandler : public IFrameHandler {
public:
    explicit RecordingHandler(int32_t cameraId, std::chrono::milliseconds holdFor = 0ms)
        : IFrameHandler(cameraId, nullptr), holdFor_(holdFor) {}

    void start() override {}
    void stop() override {
        std::lock_guard lock(mutex_);
        for (auto& held : held_) {
            finished_.push_back(held.frame);
        }
        held_.clear();
    }
    bool isReady() const override { return true; }
    bool handleFrame(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss) override {
        SeenFrame seen;
        seen.frameId = frame.GetFrameId();
        seen.lost = loss.lost();
        seen.timestamp = frame.GetTimestamp();
        seen.image = frame.GetImage();
        seen.bufferHandle = frame.GetBufferHandle();
        seen.stampValid = quorvane_sim::readStamp(frame.GetImage(), frame.GetImageSize(), seen.stamp);
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(seen);
            held_.push_back({frame, std::chrono::steady_clock::now() + holdFor_});
            maxHeld_ = std::max(maxHeld_, held_.size());
        }
        if (onFrame) {
            onFrame(seen.frameId);
        }
        return true;
    }
    FrameQueue takeFinishedFrames() override {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        while (!held_.empty() && held_.front().due <= now) {
            finished_.push_back(held_.front().frame);
            held_.pop_front();
        }
        FrameQueue out;
        out.swap(finished_);
        returned_ += out.size();
        return out;
    }
    bool isRecordingHandler() const override { return false; }
    RecordingProgress* getRecordingProgress() override { return nullptr; }
    std::string getName() const override { return "TestRecorder"; }

    // Called on the streaming thread after each frame is recorded (under the Dispatcher's lock); set it
    // before the handler is registered.
    std::function<void(uint16_t frameId)> onFrame;

    std::vector<SeenFrame> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t seenCount() {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }
    std::size_t heldCount() {
        std::lock_guard lock(mutex_);
        return held_.size() + finished_.size();
    }
    std::size_t maxHeld() {
        std::lock_guard lock(mutex_);
        return maxHeld_;
    }
    std::size_t returnedCount() {
        std::lock_guard lock(mutex_);
        return returned_;
    }

private:
    struct Held {
        Quorvane::CQuorvaneFrame frame;
        std::chrono::steady_clock::time_point due;
    };
    const std::chrono::milliseconds holdFor_;
    std::mutex mutex_;
    std::vector<SeenFrame> seen_;
    std::deque<Held> held_;
    FrameQueue finished_;
    std::size_t maxHeld_ = 0;
    std::size_t returned_ = 0;
};

// Polls until the condition holds or the time runs out; the condition's last answer. The default bound is
// for things that do happen, so it grows with a sanitizer's slowdown.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = 3000ms * testing_support::kSanitizerSlowdown) {
    return testing_support::pollUntil(condition, timeout, 2ms);
}

inline tessel::CAMERA_CONFIGURATION defaultSettings(int32_t streamCpu = 0) {
    tessel::CAMERA_CONFIGURATION settings;
    settings.streamCpu = streamCpu;
    return settings;
}

inline tessel::StreamingRequestInfo startRequest(uint32_t serial, uint16_t frameOffset = 0) {
    tessel::StreamingRequestInfo request;
    request.serial = serial;
    request.frameOffset = frameOffset;
    return request;
}

// Every SDK buffer of the open stream is waiting in the SDK (queued or filled), none lent out.
inline bool allBuffersInSdk(uint32_t serial, std::size_t bufferCount) {
    const auto stats = quorvane_sim::streamStats(serial);
    return stats.buffersQueued + stats.buffersFilled == bufferCount;
}

} // namespace camera_test

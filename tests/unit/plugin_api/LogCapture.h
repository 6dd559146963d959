#pragma once
// Replaces the process's default logger with one that records every line, and puts the old one back at the
// end. The library and plug-ins write to the default logger of the shared spdlog library, so lines they
// write land here exactly as they would in the server's console and log file.

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plugin_api_test {

struct LogLine {
    spdlog::level::level_enum level;
    std::string text;
};

class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<Sink>()), previous_(spdlog::default_logger()) {
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(std::move(logger));
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const { return sink_->lines(); }

    std::size_t count(spdlog::level::level_enum level, const std::string& text) const {
        const auto all = lines();
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const LogLine& line) {
            return line.level == level && line.text == text;
        }));
    }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::vector<LogLine> lines() {
            const std::lock_guard lock{mutex_};
            return lines_;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& message) override {
            lines_.push_back({message.level, std::string(message.payload.begin(), message.payload.end())});
        }
        void flush_() override {}

    private:
        std::vector<LogLine> lines_;
    };

    std::shared_ptr<Sink> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

} // namespace plugin_api_test

#include "media/AvHandles.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <array>
#include <cstdarg>
#include <fmt/format.h>
#include <mutex>
#include <spdlog/spdlog.h>
#include <string_view>

namespace {

spdlog::level::level_enum levelOf(int avLevel) {
    if (avLevel <= AV_LOG_ERROR) {
        return spdlog::level::err;
    }
    if (avLevel <= AV_LOG_WARNING) {
        return spdlog::level::warn;
    }
    if (avLevel <= AV_LOG_INFO) {
        return spdlog::level::debug;
    }
    return spdlog::level::trace;
}

void logToSpdlog(void* object, int avLevel, const char* format, va_list arguments) {
    const auto level = levelOf(avLevel);
    if (!spdlog::default_logger_raw()->should_log(level)) {
        return;
    }
    // FFmpeg may build one line over several calls; the prefix ("[libx264 @ 0x...]") only starts one.
    thread_local int printPrefix = 1;
    std::array<char, 1024> line{};
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line2(object, avLevel, format, copy, line.data(), static_cast<int>(line.size()),
                        &printPrefix);
    va_end(copy);
    std::string_view text(line.data());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    if (!text.empty()) {
        spdlog::log(level, "{}", text);
    }
}

} // namespace

std::string avErrorText(int code) {
    std::array<char, 256> text{};
    // For a code it does not know, av_strerror still writes a generic message, which is kept.
    av_strerror(code, text.data(), text.size());
    return fmt::format("{} : {}", text.data(), code);
}

void routeFfmpegLogToSpdlog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logToSpdlog); });
}

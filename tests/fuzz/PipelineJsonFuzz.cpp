// The pipeline description of START_PIPELINE as the client sends it: a size and up to 400000 bytes of JSON,
// checked by the capture controller. The first four input bytes are the size field as the record carries it,
// so sizes beyond the text and beyond the record are reached as well as the text itself.

#include "control/CaptureController.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

std::unique_ptr<CCaptureController> g_controller;

// Drops every line, and tells when the status thread has ended its first pass (it logs every pass's end).
class FirstPassSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::future<void> firstPass() { return passed_.get_future(); }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        const std::string_view text(message.payload.data(), message.payload.size());
        if (!told_ &&
            (text.starts_with("System status update") || text.starts_with("Slow system status update"))) {
            told_ = true;
            passed_.set_value();
        }
    }
    void flush_() override {}

private:
    std::promise<void> passed_;
    bool told_ = false; // under the sink's mutex
};

void stopController() {
    g_controller.reset();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    ::setenv("LUMORA_ADMIN_ADDRESS", "127.0.0.1:9", 1);
    auto sink = std::make_shared<FirstPassSink>();
    auto firstPass = sink->firstPass();
    auto logger = std::make_shared<spdlog::logger>("", sink);
    logger->set_level(spdlog::level::debug);
    spdlog::set_default_logger(logger);
    // One controller for the whole run, as one connection serves many requests. The run ends in exit(): the
    // controller must go before the statics its status thread builds on its first pass, so it is stopped by
    // an exit handler registered once that pass is over (handlers and statics end in reverse order).
    g_controller = std::make_unique<CCaptureController>();
    firstPass.wait();
    std::atexit(stopController);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < sizeof(uint32_t)) {
        return 0;
    }
    static auto request = std::make_unique<tessel::StartPipelineRequestInfo>();
    std::memcpy(&request->size, data, sizeof(request->size));
    const std::size_t textBytes = std::min(size - sizeof(uint32_t), sizeof(request->json));
    std::memcpy(request->json, data + sizeof(uint32_t), textBytes);
    // Bytes behind the text are zero, as the request buffer holds them behind a short body.
    std::memset(request->json + textBytes, 0, sizeof(request->json) - textBytes);
    const auto response = g_controller->startPipeline(*request);
    if (response.error == tessel::SUCCESS && request->size > sizeof(request->json)) {
        std::abort();
    }
    return 0;
}

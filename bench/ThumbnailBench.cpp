// What one live preview costs on the CPU: decimating a full camera frame into a thumbnail and filling its
// image packets. A preview sending at 30 fps from a 4096 x 3000 camera must leave room for the other
// handlers of the camera; the rate per format and exponent shows how much, and x_memcpy how that time
// compares with a plain memcpy of the same frame (measured beside it, best of several).
//
// Run: build/bin/bench_thumbnail

#include "media/ImagePacket.h"
#include "media/ThumbnailDecimator.h"

#include <Quorvane/ZytTypes.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kWidth = 4096;
constexpr uint32_t kHeight = 3000;

using Clock = std::chrono::steady_clock;

// Seconds of the fastest of several copies of the frame into a buffer of its size (both already touched).
double memcpySeconds(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> copy(frame.size(), 1);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void BM_Decimate(benchmark::State& state, uint32_t format) {
    const auto exponent = static_cast<int32_t>(state.range(0));
    const ThumbnailImageInfo info{kHeight, kWidth, format};
    std::vector<uint8_t> frame(info.byteSize(), 0x5A);
    ThumbnailDecimator decimator(kWidth, kHeight);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const ThumbnailImageInfo thumbnail = decimator.decimate(frame.data(), info, exponent);
        benchmark::DoNotOptimize(thumbnail);
        benchmark::DoNotOptimize(decimator.getBuffer()[0]);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    const double copy = memcpySeconds(frame);
    state.counters["memcpy_ms"] = copy * 1e3;
    state.counters["x_memcpy"] = seconds / static_cast<double>(state.iterations()) / copy;
}

BENCHMARK_CAPTURE(BM_Decimate, Mono8, GVSP_PIX_MONO8)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decimate, Mono12Packed, GVSP_PIX_MONO12_PACKED)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decimate, BayerRG8, GVSP_PIX_BAYRG8)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decimate, BayerRG12, GVSP_PIX_BAYRG12)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decimate, BayerRG12Packed, GVSP_PIX_BAYRG12_PACKED)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decimate, RGB8Packed, GVSP_PIX_RGB8_PACKED)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decimate, YUV422Packed, GVSP_PIX_YUV422_PACKED)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decimate, YUV411Packed, GVSP_PIX_YUV411_PACKED)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decimate, Mono12, GVSP_PIX_MONO12)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Filling the packets of a 2048 x 1500 RGB thumbnail (9.2 MB, 1152 packets).
void BM_FillPackets(benchmark::State& state) {
    const ThumbnailImageInfo info{1500, 2048, GVSP_PIX_RGB8_PACKED};
    std::vector<uint8_t> image(info.byteSize(), 0x33);
    ImagePacket packet;
    THUMBNAIL_HEADER::allocatePackets(packet, info.byteSize());
    int32_t frameId = 0;
    for (auto _ : state) {
        THUMBNAIL_HEADER::fill(packet, image.data(), info, 1, ++frameId, 0, 0, nullptr);
        benchmark::DoNotOptimize(packet.header().packetCount);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(info.byteSize()));
}
BENCHMARK(BM_FillPackets)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

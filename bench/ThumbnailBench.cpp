// What one live preview costs on the CPU: decimating a full camera frame into a thumbnail and filling its
// image packets.
//
// Two cases. Warm (BM_Decimate): a 4096 x 3000 frame decimated again and again, so whatever of it fits
// stays in the caches; the rate per format and exponent shows the arithmetic. Cold (BM_DecimateCold): a
// 1920 x 1200 frame of a ring larger than the last-level cache, each frame also flushed from the caches
// before it is decimated, as the server meets them: the camera's frames arrive in memory no core has read
// yet. x_memcpy is the time against a memcpy of the same frame measured the same way (warm: the fastest of
// several copies; cold: a flushed frame of the ring each time).
//
// Run: build/bin/bench_thumbnail [--benchmark_filter=Cold]

#include "media/ImagePacket.h"
#include "media/ThumbnailDecimator.h"

#include <Quorvane/ZytTypes.h>

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kWidth = 4096;
constexpr uint32_t kHeight = 3000;
constexpr uint32_t kColdWidth = 1920;
constexpr uint32_t kColdHeight = 1200;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds of the fastest of several copies of the frame into a buffer of its size (both already touched).
double memcpySeconds(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> copy(frame.size(), 1);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        best = std::min(best, secondsSince(start));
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
        seconds += secondsSince(start);
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    const double copy = memcpySeconds(frame);
    state.counters["memcpy_ms"] = copy * 1e3;
    state.counters["x_memcpy"] = seconds / static_cast<double>(state.iterations()) / copy;
}

// Frames of one format, back to back, more bytes together than the last-level cache holds (as the machine
// reports it, at most 1 GiB, at least 64 MiB), each with its own bytes so no page is shared.
class ColdRing {
public:
    explicit ColdRing(uint64_t frameBytes) : frameBytes_(frameBytes) {
        const long reported = sysconf(_SC_LEVEL3_CACHE_SIZE);
        const uint64_t cache = reported > 0 ? static_cast<uint64_t>(reported) : uint64_t{32} << 20;
        const uint64_t ringBytes = std::clamp(cache + cache / 4, uint64_t{64} << 20, uint64_t{1} << 30);
        count_ = std::max<uint64_t>(2, ringBytes / frameBytes_);
        size_ = count_ * frameBytes_;
        // Small pages, as a camera's frame buffers have: a walk that skips rows meets a new page (and a TLB
        // miss) at nearly every row it keeps.
        void* memory = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::runtime_error("no memory for the ring of frames");
        }
        madvise(memory, size_, MADV_NOHUGEPAGE);
        bytes_ = static_cast<uint8_t*>(memory);
        // Bytes that differ from frame to frame and row to row, written a word at a time (the ring is large).
        for (uint64_t at = 0; at + 8 <= size_; at += 8) {
            const uint64_t word = (at + 1) * 0x9E3779B97F4A7C15ull;
            std::memcpy(bytes_ + at, &word, sizeof word);
        }
    }
    ~ColdRing() { munmap(bytes_, size_); }
    ColdRing(const ColdRing&) = delete;
    ColdRing& operator=(const ColdRing&) = delete;

    // The next frame of the ring, written back and dropped from every cache first.
    const uint8_t* next() {
        const uint8_t* frame = bytes_ + (index_++ % count_) * frameBytes_;
        flush(frame, frameBytes_);
        return frame;
    }

    static void flush(const uint8_t* bytes, uint64_t size) {
#if defined(__x86_64__)
        for (uint64_t at = 0; at < size; at += 64) {
            _mm_clflush(bytes + at);
        }
        _mm_mfence();
#else
        (void)bytes;
        (void)size;
#endif
    }

private:
    uint64_t frameBytes_;
    uint64_t count_ = 0;
    uint64_t index_ = 0;
    uint64_t size_ = 0;
    uint8_t* bytes_ = nullptr; // owned: mapped here, unmapped by the destructor
};

// The ring for frames of `frameBytes`: made once for all exponents and runs of a format (google benchmark
// runs a case several times to settle its iteration count), and dropped when the next format needs another.
ColdRing& ringFor(uint64_t frameBytes) {
    static std::unique_ptr<ColdRing> ring;
    static uint64_t ringFrameBytes = 0;
    if (!ring || ringFrameBytes != frameBytes) {
        ring.reset();
        ring = std::make_unique<ColdRing>(frameBytes);
        ringFrameBytes = frameBytes;
    }
    return *ring;
}

void BM_DecimateCold(benchmark::State& state, uint32_t format) {
    const auto exponent = static_cast<int32_t>(state.range(0));
    const ThumbnailImageInfo info{kColdHeight, kColdWidth, format};
    ColdRing& ring = ringFor(info.byteSize());
    ThumbnailDecimator decimator(kColdWidth, kColdHeight);
    std::vector<uint8_t> copy(info.byteSize(), 1);
    double decimating = 0;
    double copying = 0;
    for (auto _ : state) {
        const uint8_t* frame = ring.next();
        const auto start = Clock::now();
        const ThumbnailImageInfo thumbnail = decimator.decimate(frame, info, exponent);
        benchmark::DoNotOptimize(thumbnail);
        benchmark::DoNotOptimize(decimator.getBuffer()[0]);
        const double seconds = secondsSince(start);
        decimating += seconds;
        state.SetIterationTime(seconds);

        // The same kind of frame copied as plainly as it can be: the floor for reading it from memory.
        const uint8_t* other = ring.next();
        const auto copyStart = Clock::now();
        std::memcpy(copy.data(), other, info.byteSize());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        copying += secondsSince(copyStart);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ms"] = decimating / n * 1e3;
    state.counters["memcpy_ms"] = copying / n * 1e3;
    state.counters["x_memcpy"] = decimating / copying;
}

struct NamedFormat {
    const char* name;
    uint32_t code;
};

// One format of every way a thumbnail is made: each storage of a sample (byte, 16-bit word, packed pair,
// YUV group) in each arrangement (single pixels, three channels, Bayer cells).
const std::vector<NamedFormat> kColdFormats = {
    {"Mono8", GVSP_PIX_MONO8},
    {"Mono10", GVSP_PIX_MONO10},
    {"Mono12", GVSP_PIX_MONO12},
    {"Mono12Packed", GVSP_PIX_MONO12_PACKED},
    {"SdkMono16", ZYT_PIX_MONO16},
    {"BayerRG8", GVSP_PIX_BAYRG8},
    {"BayerRG12", GVSP_PIX_BAYRG12},
    {"BayerRG12Packed", GVSP_PIX_BAYRG12_PACKED},
    {"SdkBayerRG16", ZYT_PIX_BAYRG16},
    {"RGB8Packed", GVSP_PIX_RGB8_PACKED},
    {"RGB12Packed", GVSP_PIX_RGB12_PACKED},
    {"YUV411Packed", GVSP_PIX_YUV411_PACKED},
    {"YUV422Packed", GVSP_PIX_YUV422_PACKED},
    {"YUV444Packed", GVSP_PIX_YUV444_PACKED},
};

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

int main(int argc, char** argv) {
    for (const NamedFormat& format : kColdFormats) {
        benchmark::RegisterBenchmark(
            (std::string("BM_DecimateCold/") + format.name).c_str(),
            [code = format.code](benchmark::State& state) { BM_DecimateCold(state, code); })
            ->DenseRange(0, 2)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

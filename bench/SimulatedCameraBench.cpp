// How fast the simulated camera hands 1 MiB frames to a consumer that returns each buffer at once, with the
// consumer and the camera's producer thread sharing one core.
//
// The recording benchmark drives a camera at up to 2,000 frames of 1 MiB a second (2 GiB/s, more than one
// disk writes). The simulated camera must sustain ten times that, 20,000 frames a second, so that it never
// limits a measurement: BM_DeliveryAtRate/20000 should show fps near 20000 and lost 0, and
// BM_DeliveryUnthrottled the headroom above it.
//
// Run: build/bin/bench_simulated_camera

#include <Quorvane/QuorvaneCamera.h>
#include <quorvane_sim/SimControl.h>

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <vector>

namespace {

constexpr uint32_t kSerial = 1;
constexpr uint32_t kMaxRate = 1000000;

class OneCoreCamera {
public:
    explicit OneCoreCamera(uint32_t frameRate) {
        quorvane_sim::loadRigJson(R"({ "ports": [{ "deviceId": 1, "address": "10.9.0.1" }],
            "cameras": [{ "serial": 1, "adapter": { "deviceId": 1 }, "ip": "10.9.0.2", "sensor": [1024, 1024],
                          "pixelFormats": ["Mono8"], "frameRate": 30, "maxFrameRate": 1000000 }] })");
        pinToOneCore();
        uint32_t count = 1;
        uint32_t found = 0;
        if (ZYT_ListDevices(&record_, &count, &found, nullptr) != ZYT_SUCCESS || count != 1 ||
            ZYT_CameraOpen(&camera_, &record_, nullptr) != ZYT_SUCCESS ||
            ZYT_CameraSetUInt32(&camera_, "FrameRate", frameRate) != ZYT_SUCCESS ||
            ZYT_CameraOpenStream(&camera_) != ZYT_SUCCESS) { // the producer starts on this thread's core
            ok_ = false;
            return;
        }
        buffers_.resize(64);
        for (auto& buffer : buffers_) {
            buffer.SetFrame(GVSP_PIX_MONO8, 1024, 1024);
            ok_ = ok_ && ZYT_AllocateFrameBuffer(&camera_, &buffer, ZYT_BUFFER_STREAM) == ZYT_SUCCESS &&
                  ZYT_CameraQueueFrame(&camera_, &buffer) == ZYT_SUCCESS;
        }
        // Warm up: every buffer once through the stream, so its pattern is in place.
        ok_ = ok_ && ZYT_CameraExecuteCommand(&camera_, "AcquisitionStart") == ZYT_SUCCESS;
        Quorvane::CQuorvaneFrame frame;
        for (size_t i = 0; ok_ && i < buffers_.size(); ++i) {
            ok_ = takeAndReturn(frame);
        }
    }

    ~OneCoreCamera() {
        ZYT_CameraExecuteCommand(&camera_, "AcquisitionStop");
        for (auto& buffer : buffers_) {
            ZYT_ReleaseFrameBuffer(&camera_, &buffer);
        }
        ZYT_CameraCloseStream(&camera_);
        ZYT_CameraClose(&camera_);
        sched_setaffinity(0, sizeof original_, &original_);
        quorvane_sim::resetRig();
    }

    bool ok() const { return ok_; }

    bool takeAndReturn(Quorvane::CQuorvaneFrame& frame) {
        return ZYT_CameraGetFrame(&camera_, &frame, 1000) == ZYT_SUCCESS &&
               ZYT_CameraQueueFrame(&camera_, &frame) == ZYT_SUCCESS;
    }

private:
    void pinToOneCore() {
        sched_getaffinity(0, sizeof original_, &original_);
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &original_)) {
            ++cpu;
        }
        cpu_set_t single;
        CPU_ZERO(&single);
        CPU_SET(cpu, &single);
        sched_setaffinity(0, sizeof single, &single);
    }

    cpu_set_t original_{};
    GigEVisionDeviceInfo record_{};
    Quorvane::CQuorvaneCamera camera_;
    std::vector<Quorvane::CQuorvaneFrame> buffers_;
    bool ok_ = true;
};

void deliver(benchmark::State& state, uint32_t frameRate) {
    OneCoreCamera camera(frameRate);
    if (!camera.ok()) {
        state.SkipWithError("the simulated camera did not start");
        return;
    }
    const uint64_t lostBefore = quorvane_sim::streamStats(kSerial).framesWithoutBuffer;
    Quorvane::CQuorvaneFrame frame;
    for (auto _ : state) {
        if (!camera.takeAndReturn(frame)) {
            state.SkipWithError("no frame");
            break;
        }
        benchmark::DoNotOptimize(frame.GetImage()[0]);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t{1024 * 1024});
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["lost"] =
        static_cast<double>(quorvane_sim::streamStats(kSerial).framesWithoutBuffer - lostBefore);
}

void BM_DeliveryAtRate(benchmark::State& state) {
    deliver(state, static_cast<uint32_t>(state.range(0)));
}
void BM_DeliveryUnthrottled(benchmark::State& state) {
    deliver(state, kMaxRate);
}

// Process CPU time includes the producer thread, so cpu/iteration is the whole cost of one frame.
BENCHMARK(BM_DeliveryAtRate)
    ->Arg(2000)
    ->Arg(20000)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeliveryUnthrottled)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

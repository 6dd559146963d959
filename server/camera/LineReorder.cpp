/*
 * Keeps a pool of frames that receive reordered images. reorder takes a free pool frame of the
 * source's buffer size, or allocates one up to poolMaximum_. It copies the source into that frame
 * with either the SDK's conversion on CPUs (device below 0) or a GPU kernel launcher chosen by
 * sensor model and binning. It then lends the frame out, keyed by its image address. releaseFrame
 * moves a lent frame to the free list for reuse. freeAll releases every frame, lent or free, on
 * destruction and before a move-assignment takes another object's frames.
 */
#include "camera/LineReorder.h"

#include "cuda/LineReorderLaunch.h"
#include "platform/gpu/DeviceServices.h"

#include <algorithm>
#include <array>
#include <spdlog/spdlog.h>
#include <string_view>
#include <thread>

namespace {

constexpr uint32_t kRgb12 = 0x0230001A;
// Models with the GSPINT4521 sensor; every other interleaved model reads out in the IMX661 order.
constexpr std::array<std::string_view, 3> kGspint4521Models = {"KV-7100", "KV-3300", "KV-0800"};

// Drops the SDK buffer handle copied from the source and marks the buffer as foreign, which is why
// lent frames are found by image address.
void detachFromSdk(Quorvane::CQuorvaneFrame& frame) {
    frame.SetBufferHandle(nullptr, ZYT_BUFFER_FOREIGN);
}

} // namespace

LineReorder::LineReorder(Quorvane::CQuorvaneCamera* camera, int32_t device, uint32_t cpuIndex,
                         int32_t poolMaximum)
    : camera_(camera), device_(device), poolMaximum_(static_cast<uint32_t>(std::max(poolMaximum, 0))) {
    if (camera_ == nullptr) {
        return;
    }
    if (!gpuPath()) {
        // hardware_concurrency may report 0; at least 1 keeps the modulo below from dividing by
        // zero.
        const uint32_t threads = std::max(1u, std::thread::hardware_concurrency());
        camera_->ConversionCpuMask = 0;
        for (uint32_t k = 1; k <= 4; ++k) {
            // Example: cpuIndex 6 on 8 threads sets bits 7, 0, 1 and 2, the four CPUs after the
            // stream CPU with wrap-around; the % 64 keeps the shift inside the 64-bit mask.
            camera_->ConversionCpuMask |= uint64_t{1} << (((cpuIndex + k) % threads) % 64);
        }
        return;
    }
    // Without the camera's reorder description no launcher is chosen, and isActive stays false on
    // the GPU path.
    if (camera_->LineReorder == nullptr) {
        return;
    }
    const std::string_view model = camera_->ConnectedDeviceInfo().ModelName;
    // A model matches when its name starts with one of the listed prefixes.
    const bool gspint = std::any_of(kGspint4521Models.begin(), kGspint4521Models.end(),
                                    [&](std::string_view prefix) { return model.rfind(prefix, 0) == 0; });
    if (gspint) {
        int64_t bin = 0;
        // A nonzero Bin value selects the binned GSPINT4521 kernel, zero the plain one.
        camera_->GetEnumValue("Bin", bin);
        launcher_ =
            bin != 0 ? Launcher(&launchLineReorderGSPINT4521Bin) : Launcher(&launchLineReorderGSPINT4521);
    } else {
        launcher_ = &launchLineReorderIMX661;
    }
}

LineReorder::~LineReorder() {
    freeAll();
}

// Delegates to move assignment; the members still hold their defaults there, so the freeAll inside
// it does nothing.
LineReorder::LineReorder(LineReorder&& other) noexcept {
    *this = std::move(other);
}

// Frees this object's own frames first, since they belong to its camera and device; the moved-from
// object is left with no camera, so its destructor frees nothing.
LineReorder& LineReorder::operator=(LineReorder&& other) noexcept {
    if (this != &other) {
        freeAll();
        camera_ = std::exchange(other.camera_, nullptr);
        device_ = other.device_;
        poolMaximum_ = other.poolMaximum_;
        inUse_ = std::move(other.inUse_);
        free_ = std::move(other.free_);
        outputPixelFormat_ = other.outputPixelFormat_;
        launcher_ = std::move(other.launcher_);
        other.inUse_.clear();
        other.free_.clear();
    }
    return *this;
}

bool LineReorder::isActive() const {
    if (camera_ == nullptr) {
        return false;
    }
    // CPU path: active when the camera has a reorder description; GPU path: active when a kernel
    // was chosen.
    return gpuPath() ? static_cast<bool>(launcher_) : camera_->LineReorder != nullptr;
}

LineReorder::PoolFrame LineReorder::acquireFrame(const Quorvane::CQuorvaneFrame& source) {
    while (!free_.empty()) {
        PoolFrame frame = std::move(free_.front());
        free_.pop_front();
        // Reuse needs an equal buffer size; the pool frame's own image pointer and size are put
        // back after UpdateFrame takes on the source's description.
        if (frame->GetBufferSize() == source.GetBufferSize()) {
            uint8_t* image = frame->GetImage();
            const uint64_t size = frame->GetBufferSize();
            frame->UpdateFrame(source);
            frame->SetImage(image, size);
            detachFromSdk(*frame);
            return frame;
        }
        // This loop ends either with a reused frame or with the free list empty.
        freeFrame(*frame); // sized for an earlier geometry or pixel format
    }
    // The free list is empty here, so the lent frames are every frame the pool holds, and the
    // bound counts all of them.
    if (inUse_.size() >= poolMaximum_) {
        spdlog::error("Cannot allocated frame for line reorder. Max of {} frames reached", poolMaximum_);
        return nullptr;
    }
    spdlog::trace("Allocating new line reorder frame {}/{}", inUse_.size() + 1, poolMaximum_);
    auto frame = std::make_unique<Quorvane::CQuorvaneFrame>(source);
    detachFromSdk(*frame);
    if (!gpuPath()) {
        // RGB12 is the largest format of the camera's geometry, so the buffer fits any format it switches to.
        frame->SetPixelType(kRgb12);
        // Clears the image copied from the source, so the frame holds only the buffer allocated
        // next.
        frame->SetImage(nullptr, 0);
        if (ZYT_AllocateFrameBuffer(camera_, frame.get(), ZYT_BUFFER_STREAM) != ZYT_SUCCESS) {
            spdlog::error("Failed to allocate line reorder buffer");
            return nullptr;
        }
        return frame;
    }
    auto& gpu = platform::gpu::deviceServices();
    void* image = nullptr;
    // The device allocation is exactly the source's size, so a later source of another size makes
    // acquireFrame free this frame and allocate anew.
    if (gpu.setDevice(device_) != platform::gpu::GpuError::Success ||
        gpu.allocateDevice(image, source.GetBufferSize()) != platform::gpu::GpuError::Success) {
        gpu.getLastError();
        return nullptr;
    }
    frame->SetImage(image, source.GetBufferSize());
    return frame;
}

void LineReorder::freeFrame(Quorvane::CQuorvaneFrame& frame) {
    spdlog::trace("Freeing line reorder frame");
    if (!gpuPath()) {
        ZYT_ReleaseFrameBuffer(camera_, &frame);
        return;
    }
    auto& gpu = platform::gpu::deviceServices();
    gpu.setDevice(device_);
    // Only the device memory is freed here; the frame object itself goes with the unique_ptr that
    // owns it.
    gpu.freeDevice(frame.GetImage());
    frame.SetImage(nullptr, 0);
}

bool LineReorder::reorder(const Quorvane::CQuorvaneFrame& source, Quorvane::CQuorvaneFrame& out) {
    if (camera_ == nullptr) {
        return false;
    }
    PoolFrame frame = acquireFrame(source);
    if (!frame) {
        spdlog::error("Failed to get line reorder buffer");
        return false;
    }
    // The GPU path also fails when no launcher was chosen.
    const bool converted =
        gpuPath() ? (launcher_ && launcher_(source, *frame))
                  : ZYT_FrameConvert(&source, frame.get(), 0, 0, camera_->LineReorder) == ZYT_SUCCESS;
    if (!converted) {
        // A failed frame's buffer is freed, and the frame object ends with this scope, so it never
        // returns to the free list.
        freeFrame(*frame);
        return false;
    }
    // Records the format the conversion produced, read through outputPixelFormat.
    outputPixelFormat_ = static_cast<int32_t>(frame->GetPixelType());
    out.UpdateFrame(*frame);
    // The key is the pool frame's image address, which out now also carries, so releaseFrame can
    // find the frame from any descriptor of it.
    const void* key = frame->GetImage();
    inUse_[key] = std::move(frame);
    return true;
}

bool LineReorder::releaseFrame(const Quorvane::CQuorvaneFrame& frame) {
    if (camera_ == nullptr) {
        return false;
    }
    // A descriptor whose image was not lent from this pool is refused and logged.
    const auto found = inUse_.find(frame.GetImage());
    if (found == inUse_.end()) {
        spdlog::error("Failed to release line reorder frame");
        return false;
    }
    // The frame keeps its buffer on the free list; only a size mismatch in acquireFrame, or
    // freeAll, frees it.
    free_.push_back(std::move(found->second));
    inUse_.erase(found);
    return true;
}

void LineReorder::freeAll() {
    if (camera_ == nullptr) {
        return;
    }
    for (auto& frame : free_) {
        freeFrame(*frame);
    }
    free_.clear();
    // Frames still lent are freed as well, after a warning with their count.
    if (!inUse_.empty()) {
        spdlog::warn(
            "Destroying LineReorder despite {} frames still used. Freeing line reorder buffers that may "
            "still be in use!",
            inUse_.size());
        for (auto& [key, frame] : inUse_) {
            freeFrame(*frame);
        }
        inUse_.clear();
    }
}

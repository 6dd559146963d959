#pragma once
// Puts the rows of frames from sensors that read their lines out of order back into image order. Each frame
// is copied into a frame of this object's pool; the pool frame, not the SDK buffer, is what the camera lends
// to its frame handlers, so the SDK buffer goes back to the SDK at once. Used by the camera's streaming
// thread only; built and destroyed on the request thread while no frames flow.

#include <Quorvane/QuorvaneCamera.h>
#include <Quorvane/QuorvaneFrame.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>

class LineReorder {
public:
    using Launcher = std::function<bool(const Quorvane::CQuorvaneFrame&, const Quorvane::CQuorvaneFrame&)>;

    // Empty: reorders nothing.
    LineReorder() = default;
    // camera is borrowed and must outlive this object. device < 0 chooses the CPU path, where the SDK's
    // conversion runs on the four CPUs after cpuIndex; poolMaximum bounds the pool frames lent at once.
    LineReorder(Quorvane::CQuorvaneCamera* camera, int32_t device, uint32_t cpuIndex, int32_t poolMaximum);
    ~LineReorder();
    LineReorder(LineReorder&& other) noexcept;
    LineReorder& operator=(LineReorder&& other) noexcept;
    LineReorder(const LineReorder&) = delete;
    LineReorder& operator=(const LineReorder&) = delete;

    bool isActive() const;
    // Reorders source into a pool frame and makes out describe it. The pool frame stays lent until
    // releaseFrame is called with a descriptor of it. False (logged) when no frame could be had or the copy
    // failed; the source is never kept.
    bool reorder(const Quorvane::CQuorvaneFrame& source, Quorvane::CQuorvaneFrame& out);
    // Gives a lent pool frame back for reuse.
    bool releaseFrame(const Quorvane::CQuorvaneFrame& frame);
    int32_t outputPixelFormat() const { return outputPixelFormat_; }

    uint32_t framesInUse() const { return static_cast<uint32_t>(inUse_.size()); }

private:
    using PoolFrame = std::unique_ptr<Quorvane::CQuorvaneFrame>;

    PoolFrame acquireFrame(const Quorvane::CQuorvaneFrame& source);
    void freeFrame(Quorvane::CQuorvaneFrame& frame);
    void freeAll();
    bool gpuPath() const { return device_ >= 0; }

    Quorvane::CQuorvaneCamera* camera_ = nullptr;
    int32_t device_ = -1;
    uint32_t poolMaximum_ = 0;
    // Lent pool frames by their image address (pool frames carry no SDK buffer handle).
    std::unordered_map<const void*, PoolFrame> inUse_;
    std::deque<PoolFrame> free_;
    int32_t outputPixelFormat_ = 0;
    Launcher launcher_;
};

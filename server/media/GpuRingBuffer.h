#pragma once
// Stages frames in GPU memory when a camera is given a GPU but its SDK buffers are host memory:
// each frame is copied into one large device buffer used as a ring, and the frame's image address is then
// replaced by its address in the ring, so every GPU frame handler reads the frame from device memory.
//
// Lives in server/media (not server/frames) because it allocates through media's CUDA buffers, and media
// already depends on frames; so the dependency stays one way.

#include <cstdint>
#include <memory>

// One per camera that uses a GPU without GPUDirect, from a successful open to its close. Used by the camera's
// streaming thread only (construction and release on the request thread while the streaming thread does not
// run); no lock. The ring does not track which of its bytes frame handlers still read: the Dispatcher's
// frames-in-flight limit (computeFramesInFlightLimit) keeps the lent frames plus the one being staged within
// the ring.
class GpuRingBuffer {
public:
    // Selects `device` on the calling thread and allocates 8000 << factor bytes there.
    // Throws TarnException: GENERAL "Failed setting GPU device to {}. {}"; INVALID for a factor outside
    // 0 .. kMaxRingBufferFactor (the capacity is computed in 64 bits, like the frames-in-flight rule);
    // GENERAL "Failed to allocate cuda buffer of size {}. {}".
    GpuRingBuffer(int32_t device, int32_t factor);

    GpuRingBuffer(const GpuRingBuffer&) = delete;
    GpuRingBuffer& operator=(const GpuRingBuffer&) = delete;

    // Copies lengthBytes from host memory (borrowed for the call; synchronous copy) to the push cursor, which
    // wraps to 0 first when the rest of the ring is too short. Throws TarnException (GENERAL) when the device
    // cannot be selected, when lengthBytes exceeds the capacity ("The GPU ring buffer size of {} bytes does
    // not have enough memory ..."), when the copy fails ("Failed to copy CPU to GPU memory. (error code:
    // '{}')"; the cursor stays, though a wrap already made leaves it at 0), or after release.
    void push(const void* host, uint64_t lengthBytes);
    // The device address for data of lengthBytes, by the same rule as push; called after push with the same
    // length, it is where push has just put the data. The address stays valid until release; the ring keeps
    // ownership. Throws the same size error.
    uint8_t* reserve(uint64_t lengthBytes);
    // Drops the ring's reference to the device buffer (freed when no other reference remains); the cursors
    // stay as they are.
    void release();

    int32_t device() const { return device_; }
    int64_t capacity() const { return capacity_; }
    uint64_t pushCursor() const { return pushCursor_; }
    uint64_t reserveCursor() const { return reserveCursor_; }
    // Start of the device buffer; null after release.
    uint8_t* data() const { return buffer_.get(); }

    // Throws TarnException (INVALID) when a ring of `factor` cannot hold two frames of frameBytes: while one
    // frame is lent out the next is staged behind it, so a ring of one frame would overwrite the lent one.
    // Checked before the ring is allocated for a camera.
    static void checkHoldsTwoFrames(int32_t factor, uint64_t frameBytes);

private:
    void checkLength(uint64_t lengthBytes) const;
    uint64_t offsetFor(uint64_t cursor, uint64_t lengthBytes) const;

    int32_t device_;
    std::shared_ptr<uint8_t> buffer_;
    uint64_t reserveCursor_ = 0;
    uint64_t pushCursor_ = 0;
    int64_t capacity_ = 0;
};

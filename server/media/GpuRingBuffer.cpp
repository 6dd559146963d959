/*
 * Sets up a ring of device memory and places each frame in it. The constructor selects the device
 * and allocates the capacity derived from the factor. push copies host bytes to a cursor that
 * wraps to the start when the tail is too short. reserve places data by the same rule on its own
 * cursor, so after a push of the same length it returns the address push just wrote. The two
 * cursors only agree while the calls alternate with equal lengths.
 */
#include "media/GpuRingBuffer.h"

#include "frames/FramesInFlight.h"
#include "frames/TarnException.h"
#include "media/CudaBuffer.h"
#include "platform/gpu/DeviceServices.h"
#include "tessel/Protocol.h"

#include <fmt/format.h>

namespace {

using platform::gpu::GpuError;

void selectDevice(int32_t device) {
    if (const auto error = platform::gpu::deviceServices().setDevice(device); error != GpuError::Success) {
        throw TarnException(
            fmt::format("Failed setting GPU device to {}. {}", device, takeGpuErrorText(error)),
            tessel::GENERAL);
    }
}

} // namespace

GpuRingBuffer::GpuRingBuffer(int32_t device, int32_t factor) : device_(device) {
    selectDevice(device);
    const uint64_t capacity = ringBufferCapacityBytes(factor);
    capacity_ = static_cast<int64_t>(capacity);
    buffer_ = allocateCudaBuffer(capacity);
}

void GpuRingBuffer::checkHoldsTwoFrames(int32_t factor, uint64_t frameBytes) {
    const uint64_t capacity = ringBufferCapacityBytes(factor);
    // Integer halving: a factor-0 ring of 8000 bytes gives 4000, so a 5000-byte frame is rejected
    // here before anything is allocated.
    if (capacity / 2 < frameBytes) {
        throw TarnException(
            fmt::format(
                "The GPU ring buffer of {} bytes (ring buffer factor {}) cannot hold two frames of {} "
                "bytes. Please, make sure to increase the ring buffer factor!",
                capacity, factor, frameBytes),
            tessel::INVALID);
    }
}

void GpuRingBuffer::checkLength(uint64_t lengthBytes) const {
    if (static_cast<uint64_t>(capacity_) < lengthBytes) {
        throw TarnException(
            fmt::format(
                "The GPU ring buffer size of {} bytes does not have enough memory to store the requested "
                "data of size {} bytes. Please, make sure to increase the ring buffer factor for "
                "allocating more memory!",
                capacity_, lengthBytes),
            tessel::GENERAL);
    }
}

uint64_t GpuRingBuffer::offsetFor(uint64_t cursor, uint64_t lengthBytes) const {
    // Wraps to 0 when the bytes left after the cursor are fewer than needed, e.g. capacity 64000
    // (factor 3), cursor 60000, length 8000 gives 0. checkLength has already bounded lengthBytes
    // by the capacity, so a cursor never passes the capacity and the subtraction cannot go below
    // zero.
    return static_cast<uint64_t>(capacity_) - cursor < lengthBytes ? 0 : cursor;
}

void GpuRingBuffer::push(const void* host, uint64_t lengthBytes) {
    // The device is selected on every push because the copy targets the current device of the
    // calling thread.
    selectDevice(device_);
    checkLength(lengthBytes);
    if (!buffer_) {
        throw TarnException("The GPU ring buffer has been released.", tessel::GENERAL);
    }
    pushCursor_ = offsetFor(pushCursor_, lengthBytes);
    uint8_t* destination = buffer_.get() + pushCursor_;
    if (const auto error = platform::gpu::deviceServices().copy(destination, host, lengthBytes,
                                                                platform::gpu::CopyKind::HostToDevice);
        error != GpuError::Success) {
        throw TarnException(
            fmt::format("Failed to copy CPU to GPU memory. (error code: '{}')", takeGpuErrorText(error)),
            tessel::GENERAL);
    }
    // Advanced only after a successful copy; the wrap above has already been stored.
    pushCursor_ += lengthBytes;
}

uint8_t* GpuRingBuffer::reserve(uint64_t lengthBytes) {
    checkLength(lengthBytes);
    if (!buffer_) {
        throw TarnException("The GPU ring buffer has been released.", tessel::GENERAL);
    }
    const uint64_t offset = offsetFor(reserveCursor_, lengthBytes);
    // Moves the cursor whether or not the caller writes there, so a reserve without its matching
    // push moves this cursor out of step with pushCursor_.
    reserveCursor_ = offset + lengthBytes;
    return buffer_.get() + offset;
}

void GpuRingBuffer::release() {
    buffer_.reset();
}

// Host side of the GPU decimator: buffers, geometry and copies; the kernels are launched by server_cuda.
#include "media/GpuThumbnailDecimator.h"

#include "cuda/ThumbnailKernels.h"
#include "media/CudaBuffer.h"
#include "platform/gpu/DeviceServices.h"

#include <Quorvane/ZytTypes.h>

#include <fmt/format.h>

namespace {

using platform::gpu::GpuError;

// Bytes of one thumbnail pixel; 0 for a format the kernels do not write.
uint32_t thumbnailPixelBytes(uint32_t format) {
    // The returned size also becomes the kernels' bytes per output pixel in decimateOnGpu, and 0
    // there rejects the output format.
    switch (format) {
    case GVSP_PIX_MONO8:
    case GVSP_PIX_BAYGR8:
    case GVSP_PIX_BAYRG8:
    case GVSP_PIX_BAYGB8:
    case GVSP_PIX_BAYBG8:
        return 1;
    case GVSP_PIX_RGB8_PACKED:
    case GVSP_PIX_BGR8_PACKED:
    case GVSP_PIX_YUV444_PACKED:
        return 3;
    default:
        return 0;
    }
}

bool isPackedMono(uint32_t format) {
    return format == GVSP_PIX_MONO10_PACKED || format == GVSP_PIX_MONO12_PACKED;
}

// The kernels read whole cells, pixel pairs and pixel groups; where the image's sides cut one of them they
// would read past the row or the image.
bool kernelsStayInside(const ThumbnailImageInfo& info, const ThumbnailImageInfo& thumbnail) {
    // A one-byte thumbnail format other than MONO8 is one of the Bayer layouts, whose 2x2 cells
    // need an even width and height; a 1001 x 800 image is refused.
    const bool bayer =
        thumbnail.pixelFormat != GVSP_PIX_MONO8 && thumbnailPixelBytes(thumbnail.pixelFormat) == 1;
    if (bayer) {
        return info.width % 2 == 0 && info.height % 2 == 0;
    }
    // Pixel pairs need an even width: 1281 pixels would leave half a pair at the row's end.
    if (isPackedMono(info.pixelFormat) || info.pixelFormat == GVSP_PIX_YUV422_PACKED) {
        return info.width % 2 == 0;
    }
    // YUV 4:1:1 groups of four need a width divisible by 4; 1282 leaves 2 and is refused.
    if (info.pixelFormat == GVSP_PIX_YUV411_PACKED) {
        return info.width % 4 == 0;
    }
    // Other formats have no side the kernels would read past.
    return true;
}

} // namespace

ThumbnailDecimatorCuda::ThumbnailDecimatorCuda(int32_t cudaDevice, uint32_t width, uint32_t height)
    : cudaDevice_(cudaDevice), capacityBytes_(uint64_t{width} * height * 6) {
    auto& devices = platform::gpu::deviceServices();
    if (const GpuError error = devices.setDevice(cudaDevice); error != GpuError::Success) {
        devices.getLastError();
        throw ThumbnailException(fmt::format("Failed to set cuda device id {} for ThumbnailDecimatorCuda. {}",
                                             cudaDevice, devices.errorText(error)));
    }
    hostBuffer_ = allocatePinnedHostBuffer(capacityBytes_);
    // If this allocation throws, the host buffer already in its member is released as the
    // constructor unwinds.
    deviceBuffer_ = allocateCudaBuffer(capacityBytes_);
}

ThumbnailImageInfo ThumbnailDecimatorCuda::decimate(const void* source, const ThumbnailImageInfo& info,
                                                    int32_t exponent) {
    // Every check and launch happens in decimateOnGpu; only the thumbnail's bytes are then copied,
    // and that size was already checked against the buffers' capacity.
    const ThumbnailImageInfo result = decimateOnGpu(source, info, exponent, deviceBuffer_.get());
    auto& devices = platform::gpu::deviceServices();
    if (const GpuError error = devices.copy(hostBuffer_.get(), deviceBuffer_.get(), result.byteSize(),
                                            platform::gpu::CopyKind::DeviceToHost);
        error != GpuError::Success) {
        devices.getLastError();
        throw ThumbnailException(
            fmt::format("Failed to copy GPU to CPU memory. (error code: '{}')", devices.errorText(error)));
    }
    return result;
}

ThumbnailImageInfo ThumbnailDecimatorCuda::decimateOnGpu(const void* source, const ThumbnailImageInfo& info,
                                                         int32_t exponent, uint8_t* deviceBuffer) {
    // The checks run from the output format, to the size, to the image sides and then to null
    // pointers, and each throws before any launch. A null source of an unsupported format
    // therefore reports the format.
    const ThumbnailImageInfo result = thumbnailGeometry(info, exponent);
    const uint32_t pixelBytes = thumbnailPixelBytes(result.pixelFormat);
    if (pixelBytes == 0) {
        throw ThumbnailException(fmt::format("Unsupported output pixel format {}", result.pixelFormat));
    }
    if (result.byteSize() > capacityBytes_) {
        throw ThumbnailException(fmt::format("A thumbnail of {} x {} does not fit the decimator's {} bytes",
                                             result.width, result.height, capacityBytes_));
    }
    if (!kernelsStayInside(info, result)) {
        throw ThumbnailException(
            fmt::format("An image of {} x {} in format {} cannot be decimated on the GPU", info.width,
                        info.height, info.pixelFormat));
    }
    if (source == nullptr || deviceBuffer == nullptr) {
        throw ThumbnailException("No image to decimate");
    }

    // Both addresses travel as 64-bit integers; the output pixel size is given as a ratio, here
    // pixelBytes over 1.
    Cuda::DecimateParams params;
    params.src = reinterpret_cast<uint64_t>(source);
    params.srcWidth = info.width;
    params.srcHeight = info.height;
    params.dst = reinterpret_cast<uint64_t>(deviceBuffer);
    params.dstWidth = result.width;
    params.dstHeight = result.height;
    params.dstBytesNum = pixelBytes;
    params.dstBytesDen = 1;
    const Cuda::ThumbnailLaunchResult launched =
        Cuda::launchThumbnailKernels(info.pixelFormat, exponent, params);
    // This is about the source format, which the kernel launcher checks; the output format was
    // checked above through thumbnailPixelBytes.
    if (!launched.formatKnown) {
        throw ThumbnailException(fmt::format("No available conversion for format {}", info.pixelFormat));
    }
    if (launched.error != GpuError::Success) {
        throw ThumbnailException(fmt::format("Failed to launch {} (error code: '{}')", launched.kernelName,
                                             platform::gpu::deviceServices().errorText(launched.error)));
    }
    return result;
}

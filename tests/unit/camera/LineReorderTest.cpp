/*
 * Checks row reordering at three levels. The row maps alone must send each source row y to a
 * destination row and reach every row once at the supported heights. A LineReorder built on a
 * camera opened from the reorder record must give the same image on its CPU and GPU paths and lend
 * its output frames from a bounded pool. A default-built LineReorder must refuse everything.
 * Frames are built over row-numbered buffers, so each output row shows which source row it came
 * from.
 */
#include "camera/LineReorder.h"
#include "SimTestSupport.h"
#include "cuda/LineReorderRows.h"
#include "platform/gpu/DeviceServices.h"

#include <gtest/gtest.h>
#include <numeric>
#include <set>
#include <vector>

using namespace line_reorder;
using Quorvane::CQuorvaneFrame;

namespace {

// Lists the destination of every source row. Element y is Map::destinationRow(y, rows), so the
// vector is indexed by source row, not by destination.
template <typename Map> std::vector<uint32_t> destinations(uint32_t rows) {
    std::vector<uint32_t> rowsOut(rows);
    for (uint32_t y = 0; y < rows; ++y) {
        rowsOut[y] = Map::destinationRow(y, rows);
    }
    return rowsOut;
}

TEST(LineReorderRows, KnownDestinations) {
    // At 32 rows the odd source rows fill destinations four apart from the top (1→0, 3→4, 5→8,
    // 7→12). The even rows fill them from the bottom (0→31, 2→27).
    const auto gspint = destinations<ConvertRowSrcToDest_GSPINT4521>(32);
    EXPECT_EQ((std::vector<uint32_t>{gspint[1], gspint[3], gspint[5], gspint[7]}),
              (std::vector<uint32_t>{0, 4, 8, 12}));
    EXPECT_EQ(gspint[0], 31u);
    EXPECT_EQ(gspint[2], 27u);
    // The binned map sends the first four source rows to 31, 27, 0 and 4. The unbinned map gives
    // those same destinations to source rows 0, 2, 1 and 3.
    const auto binned = destinations<ConvertRowSrcToDest_GSPINT4521_bin>(32);
    EXPECT_EQ((std::vector<uint32_t>(binned.begin(), binned.begin() + 4)),
              (std::vector<uint32_t>{31, 27, 0, 4}));
    // At 8 rows the IMX661 map sends source rows 0 .. 7 to 3, 7, 2, 6, 1, 5, 0, 4.
    EXPECT_EQ(destinations<ConvertRowSrcToDest_IMX661>(8), (std::vector<uint32_t>{3, 7, 2, 6, 1, 5, 0, 4}));
}

// If there are rows distinct values and the largest is rows - 1, they can only be 0 .. rows - 1,
// each once. So the two checks together prove the map is a permutation: for 32 rows, 32 distinct
// values with none above 31.
template <typename Map> bool isPermutation(uint32_t rows) {
    const auto d = destinations<Map>(rows);
    return std::set<uint32_t>(d.begin(), d.end()).size() == rows &&
           *std::max_element(d.begin(), d.end()) == rows - 1;
}

TEST(LineReorderRows, EveryRowLandsOnceForSupportedHeights) {
    // 32 and 64 are one and two blocks of 32 rows, and 3008 is 94 such blocks.
    for (uint32_t rows : {32u, 64u, 3008u}) {
        EXPECT_TRUE(isPermutation<ConvertRowSrcToDest_GSPINT4521>(rows)) << rows;
        EXPECT_TRUE(isPermutation<ConvertRowSrcToDest_GSPINT4521_bin>(rows)) << rows;
        EXPECT_TRUE(isPermutation<ConvertRowSrcToDest_IMX661>(rows)) << rows;
    }
    // 48 is not a whole number of 32-row blocks. The IMX661 map likewise reports 7 rows as
    // unsupported.
    EXPECT_FALSE(ConvertRowSrcToDest_GSPINT4521::supports(48));
    EXPECT_FALSE(ConvertRowSrcToDest_IMX661::supports(7));
}

class LineReorderTest : public sim_test::SimRigTest {
protected:
    void SetUp() override {
        SimRigTest::SetUp();
        // The camera is opened from the reorder record, and every test below needs the LineReorder
        // member that this open sets.
        record_ = sim_test::recordOf(sim_test::kReorder);
        ASSERT_EQ(ZYT_CameraOpen(&camera_, &record_, nullptr), ZYT_SUCCESS);
        ASSERT_NE(camera_.LineReorder, nullptr);
    }
    void TearDown() override {
        // The camera is closed before the base teardown, while the simulated rig it was opened on
        // still exists.
        ZYT_CameraClose(&camera_);
        SimRigTest::TearDown();
    }
    // A Mono8 image whose every row holds its own row number, in a buffer sized like the camera's SDK buffers
    // (RGB12 of the geometry), as the pool frames are.
    static std::vector<uint8_t> rowNumbered(uint32_t width, uint32_t height) {
        // The buffer holds six bytes a pixel. Only the first width * height bytes, the
        // one-byte-a-pixel image, are filled; the rest stays zero.
        std::vector<uint8_t> image(static_cast<std::size_t>(width) * height * 6);
        for (uint32_t y = 0; y < height; ++y) {
            std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(y) * width, width,
                        static_cast<uint8_t>(y * 3 + 1));
        }
        return image;
    }
    static CQuorvaneFrame frameOver(std::vector<uint8_t>& image, uint32_t width, uint32_t height) {
        CQuorvaneFrame frame;
        // The frame's size is the whole buffer, not just the image bytes.
        frame.SetFrame(0x01080001, width, height, image.data(), image.size());
        return frame;
    }

    GigEVisionDeviceInfo record_{};
    Quorvane::CQuorvaneCamera camera_;
};

TEST_F(LineReorderTest, CpuAndGpuPathsGiveTheSameImage) {
    constexpr uint32_t width = 300, height = 64;
    auto image = rowNumbered(width, height);

    // After the camera come three arguments. The -1 here and the 0 on onGpu below select the two
    // paths compared; 0 is the stream CPU; 4 is the number of pool frames.
    LineReorder cpu(&camera_, -1, 0, 4);
    ASSERT_TRUE(cpu.isActive());
    CQuorvaneFrame cpuOut;
    ASSERT_TRUE(cpu.reorder(frameOver(image, width, height), cpuOut));
    // At one byte a pixel, only this many bytes of each output are compared.
    const std::size_t imageBytes = static_cast<std::size_t>(width) * height;
    std::vector<uint8_t> cpuImage(cpuOut.GetImage(), cpuOut.GetImage() + imageBytes);

    auto& gpu = platform::gpu::deviceServices();
    void* deviceImage = nullptr;
    // The GPU reorderer is given its source in device memory, so the row-numbered buffer is copied
    // there whole.
    ASSERT_EQ(gpu.allocateDevice(deviceImage, image.size()), platform::gpu::GpuError::Success);
    ASSERT_EQ(gpu.copy(deviceImage, image.data(), image.size(), platform::gpu::CopyKind::HostToDevice),
              platform::gpu::GpuError::Success);
    CQuorvaneFrame deviceSource;
    deviceSource.SetFrame(0x01080001, width, height, deviceImage, image.size());
    LineReorder onGpu(&camera_, 0, 0, 4);
    ASSERT_TRUE(onGpu.isActive());
    CQuorvaneFrame gpuOut;
    ASSERT_TRUE(onGpu.reorder(deviceSource, gpuOut));
    // Waits for the device work, so that the copy back below reads finished rows.
    ASSERT_EQ(gpu.synchronize(), platform::gpu::GpuError::Success);
    std::vector<uint8_t> gpuImage(imageBytes);
    ASSERT_EQ(gpu.copy(gpuImage.data(), gpuOut.GetImage(), imageBytes, platform::gpu::CopyKind::DeviceToHost),
              platform::gpu::GpuError::Success);

    EXPECT_EQ(cpuImage, gpuImage);
    // Row y of the source lands on its destination row.
    const auto destination = destinations<ConvertRowSrcToDest_GSPINT4521>(height);
    for (uint32_t y = 0; y < height; ++y) {
        // The first byte of each destination row must carry its source row's value. With the
        // 64-row map, source row 1 goes to row 0, so byte 0 must be 4.
        EXPECT_EQ(gpuImage[static_cast<std::size_t>(destination[y]) * width], static_cast<uint8_t>(y * 3 + 1))
            << y;
    }
    // Each frame goes back to the reorderer that lent it, and the device buffer is freed only
    // after both have been returned.
    EXPECT_TRUE(cpu.releaseFrame(cpuOut));
    EXPECT_TRUE(onGpu.releaseFrame(gpuOut));
    gpu.freeDevice(deviceImage);
}

TEST_F(LineReorderTest, PoolIsBoundedAndReusedFirstInFirstOut) {
    constexpr uint32_t width = 64, height = 32;
    auto image = rowNumbered(width, height);
    // A pool of three frames on the CPU path.
    LineReorder reorder(&camera_, -1, 0, 3);
    std::vector<CQuorvaneFrame> lent(3);
    for (auto& out : lent) {
        ASSERT_TRUE(reorder.reorder(frameOver(image, width, height), out));
    }
    CQuorvaneFrame refused;
    EXPECT_FALSE(reorder.reorder(frameOver(image, width, height), refused)); // a fourth at once is refused
    EXPECT_EQ(reorder.framesInUse(), 3u);

    // Frames are returned out of lending order, so the reuse check below can tell the
    // first-returned frame from the first-lent one.
    ASSERT_TRUE(reorder.releaseFrame(lent[1]));
    ASSERT_TRUE(reorder.releaseFrame(lent[0]));
    EXPECT_FALSE(reorder.releaseFrame(lent[0])); // twice: refused
    CQuorvaneFrame again;
    ASSERT_TRUE(reorder.reorder(frameOver(image, width, height), again));
    EXPECT_EQ(again.GetImage(), lent[1].GetImage()); // the first given back is the first reused

    // A frame of another size frees the free frame of the old size and takes a new one.
    auto larger = rowNumbered(width, height * 2);
    CQuorvaneFrame resized;
    ASSERT_TRUE(reorder.releaseFrame(again));
    // The larger source is 64 rows, still whole 32-row blocks, so the reorder succeeds and hands
    // out a frame of the new height.
    ASSERT_TRUE(reorder.reorder(frameOver(larger, width, height * 2), resized));
    EXPECT_EQ(resized.GetHeight(), height * 2);
    // The output keeps the pixel format code the sources were built with.
    EXPECT_EQ(reorder.outputPixelFormat(), 0x01080001);
}

TEST_F(LineReorderTest, UnsupportedRowCountIsRefusedWithoutKeepingAFrame) {
    constexpr uint32_t width = 16, height = 30; // not whole blocks of 32 rows
    auto image = rowNumbered(width, height);
    LineReorder reorder(&camera_, -1, 0, 2);
    CQuorvaneFrame out;
    // 30 rows is refused before a pool frame is taken, so nothing is left in use.
    EXPECT_FALSE(reorder.reorder(frameOver(image, width, height), out));
    EXPECT_EQ(reorder.framesInUse(), 0u);
}

TEST_F(LineReorderTest, ConversionCpusFollowTheStreamCpu) {
    // hardware_concurrency may report 0, hence the floor of one. The stream CPU passed below is
    // the last hardware thread.
    const uint32_t threads = std::max(1u, std::thread::hardware_concurrency());
    LineReorder reorder(&camera_, -1, threads - 1, 2);
    // With four or more threads, all four lowest CPUs must be in the conversion mask. With fewer,
    // this check compares the mask with itself, and only the count check below binds.
    EXPECT_EQ(camera_.ConversionCpuMask & 0xF, threads >= 4 ? 0xFu : camera_.ConversionCpuMask & 0xF);
    // The mask holds min(4, threads) CPUs: four on an eight-thread machine, two on a two-thread
    // one.
    EXPECT_EQ(std::popcount(camera_.ConversionCpuMask), std::min<int>(4, static_cast<int>(threads)));
}

TEST(LineReorderEmpty, DoesNothing) {
    // Built with no arguments it is inactive, and both reorder and releaseFrame return false.
    LineReorder empty;
    CQuorvaneFrame frame, out;
    EXPECT_FALSE(empty.isActive());
    EXPECT_FALSE(empty.reorder(frame, out));
    EXPECT_FALSE(empty.releaseFrame(frame));
}

} // namespace

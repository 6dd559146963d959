/*
 * Checks the CPU launcher, which runs a kernel body on the host for every thread of a grid of
 * blocks. Results match a plain loop when the grid overhangs the data, and each (block, thread)
 * pair runs exactly once. Malformed grid or block shapes are refused before any thread runs, and
 * the refusal leaves a last error that device services can peek at and then clear. validateLaunch
 * on its own accepts the largest legal shapes.
 */
#include "platform/gpu/CpuLauncher.h"
#include "ExampleKernels.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

using namespace platform::gpu;
using namespace example_kernels;

TEST(CpuLauncher, ScaleAddOverAnOverhangingGridMatchesAPlainLoop) {
    constexpr uint32_t width = 70;
    constexpr uint32_t height = 5;
    std::vector<float> in(width * height);
    std::iota(in.begin(), in.end(), 0.0f);
    std::vector<float> expected(in.size());
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            expected[y * width + x] = 2.5f * in[y * width + x] + static_cast<float>(y);
        }
    }
    // Sentinel one past the end catches a body that ignores the bounds.
    std::vector<float> out(in.size() + 1, -1.0f);
    const Dim3 block{32, 2, 1};
    // Rounds up so the grid covers the image: x gets (70 + 31) / 32 = 3 blocks or 96 columns, y
    // gets (5 + 1) / 2 = 3 blocks or 6 rows, so 26 columns and one row of threads fall outside and
    // must be skipped by the body's bounds check.
    const Dim3 grid{(width + block.x - 1) / block.x, (height + block.y - 1) / block.y, 1};

    ASSERT_EQ((launchOnCpu<&scaleAddRow>(grid, block, out.data(), in.data(), 2.5f, width, height)),
              GpuError::Success);
    // Drops the sentinel slot before comparing with the loop's result.
    EXPECT_EQ(std::vector<float>(out.begin(), out.end() - 1), expected);
    EXPECT_EQ(out.back(), -1.0f);
}

TEST(CpuLauncher, EveryThreadOfEveryBlockRunsExactlyOnce) {
    const Dim3 grid{3, 2, 2};
    const Dim3 block{4, 3, 2};
    // One slot per (block, thread) pair: 12 blocks of 24 threads give 288 slots, the range of
    // countVisits' block * threadsPerBlock + thread index.
    std::vector<uint32_t> visits(3 * 2 * 2 * 4 * 3 * 2, 0);
    // The grid goes in twice: once as the launch shape and once as the kernel argument countVisits
    // needs to number the blocks.
    ASSERT_EQ((launchOnCpu<&countVisits>(grid, block, visits.data(), grid)), GpuError::Success);
    for (std::size_t i = 0; i < visits.size(); ++i) {
        EXPECT_EQ(visits[i], 1u) << "slot " << i;
    }
}

TEST(CpuLauncher, InvalidGridRunsNothingAndLeavesTheLastErrorForTheLaunchCheck) {
    const struct {
        const char* what;
        Dim3 grid;
        Dim3 block;
    } cases[] = {
        {"empty grid", {0, 1, 1}, {32, 1, 1}},
        {"empty block", {1, 1, 1}, {32, 0, 1}},
        {"1025 threads a block", {1, 1, 1}, {1025, 1, 1}},
        {"block too deep", {1, 1, 1}, {1, 1, 65}},
        {"too many threads in 3 dimensions", {1, 1, 1}, {32, 32, 2}},
        {"grid too tall", {1, 65536, 1}, {1, 1, 1}},
        {"grid too deep", {1, 1, 65536}, {1, 1, 1}},
    };
    // Reads the error the launch leaves behind: peek keeps it, the first get returns and clears
    // it, so the second get sees Success.
    CpuDeviceServices services(true);
    for (const auto& c : cases) {
        uint32_t visits = 0;
        EXPECT_EQ((launchOnCpu<&countVisits>(c.grid, c.block, &visits, c.grid)),
                  GpuError::InvalidConfiguration)
            << c.what;
        EXPECT_EQ(visits, 0u) << c.what;
        EXPECT_EQ(services.peekAtLastError(), GpuError::InvalidConfiguration) << c.what;
        EXPECT_EQ(services.getLastError(), GpuError::InvalidConfiguration) << c.what;
        EXPECT_EQ(services.getLastError(), GpuError::Success) << c.what;
    }
    EXPECT_EQ(services.errorText(GpuError::InvalidConfiguration), "invalid configuration argument");

    // The largest legal shapes pass the check.
    EXPECT_EQ(validateLaunch({0x7FFFFFFF, 65535, 65535}, {1024, 1, 1}), GpuError::Success);
    EXPECT_EQ(validateLaunch({1, 1, 1}, {16, 1, 64}), GpuError::Success);
}

} // namespace

#include "media/CudaDriver.h"
#include "media/CudaBuffer.h"

#include "LogCapture.h"
#include "frames/TarnException.h"
#include "platform/gpu/CpuDeviceServices.h"
#include "tessel/Protocol.h"

#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace platform::gpu;
using testing_support::LogCapture;

const fs::path kModuleDir = LUMORA_TEST_MODULE_DIR;
const fs::path kFakeDriver = kModuleDir / "libfake_cuda_driver.so";

fs::path fakeDriverWithout(const std::string& entryPoint) {
    return kModuleDir / ("libfake_cuda_driver_without_" + entryPoint + ".so");
}

bool isResident(const fs::path& file) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

bool realDriverPresent() {
    try {
        DynamicLibrary driver(kCudaDriverLibraryName);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Devices whose answers a test chooses, one failure at a time.
struct FakeDevice {
    std::string name;
    int32_t computeMajor = 8;
    int32_t computeMinor = 6;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    GpuError setDeviceError = GpuError::Success;
    GpuError propertiesError = GpuError::Success;
    GpuError memoryError = GpuError::Success;
};

class FakeDeviceServices final : public IDeviceServices {
public:
    explicit FakeDeviceServices(std::vector<FakeDevice> devices) : devices_(std::move(devices)) {}

    Backend backend() const override { return Backend::Cuda; }
    GpuError getDeviceCount(int32_t& count) override {
        count = static_cast<int32_t>(devices_.size());
        return GpuError::Success;
    }
    GpuError setDevice(int32_t device) override {
        if (const auto error = devices_.at(device).setDeviceError; error != GpuError::Success) {
            return error;
        }
        current_ = device;
        return GpuError::Success;
    }
    GpuError getDevice(int32_t& device) override {
        device = current_;
        return GpuError::Success;
    }
    GpuError getDeviceProperties(int32_t device, DeviceProperties& properties) override {
        const FakeDevice& fake = devices_.at(device);
        if (fake.propertiesError != GpuError::Success) {
            return fake.propertiesError;
        }
        properties.name = fake.name;
        properties.computeMajor = fake.computeMajor;
        properties.computeMinor = fake.computeMinor;
        properties.uuid.fill(static_cast<uint8_t>(0xA0 + device));
        properties.totalMemoryBytes = fake.totalBytes;
        return GpuError::Success;
    }
    GpuError getMemoryInfo(uint64_t& freeBytes, uint64_t& totalBytes) override {
        const FakeDevice& fake = devices_.at(current_);
        if (fake.memoryError != GpuError::Success) {
            return fake.memoryError;
        }
        freeBytes = fake.freeBytes;
        totalBytes = fake.totalBytes;
        return GpuError::Success;
    }
    GpuError allocateDevice(void*&, std::size_t) override { return GpuError::InvalidValue; }
    GpuError freeDevice(void*) override { return GpuError::InvalidValue; }
    GpuError allocatePinnedHost(void*&, std::size_t) override { return GpuError::InvalidValue; }
    GpuError freePinnedHost(void*) override { return GpuError::InvalidValue; }
    GpuError copy(void*, const void*, std::size_t, CopyKind) override { return GpuError::InvalidValue; }
    GpuError fill(void*, int, std::size_t) override { return GpuError::InvalidValue; }
    GpuError synchronize() override { return GpuError::Success; }
    GpuError getLastError() override { return GpuError::Success; }
    GpuError peekAtLastError() override { return GpuError::Success; }
    std::string errorText(GpuError error) const override {
        return "fake error " + std::to_string(int(error));
    }

private:
    std::vector<FakeDevice> devices_;
    int32_t current_ = 0;
};

// This machine has neither a GPU nor the driver library: the process-wide access fails cleanly.
TEST(CudaDriver, WithoutTheDriverLibraryLoadFailsAndEveryQueryReportsNotInitialized) {
    if (gpuEmulationRequested()) {
        GTEST_SKIP() << "LUMORA_GPU_EMULATION=1 is set in this environment";
    }
    if (realDriverPresent()) {
        GTEST_SKIP() << "this machine has " << kCudaDriverLibraryName;
    }
    LogCapture log;
    EXPECT_FALSE(loadCudaDriver());
    EXPECT_TRUE(log.hasLine("[debug] Loading library libcuda.so.1"));
    EXPECT_TRUE(log.hasLine(
        "[warning] Failed initializing cuda driver library 'libcuda.so.1'. Failed to load library "
        "'libcuda.so.1' with error libcuda.so.1: cannot open shared object file: No such file or "
        "directory"))
        << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(isCudaDriverLoaded());

    log.clear();
    std::vector<GpuDeviceInfo> devices(2);
    EXPECT_FALSE(listCudaDevices(devices));
    EXPECT_TRUE(devices.empty());
    CudaContext context = nullptr;
    EXPECT_EQ(getCurrentCudaContext(context), kCudaDriverNotInitialized);
    EXPECT_EQ(cudaDriverErrorText(1), " : 1");
    EXPECT_EQ(log.lines(), std::vector<std::string>(3, "[error] Cuda driver not initialized"));
}

TEST(CudaDriver, WithoutAGpuBufferAllocationThrowsGeneral) {
    if (gpuEmulationRequested()) {
        GTEST_SKIP() << "LUMORA_GPU_EMULATION=1 is set in this environment";
    }
    int32_t count = 0;
    if (deviceServices().getDeviceCount(count) == GpuError::Success && count > 0) {
        GTEST_SKIP() << "this machine has a CUDA device";
    }
    const struct {
        std::function<void()> allocate;
        std::string prefix;
    } cases[] = {
        {[] { allocateCudaBuffer(64); }, "Failed to allocate cuda buffer of size 64. "},
        {[] { allocatePinnedHostBuffer(64); }, "Failed to allocate page-locked host buffer of size 64. "},
    };
    for (const auto& c : cases) {
        try {
            c.allocate();
            ADD_FAILURE() << "allocated: " << c.prefix;
        } catch (const TarnException& e) {
            EXPECT_EQ(e.code, tessel::GENERAL);
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << message;
            EXPECT_GT(message.size(), c.prefix.size()) << "no error text: " << message;
        }
    }
}

TEST(CudaDriver, CompleteFakeDriverLoadsOnceAndAnswersThroughItsEntryPoints) {
    CpuDeviceServices noGpu(false);
    CudaDriverAccess driver(kFakeDriver, noGpu);
    LogCapture log;
    ASSERT_TRUE(driver.load()) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(driver.isLoaded());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[debug] Loading library " + kFakeDriver.string()});

    // What the driver hands out is what the caller gets.
    DynamicLibrary sameDriver(kFakeDriver);
    const auto fakeContext =
        reinterpret_cast<void* (*)()>(sameDriver.getSymbol("fake_cuda_driver_context"))();
    CudaContext context = nullptr;
    EXPECT_EQ(driver.getCurrentContext(context), kDriverSuccess);
    EXPECT_EQ(static_cast<void*>(context), fakeContext);
    EXPECT_EQ(driver.errorText(1), "invalid argument : 1");
    EXPECT_EQ(driver.errorText(999), " : 999");

    log.clear();
    EXPECT_FALSE(driver.load());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[debug] Loading library " + kFakeDriver.string(),
                                                     "[error] Cuda driver already initialized"}));
    EXPECT_TRUE(driver.isLoaded());
    context = nullptr;
    EXPECT_EQ(driver.getCurrentContext(context), kDriverSuccess);
    EXPECT_EQ(static_cast<void*>(context), fakeContext);

    // Loaded, but the runtime finds no device: the list fails with the runtime's text.
    log.clear();
    std::vector<GpuDeviceInfo> devices(1);
    EXPECT_FALSE(driver.listDevices(devices));
    EXPECT_TRUE(devices.empty());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "[error] Failed to get cuda device count. no CUDA-capable device is detected"});
}

TEST(CudaDriver, ALibraryLackingAnyOneEntryPointFailsTheLoadAndIsUnloaded) {
    CpuDeviceServices noGpu(false);
    for (const std::string entryPoint :
         {"cuCtxGetCurrent", "cuDeviceGet", "cuDevicePrimaryCtxGetState", "cuGetErrorString", "cuInit"}) {
        const fs::path library = fakeDriverWithout(entryPoint);
        ASSERT_TRUE(fs::exists(library)) << library;
        CudaDriverAccess driver(library, noGpu);
        LogCapture log;
        EXPECT_FALSE(driver.load()) << entryPoint;
        EXPECT_FALSE(driver.isLoaded()) << entryPoint;
        EXPECT_FALSE(isResident(library)) << entryPoint;

        const std::string expected = "[warning] Failed initializing cuda driver library '" +
                                     library.string() + "'. Failed to load symbol " + entryPoint +
                                     " for library " + library.string() + " with error " + library.string() +
                                     ": undefined symbol: " + entryPoint;
        EXPECT_TRUE(log.hasLine(expected)) << ::testing::PrintToString(log.lines());

        CudaContext context = nullptr;
        EXPECT_EQ(driver.getCurrentContext(context), kCudaDriverNotInitialized) << entryPoint;
        EXPECT_EQ(driver.errorText(1), " : 1") << entryPoint;
    }
}

TEST(CudaDriver, ListingSkipsDevicesThatCannotBeUsedAndKeepsTheOthersIndices) {
    const std::string longName(300, 'N');
    FakeDeviceServices gpus({
        {.name = "Card A", .totalBytes = 24ull << 30, .freeBytes = (20ull << 30) + 12345},
        {.name = "No properties", .propertiesError = GpuError::InitializationError},
        {.name = "Cannot be made current", .setDeviceError = GpuError::InvalidDevice},
        {.name = "No memory info",
         .computeMajor = 9,
         .computeMinor = 0,
         .memoryError = GpuError::InvalidValue},
        {.name = longName, .totalBytes = 1ull << 20, .freeBytes = (1ull << 20) - 1},
    });
    CudaDriverAccess driver(kFakeDriver, gpus);
    ASSERT_TRUE(driver.load());

    LogCapture log;
    std::vector<GpuDeviceInfo> devices(7);
    ASSERT_TRUE(driver.listDevices(devices));
    ASSERT_EQ(devices.size(), 3u);

    EXPECT_EQ(devices[0].id, 0);
    EXPECT_STREQ(devices[0].name, "Card A");
    EXPECT_EQ(devices[0].computeMajor, 8);
    EXPECT_EQ(devices[0].computeMinor, 6);
    EXPECT_EQ(devices[0].uuid[0], 0xA0);
    EXPECT_EQ(devices[0].uuid[15], 0xA0);
    EXPECT_EQ(devices[0].reserved, -1);
    EXPECT_EQ(devices[0].totalMemory, 24576u);
    EXPECT_EQ(devices[0].freeMemory, 20480u);

    EXPECT_EQ(devices[1].id, 3);
    EXPECT_EQ(devices[1].computeMajor, 9);
    EXPECT_EQ(devices[1].freeMemory, 0u);
    EXPECT_EQ(devices[1].totalMemory, 0u);

    EXPECT_EQ(devices[2].id, 4);
    EXPECT_EQ(std::string(devices[2].name), longName.substr(0, 255));
    EXPECT_EQ(devices[2].freeMemory, 0u); // just under one MiB
    EXPECT_EQ(devices[2].totalMemory, 1u);

    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "[debug] Failed to get cuda device properties. Skipping device 1. fake error 3",
                  "[debug] Failed to set cuda device as active. Skipping device 2. fake error 101",
                  "[debug] Failed to get cuda memory info",
              }));
    int32_t current = -1;
    gpus.getDevice(current);
    EXPECT_EQ(current, 4);
}

} // namespace

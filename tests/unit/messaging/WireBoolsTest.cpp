// Request records filled with bytes a peer may send: after normalizeBools every bool field holds 0 or 1, and
// every other byte is as received.

#include "tessel/WireBools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

template <typename T> std::unique_ptr<T> filledWith(uint8_t byte) {
    auto record = std::make_unique<T>();
    std::memset(static_cast<void*>(record.get()), byte, sizeof(T));
    return record;
}

// Offsets of the bytes normalizeBools changed.
template <typename T> std::vector<std::size_t> changedBytes(uint8_t fill) {
    auto record = filledWith<T>(fill);
    tessel::normalizeBools(*record);
    std::vector<std::size_t> changed;
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.get());
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        if (bytes[i] != fill) {
            changed.push_back(i);
            EXPECT_EQ(bytes[i], 1) << i;
        }
    }
    return changed;
}

TEST(WireBools, EveryBoolFieldOfARequestBecomesZeroOrOne) {
    EXPECT_EQ(changedBytes<tessel::StorageDeviceMount>(0xFF),
              (std::vector<std::size_t>{offsetof(tessel::StorageDeviceMount, isMounted),
                                        offsetof(tessel::StorageDeviceMount, isFormatted)}));
    EXPECT_EQ(changedBytes<tessel::StreamingRequestInfo>(0x80),
              (std::vector<std::size_t>{offsetof(tessel::StreamingRequestInfo, hasGateTime)}));
    EXPECT_EQ(changedBytes<StartPlaybackRequestInfo>(0x02).size(), 2u);
    EXPECT_EQ(changedBytes<ChangePlaybackRequestInfo>(0x02).size(), 2u);
    EXPECT_EQ(changedBytes<tessel::OpenCameraRequestInfo>(0xFF).size(), 2u);
    // Lists: every slot, counted or not.
    EXPECT_EQ((changedBytes<tessel::StaticVector<tessel::OpenCameraRequestInfo, 64>>(0xFF).size()), 128u);
    EXPECT_EQ((changedBytes<tessel::StaticVector<tessel::StartRecordingRequestInfo, 64>>(0xFF).size()), 64u);
    EXPECT_EQ(changedBytes<SetParametersRequestInfo>(0xFF).size(), tessel::kMaxParametersPerRequest);
    EXPECT_EQ(changedBytes<BroadcastParametersRequestInfo>(0xFF).size(), tessel::kMaxParametersPerRequest);
    // Records without bool fields, and bools that already are 0 or 1, stay as they are.
    EXPECT_TRUE(changedBytes<SerialList>(0xFF).empty());
    EXPECT_TRUE(changedBytes<tessel::StorageDeviceMount>(0x01).empty());
    EXPECT_TRUE(changedBytes<tessel::StorageDeviceMount>(0x00).empty());
}

} // namespace

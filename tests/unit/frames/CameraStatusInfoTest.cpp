// The camera status record: counters with their serials, resets, data rates.
#include "frames/CameraStatusInfo.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Pixel format codes handed to the data rate helpers below.
constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kMono16 = 0x01100007;
constexpr uint32_t kRgb8 = 0x02180014;

// The values a record holds after a reset with nothing set; cameraId and the two data rates are
// checked apart because reset() keeps them.
void expectResetValues(const tessel::THUMBNAIL_CAMERA_STATUS& s) {
    EXPECT_FALSE(s.isOpen);
    EXPECT_EQ(s.ptpStatus, 0);
    EXPECT_EQ(s.ptpOffsetNs, 0x0FFFFFFF);
    EXPECT_EQ(s.sensorTemperature, -1);
    EXPECT_EQ(s.frameInterval10thUs, 0u);
    EXPECT_EQ(s.droppedFrames, 0);
    EXPECT_EQ(s.missedFrames, 0);
    EXPECT_EQ(s.writeErrors, 0);
    EXPECT_EQ(s.droppedFramesSerial, -1);
    EXPECT_EQ(s.missedFramesSerial, -1);
    EXPECT_EQ(s.writeErrorsSerial, -1);
}

TEST(CameraStatusInfo, FreshRecordReadsTheResetValues) {
    CameraStatusInfo status;
    const auto s = status.get();
    // The copy returned by get() must stay a 64 byte record, so any new field has to fit inside
    // that size.
    static_assert(sizeof(s) == 64);
    expectResetValues(s);
    EXPECT_EQ(s.cameraId, 0);
    EXPECT_EQ(s.streamKbps, 0);
    EXPECT_EQ(s.previewKbps, 0);
    const uint8_t zeros[4] = {};
    EXPECT_EQ(std::memcmp(s.reserved, zeros, 4), 0);
}

TEST(CameraStatusInfo, AddingZeroChangesNothingAndSerialsCountAdditions) {
    CameraStatusInfo status;
    status.addDroppedFrames(0);
    EXPECT_EQ(status.get().droppedFrames, 0);
    EXPECT_EQ(status.get().droppedFramesSerial, -1);
    status.addDroppedFrames(5);
    status.addDroppedFrames(2);
    EXPECT_EQ(status.get().droppedFrames, 7);
    // The serial is -1 with no additions and n - 1 after n nonzero additions: two additions give
    // 1, while adding 0 moves neither the counter nor its serial.
    EXPECT_EQ(status.get().droppedFramesSerial, 1);

    status.addMissedFrames(1);
    status.addWriteErrors(3);
    status.addWriteErrors(0);
    const auto s = status.get();
    EXPECT_EQ(s.missedFrames, 1);
    // Each counter keeps its own serial: one addition puts missedFramesSerial at 0, and
    // addWriteErrors(0) after a real addition leaves writeErrorsSerial at 0.
    EXPECT_EQ(s.missedFramesSerial, 0);
    EXPECT_EQ(s.writeErrors, 3);
    EXPECT_EQ(s.writeErrorsSerial, 0);
}

TEST(CameraStatusInfo, ResetErrorsKeepsEverythingElse) {
    CameraStatusInfo status;
    status.setCameraId(4);
    status.setOpen(true);
    status.setPtpStatus(PTP_STATUS_SLAVE);
    status.setPtpOffset(-120);
    status.setSensorTemperature(41);
    status.setFrameInterval(100'000);
    status.setStreamKbps(800'000);
    status.setPreviewKbps(1200);
    status.addDroppedFrames(3);
    status.addMissedFrames(2);
    status.addWriteErrors(1);

    // resetErrors clears only the three counters and their serials; every value set above must
    // read back unchanged.
    status.resetErrors();
    auto s = status.get();
    EXPECT_EQ(s.droppedFrames, 0);
    EXPECT_EQ(s.missedFrames, 0);
    EXPECT_EQ(s.writeErrors, 0);
    EXPECT_EQ(s.droppedFramesSerial, -1);
    EXPECT_EQ(s.missedFramesSerial, -1);
    EXPECT_EQ(s.writeErrorsSerial, -1);
    EXPECT_EQ(s.cameraId, 4);
    EXPECT_TRUE(s.isOpen);
    // PTP_STATUS_SLAVE is stored in the record as 3.
    EXPECT_EQ(s.ptpStatus, 3);
    EXPECT_EQ(s.ptpOffsetNs, -120);
    EXPECT_EQ(s.sensorTemperature, 41);
    EXPECT_EQ(s.frameInterval10thUs, 100'000u);
    EXPECT_EQ(s.streamKbps, 800'000);
    EXPECT_EQ(s.previewKbps, 1200);

    // A full reset (open, close) keeps only the id and the data rates.
    status.addDroppedFrames(9);
    status.reset();
    s = status.get();
    expectResetValues(s);
    EXPECT_EQ(s.cameraId, 4);
    EXPECT_EQ(s.streamKbps, 800'000);
    EXPECT_EQ(s.previewKbps, 1200);
}

TEST(CameraStatusInfo, PtpStatusAndOffsetAsTheQueryStoresThem) {
    // Matching is exact: another case, a trailing space or an empty string all give
    // PTP_STATUS_UNKNOWN.
    EXPECT_EQ(ptpStatusFromText("Off"), PTP_STATUS_OFF);
    EXPECT_EQ(ptpStatusFromText("Listening"), PTP_STATUS_LISTENING);
    EXPECT_EQ(ptpStatusFromText("Slave"), PTP_STATUS_SLAVE);
    EXPECT_EQ(ptpStatusFromText("slave"), PTP_STATUS_UNKNOWN);
    EXPECT_EQ(ptpStatusFromText("Slave "), PTP_STATUS_UNKNOWN);
    EXPECT_EQ(ptpStatusFromText(""), PTP_STATUS_UNKNOWN);

    // An offset is reported only when the status is Slave and an offset was read; every other
    // combination reports 0x0FFFFFFF, the same value a reset leaves.
    EXPECT_EQ(reportedPtpOffset(PTP_STATUS_SLAVE, -42), -42);
    EXPECT_EQ(reportedPtpOffset(PTP_STATUS_SLAVE, std::nullopt), 0x0FFFFFFF);
    EXPECT_EQ(reportedPtpOffset(PTP_STATUS_LISTENING, 17), 0x0FFFFFFF)
        << "even though PtpOffset could be read";
    EXPECT_EQ(reportedPtpOffset(PTP_STATUS_UNKNOWN, 17), 0x0FFFFFFF);
}

TEST(CameraStatusInfo, DataRates) {
    // 1000 x 1000 Mono8 at 100 frames per second: 100,000,000 bytes per second, stored as 800000.
    EXPECT_EQ(streamBytesPerSecond(1000, 1000, kMono8, 100), 100'000'000u);
    EXPECT_EQ(kilobitsPerSecond(streamBytesPerSecond(1000, 1000, kMono8, 100)), 800'000);
    // A frame rate of 0 gives 0 bytes per second rather than an error.
    EXPECT_EQ(streamBytesPerSecond(1000, 1000, kMono16, 0), 0u);
    // Integer division by 1000 before the factor 8.
    EXPECT_EQ(kilobitsPerSecond(1999), 8);
    // 16384 x 16384 RGB8 at 1000 fps is past what the 32-bit field holds: capped.
    EXPECT_EQ(kilobitsPerSecond(streamBytesPerSecond(16384, 16384, kRgb8, 1000)), INT32_MAX);

    // Preview: the smaller frame rate, the full size in the preview format divided by 4^exponent.
    EXPECT_EQ(previewBytesPerSecond(1000, 1000, kMono8, 2, 100, 10), 62'500u * 10);
    // Arguments are width, height, format, exponent and two frame rates; with exponent 0 nothing
    // is divided and the smaller rate, 5, is used: 1000000 x 5.
    EXPECT_EQ(previewBytesPerSecond(1000, 1000, kMono8, 0, 5, 10), 1'000'000u * 5);
    // 4000 x 3000 at 3 bytes is 36000000, divided by 4^3 = 64, at the smaller rate 25.
    EXPECT_EQ(previewBytesPerSecond(4000, 3000, kRgb8, 3, 50, 25), (36'000'000u / 64) * 25);
    // Exponents out of the usual range are accepted: the test expects -1 to give the undivided
    // 10000000 and 40 to give 0.
    EXPECT_EQ(previewBytesPerSecond(1000, 1000, kMono8, -1, 10, 10), 10'000'000u);
    EXPECT_EQ(previewBytesPerSecond(1000, 1000, kMono8, 40, 10, 10), 0u);
    // 62500 x 10 = 625000 bytes per second, / 1000 = 625, x 8 = 5000 kilobits.
    EXPECT_EQ(kilobitsPerSecond(previewBytesPerSecond(1000, 1000, kMono8, 2, 100, 10)), 5000);
}

// Three threads write while this thread reads; every copy from get() must show each counter in
// step with its serial, which holds only if a reader never sees one changed without the other.
TEST(CameraStatusInfo, CopiesAreConsistentUnderConcurrentWriters) {
    CameraStatusInfo status;
    constexpr int kAdds = 2000;
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&status, w] {
            for (int i = 0; i < kAdds; ++i) {
                if (w == 0) {
                    status.addDroppedFrames(2);
                } else if (w == 1) {
                    status.addMissedFrames(1);
                } else {
                    // The third writer changes a field that has no serial, so copies are also
                    // taken while unrelated fields move.
                    status.setFrameInterval(static_cast<uint64_t>(i) * 10);
                }
            }
        });
    }
    for (int i = 0; i < 500; ++i) {
        const auto s = status.get();
        // Each addition moves a counter and its serial together.
        EXPECT_EQ(s.droppedFrames, 2 * (s.droppedFramesSerial + 1));
        EXPECT_EQ(s.missedFrames, s.missedFramesSerial + 1);
    }
    for (auto& writer : writers) {
        writer.join();
    }
    // After the joins, 2000 additions of 2 give 4000, and 2000 additions of 1 leave the serial at
    // 1999.
    EXPECT_EQ(status.get().droppedFrames, 2 * kAdds);
    EXPECT_EQ(status.get().missedFramesSerial, kAdds - 1);
}

} // namespace

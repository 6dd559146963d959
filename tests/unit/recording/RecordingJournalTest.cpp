// The journal of a recording and its recovery after a kill, on real files.

#include "recording/RecordingJournal.h"
#include "SampleRecords.h"
#include "TempDir.h"
#include "recording/RecordingFolderClaim.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"

#include <fstream>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace recording;
namespace fs = std::filesystem;

namespace {

void writeFrame(const fs::path& file, std::size_t bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
}

// A recording killed while its saver wrote frame 3: frames 0, 1 and 2 are journalled (1 failed), frame 3's
// file exists only under its temporary name, and the journal's last line was cut in the middle.
TEST(RecordingJournal, AKilledRecordingIsRebuiltFromWholeFramesOnlyWhenFirstRead) {
    testing_support::TempDir dir;
    auto description = testing_support::sampleRecordingMetadata();
    description.width = 16;
    description.height = 4;
    description.pixelFormat = 0x01080001; // Mono8: 64 bytes a frame
    description.recordingExtension = tessel::EXTENSION_RAW;
    {
        RecordingJournal journal(dir.path(), description);
        writeFrame(rawFramePath(dir.path(), 0), 64);
        journal.recordFrame(0, 1000, true);
        journal.recordFrame(1, 2000, false);
        // Journalled, then killed before its rename: whole under the temporary name.
        writeFrame(rawFramePath(dir.path(), 2).string() + kPartialFileSuffix, 64);
        journal.recordFrame(2, 3000, true);
    }
    std::ofstream(dir.path() / kJournalFileName, std::ios::app) << "3 40"; // cut by the kill
    writeFrame(rawFramePath(dir.path(), 3).string() + kPartialFileSuffix, 20);
    EXPECT_TRUE(holdsTake(dir.path()));

    const auto metadata = readRecordingMetadata(dir.path());
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->countFrames, 3u);
    EXPECT_EQ(metadata->badFrames, 1u);
    EXPECT_EQ(metadata->width, 16u);
    EXPECT_EQ(metadata->averageTimestampDelta, 1000u);
    EXPECT_EQ(readRecordingTimestamps(dir.path()).size(), 3u);
    EXPECT_FALSE(fs::exists(dir.path() / kJournalFileName));
    EXPECT_FALSE(fs::exists(rawFramePath(dir.path(), 3).string() + kPartialFileSuffix));
    EXPECT_EQ(fs::file_size(rawFramePath(dir.path(), 2)), 64u);
    EXPECT_FALSE(fs::exists(rawFramePath(dir.path(), 2).string() + kPartialFileSuffix));

    // Not while a recording of this process still writes there.
    testing_support::TempDir busy;
    {
        RecordingFolderClaim claim({busy.path()});
        RecordingJournal journal(busy.path(), description);
        journal.recordFrame(0, 1000, false);
        EXPECT_FALSE(readRecordingMetadata(busy.path()));
        EXPECT_TRUE(fs::exists(busy.path() / kJournalFileName));
    }

    // Nor while any writer holds the journal, claimed by this process or not (a second server recording
    // into a shared disk): the journal's lock tells, and the frame in flight keeps its temporary name.
    // Once the writer is gone (a kill closes its journal), the next read recovers the folder.
    testing_support::TempDir live;
    {
        RecordingJournal journal(live.path(), description);
        writeFrame(rawFramePath(live.path(), 0), 64);
        journal.recordFrame(0, 1000, true);
        writeFrame(rawFramePath(live.path(), 1).string() + kPartialFileSuffix, 20);
        EXPECT_FALSE(readRecordingMetadata(live.path()));
        EXPECT_TRUE(fs::exists(live.path() / kJournalFileName));
        EXPECT_TRUE(fs::exists(rawFramePath(live.path(), 1).string() + kPartialFileSuffix));
        EXPECT_FALSE(fs::exists(live.path() / kMetadataFileName));
    }
    const auto afterWriter = readRecordingMetadata(live.path());
    ASSERT_TRUE(afterWriter);
    EXPECT_EQ(afterWriter->countFrames - afterWriter->badFrames, 1u);
    EXPECT_FALSE(fs::exists(rawFramePath(live.path(), 1).string() + kPartialFileSuffix));

    // A journal without its description is left alone.
    testing_support::TempDir broken;
    std::ofstream(broken.path() / kJournalFileName) << "0 1000 1\n";
    EXPECT_FALSE(readRecordingMetadata(broken.path()));
    EXPECT_TRUE(fs::exists(broken.path() / kJournalFileName));
}

// Savers write several frames at once, so a kill may leave frame 2 unwritten behind journalled frames 3 and
// 1 (lines in the order the writes finished). The rebuilt recording counts 2 as bad and gives it the next
// frame's timestamp, as a stop gives a lost frame: every counted frame has its line, and playback needs that.
TEST(RecordingJournal, AFrameMissingBetweenJournalledOnesIsBadAndKeepsALine) {
    testing_support::TempDir dir;
    auto description = testing_support::sampleRecordingMetadata();
    description.width = 16;
    description.height = 4;
    description.pixelFormat = 0x01080001;
    description.recordingExtension = tessel::EXTENSION_RAW;
    {
        RecordingJournal journal(dir.path(), description);
        for (const auto& [number, stamp] : {std::pair{0u, 1000u}, {3u, 4000u}, {1u, 2000u}}) {
            writeFrame(rawFramePath(dir.path(), number), 64);
            journal.recordFrame(number, stamp, true);
        }
    }
    writeFrame(rawFramePath(dir.path(), 2).string() + kPartialFileSuffix, 30); // cut by the kill

    const auto metadata = readRecordingMetadata(dir.path());
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->countFrames, 4u);
    EXPECT_EQ(metadata->badFrames, 1u);
    EXPECT_EQ(readRecordingTimestamps(dir.path()),
              (std::vector<FrameTimestamp>{{0, 1000}, {1, 2000}, {2, 4000}, {3, 4000}}));
    EXPECT_FALSE(fs::exists(rawFramePath(dir.path(), 2).string() + kPartialFileSuffix));
}

} // namespace

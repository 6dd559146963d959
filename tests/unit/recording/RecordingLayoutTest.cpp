/*
 * Checks the pure path arithmetic of a recording: which group folder and file name a frame number
 * maps to, how exported and encoded files are named, and how a list of storage paths becomes roots
 * and one recording directory.
 */
#include "recording/RecordingLayout.h"

#include <gtest/gtest.h>

using namespace recording;
using std::filesystem::path;

namespace {

TEST(RecordingLayout, FramesGroupIntoFoldersOfAThousand) {
    // The group folder is the frame number rounded down to a multiple of 1000 in seven digits
    // (12345 gives 0012000), and the file name is the full number in ten digits; the largest
    // uint32 shows a group name growing past seven digits.
    const std::pair<uint32_t, const char*> table[] = {
        {0, "root/0000000/frame0000000000.raw"},
        {999, "root/0000000/frame0000000999.raw"},
        {1000, "root/0001000/frame0000001000.raw"},
        {12345, "root/0012000/frame0000012345.raw"},
        {4294967295u, "root/4294967000/frame4294967295.raw"},
    };
    for (const auto& [frame, expected] : table) {
        EXPECT_EQ(rawFramePath("root", frame), path(expected)) << frame;
    }
    EXPECT_EQ(frameGroupDirectory("root", 2000), path("root/0002000"));
}

TEST(RecordingLayout, ExportAndEncodedNames) {
    EXPECT_EQ(framePath("dest", 7, "tiff"), path("dest/frame0000000007.tiff"));
    EXPECT_EQ(encodedRecordingPath("dir", "h264"), path("dir/recording.h264"));
    // A leading dot on the extension is dropped rather than doubled, and an empty extension leaves
    // the name bare.
    EXPECT_EQ(encodedRecordingPath("dir", ".h265"), path("dir/recording.h265"));
    EXPECT_EQ(encodedRecordingPath("dir", ""), path("dir/recording"));
}

TEST(RecordingLayout, RootsAndRecordingDirectory) {
    EXPECT_EQ(recordingRoots({"/rec/a"}), std::vector<path>{"/rec/a"});
    // With more than one path, each root gets a hyphen and its index, while the recording
    // directory stays the first path as given.
    EXPECT_EQ(recordingRoots({"/d1/rec/a", "/d2/rec/a"}), (std::vector<path>{"/d1/rec/a-0", "/d2/rec/a-1"}));
    EXPECT_EQ(recordingDirectory({"/d1/rec/a", "/d2/rec/a"}), path("/d1/rec/a"));
    EXPECT_EQ(recordingRoots({}), std::vector<path>{path{}}); // Dummy writer: one empty root
    EXPECT_EQ(recordingDirectory({}), path{});
}

} // namespace

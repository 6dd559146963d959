/*
 * Exercises the frame file helpers inside a fresh temporary directory: a buffered writer that
 * joins several pieces into one file, a writer that keeps nothing, an unbuffered writer that
 * demands aligned pieces, a reader that fills a caller's buffer, and the frame size taken from a
 * pixel format. Each test makes files through one helper and checks the bytes with plain stream
 * reads, so a helper's output is never judged by the helper under test.
 */
#include "files/FrameFiles.h"
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace gu = GeneralUtility;

namespace {

// Reads the whole file in binary mode so byte counts and byte values compare exactly with what was
// written.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Owns a block aligned to 4096 bytes for the unbuffered writer; aligned_alloc requires the size to
// be a multiple of the alignment, which 8192 and 4096 both are.
struct AlignedBuffer {
    explicit AlignedBuffer(std::size_t size)
        : data(static_cast<uint8_t*>(std::aligned_alloc(4096, size))), bytes(size) {}
    ~AlignedBuffer() { std::free(data); }
    uint8_t* data;
    std::size_t bytes;
};

// Every test gets its own temporary directory; path() joins a file name onto it and returns it as
// a string for the helpers.
class FrameFiles : public ::testing::Test {
protected:
    testing_support::TempDir dir_;
    std::string path(const char* name) const { return (dir_.path() / name).string(); }
};

TEST_F(FrameFiles, BufferedWriterConcatenatesPiecesAndTruncatesOlderFiles) {
    const std::string first = "first-piece|", second = "second";
    const void* pieces[] = {first.data(), second.data()};
    const uint32_t lengths[] = {static_cast<uint32_t>(first.size()), static_cast<uint32_t>(second.size())};

    const auto file = path("frame.raw");
    // The old file is 1000 bytes, longer than the 18 bytes written next (12 + 6), so exactly equal
    // content afterwards shows the writer truncates instead of overwriting in place.
    std::ofstream(file) << std::string(1000, 'x'); // an older, longer file of the same name
    ASSERT_TRUE(gu::WriteBuffersToFile(file, 0, pieces, lengths, 2));
    EXPECT_EQ(readAll(file), first + second);

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    ASSERT_TRUE(gu::WriteBuffersToFile(path("new.raw"), 0, pieces, lengths, 1));
    ASSERT_EQ(::stat(path("new.raw").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // A parent directory that does not exist makes the write fail; the writer does not create
    // directories.
    EXPECT_FALSE(gu::WriteBuffersToFile(path("missing/dir/frame.raw"), 0, pieces, lengths, 1));
}

TEST_F(FrameFiles, DummyWriterWritesNothing) {
    const char data[] = "abc";
    const void* pieces[] = {data};
    const uint32_t lengths[] = {3};
    // Data and a nonzero total are passed, yet the test expects success with no file created at
    // all.
    EXPECT_TRUE(gu::WriteBuffersToNothing(path("dummy.raw"), 3, pieces, lengths, 1));
    EXPECT_FALSE(std::filesystem::exists(path("dummy.raw")));
}

TEST_F(FrameFiles, DirectWriterNeedsAlignedPieces) {
    AlignedBuffer a(8192), b(4096);
    std::fill_n(a.data, a.bytes, uint8_t{0x11});
    std::fill_n(b.data, b.bytes, uint8_t{0x22});
    const void* pieces[] = {a.data, b.data};
    const uint32_t lengths[] = {8192, 4096};
    const auto file = path("direct.raw");
    // 12288 is the sum of the piece lengths, 8192 + 4096; the first byte from a and the last from
    // b show both pieces landed in order.
    ASSERT_TRUE(gu::WriteBuffersToFileUnbuffered(file, 12288, pieces, lengths, 2));
    const auto content = readAll(file);
    ASSERT_EQ(content.size(), 12288u);
    EXPECT_EQ(content[0], 0x11);
    EXPECT_EQ(content[12287], 0x22);

    // 1000 is not a multiple of 4096 and one byte past an aligned block is not aligned; the test
    // expects both writes to fail.
    const uint32_t oddLength[] = {1000};
    EXPECT_FALSE(gu::WriteBuffersToFileUnbuffered(path("odd-length.raw"), 1000, pieces, oddLength, 1));
    const void* oddAddress[] = {a.data + 1};
    const uint32_t blockLength[] = {4096};
    EXPECT_FALSE(gu::WriteBuffersToFileUnbuffered(path("odd-address.raw"), 4096, oddAddress, blockLength, 1));
}

TEST_F(FrameFiles, ReaderStopsAtTheEndOfItsDestination) {
    std::vector<uint8_t> content(10000);
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<uint8_t>(i * 7);
    }
    const auto file = path("frame.raw");
    ASSERT_TRUE(gu::WriteBufferToFile(file, content.data(), content.size()));

    std::vector<uint8_t> exact(10000);
    EXPECT_EQ(gu::ReadFileToBuffer(file, exact.data(), 10000), 10000u);
    EXPECT_EQ(exact, content);

    // A guard byte after a too-small destination must survive, and the short destination is not a success.
    std::vector<uint8_t> small(5001, 0xEE);
    EXPECT_EQ(gu::ReadFileToBuffer(file, small.data(), 5000), 0u);
    EXPECT_EQ(small[5000], 0xEE);

    std::vector<uint8_t> large(20000);
    // A destination larger than the file returns the file's size, 10000, so the result counts
    // bytes read, not space offered.
    EXPECT_EQ(gu::ReadFileToBuffer(file, large.data(), 20000), 10000u);

    ASSERT_TRUE(gu::WriteBufferToFile(path("empty.raw"), nullptr, 0));
    // An empty file and a missing file both read as 0, the same result as the too-small
    // destination above.
    EXPECT_EQ(gu::ReadFileToBuffer(path("empty.raw"), large.data(), 20000), 0u);
    EXPECT_EQ(gu::ReadFileToBuffer(path("missing.raw"), large.data(), 20000), 0u);
}

TEST(FrameSize, BitsPerPixelComeFromThePixelFormat) {
    EXPECT_EQ(gu::FrameSizeInBytes(2048, 1024, 0x01080001), 2097152u);         // Mono8
    EXPECT_EQ(gu::FrameSizeInBytes(2048, 1024, 0x010C0006), 3145728u);         // Mono12Packed
    EXPECT_EQ(gu::FrameSizeInBytes(100, 100, 0x02180014), 30000u);             // RGB8Packed
    EXPECT_EQ(gu::FrameSizeInBytes(65535, 65535, 0x02300018), 25769017350ull); // no 32-bit overflow
}

} // namespace

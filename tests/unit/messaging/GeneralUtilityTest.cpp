/*
 * Exercises the GeneralUtility helpers through their results: Adler-32 checksums against a
 * byte-at-a-time reference and a chunked running update, enum-to-name lookups and which of them
 * throw versus return "Unknown", the fixed-width recording timestamp text and its parser, serial,
 * MAC and IPv4 formatting, and small string, integer and environment helpers. The
 * anonymous-namespace helpers only build inputs. Each TEST stands alone, but the environment
 * checks set and then remove a process-wide variable.
 */
#include "tessel/GeneralUtility.h"
#include "platform/os/Maker.h"

#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace gu = GeneralUtility;

namespace {

// Views the characters as bytes without copying, so the string_view's storage must outlive the
// span; callers pass literals, which do.
std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Byte-at-a-time reference: both sums reduced after every byte.
uint32_t adlerReference(std::span<const uint8_t> bytes) {
    // The sums start at a=1 and b=0 and are reduced modulo 65521, the Adler-32 modulus, so each
    // stays within 16 bits before b is packed into the high half and a into the low half.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

TEST(GeneralUtility, Adler32KnownValuesAndLongInputs) {
    EXPECT_EQ(gu::Adler32(bytesOf("abc")), 0x024D0127u);
    // An empty span returns the starting value 1, that is a=1 and b=0.
    EXPECT_EQ(gu::Adler32({}), 1u);
    EXPECT_EQ(gu::Adler32(bytesOf("Wikipedia")), 0x11E60398u);

    // All-0xFF input stresses the deferred reduction; split updates must agree with one pass.
    std::vector<uint8_t> data(100000, 0xFF);
    // A fixed seed makes the data the same on every run; every third byte is random and the rest
    // stay 0xFF.
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        data[i] = static_cast<uint8_t>(rng());
    }
    const uint32_t whole = gu::Adler32(data);
    EXPECT_EQ(whole, adlerReference(data));
    uint32_t running = 1;
    // 100000 bytes give 24 full chunks of 4093 bytes plus a last chunk of 1768, which the std::min
    // clamp sizes so subspan stays in range; chaining each update from 1 must reproduce the
    // one-pass checksum.
    for (std::size_t offset = 0; offset < data.size(); offset += 4093) {
        running = gu::Adler32Update(
            running, std::span(data).subspan(offset, std::min<std::size_t>(4093, data.size() - offset)));
    }
    EXPECT_EQ(running, whole);
}

TEST(GeneralUtility, EnumerationNames) {
    EXPECT_EQ(gu::FileWriteTypeName(Standard), "Standard");
    EXPECT_EQ(gu::FileWriteTypeName(DirectIO), "DirectIO");
    EXPECT_EQ(gu::FileWriteTypeName(Dummy), "Dummy");
    // Out-of-range values for these lookups return "Unknown" rather than throwing, unlike the
    // recording-extension lookups below.
    EXPECT_EQ(gu::FileWriteTypeName(static_cast<FileWriteType>(3)), "Unknown");
    EXPECT_EQ(gu::NvencCodecName(0), "H264_AVC");
    EXPECT_EQ(gu::NvencCodecName(1), "H265_HEVC");
    EXPECT_EQ(gu::NvencCodecName(2), "Unknown");
    EXPECT_EQ(gu::TaskTypeName(0), "FileSaving");
    EXPECT_EQ(gu::TaskTypeName(1), "CudaProcessing");
    EXPECT_EQ(gu::TaskTypeName(-1), "Unknown");
    // Only the H264 and H265 extensions count as encoded recordings.
    EXPECT_TRUE(gu::IsEncodedRecording(tessel::EXTENSION_H264));
    EXPECT_TRUE(gu::IsEncodedRecording(tessel::EXTENSION_H265));
    EXPECT_FALSE(gu::IsEncodedRecording(tessel::EXTENSION_RAW));
    EXPECT_FALSE(gu::IsEncodedRecording(tessel::EXTENSION_NONE));
}

TEST(GeneralUtility, RecordingFileExtensionNamesRoundTripExactly) {
    const std::pair<tessel::RecordingFileExtension, std::string> table[] = {{tessel::EXTENSION_NONE, ""},
                                                                            {tessel::EXTENSION_RAW, "raw"},
                                                                            {tessel::EXTENSION_H264, "h264"},
                                                                            {tessel::EXTENSION_H265, "h265"}};
    // Each pair is checked in both directions, including EXTENSION_NONE with the empty name.
    for (const auto& [value, name] : table) {
        EXPECT_EQ(gu::RecordingFileExtensionName(value), name);
        EXPECT_EQ(gu::RecordingFileExtensionFromName(name), value);
    }
    // Matching is exact: the upper-case name is rejected with a logic_error whose message quotes
    // the input, and a trailing space also fails.
    try {
        gu::RecordingFileExtensionFromName("RAW");
        FAIL() << "RAW must not match";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "No matching tessel::RecordingFileExtension enum value for name: 'RAW'");
    }
    EXPECT_THROW(gu::RecordingFileExtensionFromName("raw "), std::logic_error);
    try {
        // The reverse lookup throws too, and its message prints the numeric value.
        gu::RecordingFileExtensionName(static_cast<tessel::RecordingFileExtension>(4));
        FAIL() << "4 has no name";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "No matching file extension for tessel::RecordingFileExtension value: '4'");
    }
}

// Value 0x103 maps to "jpeg" just as 3 does; other values such as 6, 0xFF and 0x1FF raise
// runtime_error with one fixed message.
TEST(GeneralUtility, ExportFormatExtensionTable) {
    const std::pair<uint32_t, const char*> table[] = {{0, "raw"},  {1, "dng"},  {2, "tiff"},    {3, "jpeg"},
                                                      {4, "h264"}, {5, "h265"}, {0x103, "jpeg"}};
    for (const auto& [value, name] : table) {
        EXPECT_EQ(gu::ExportFormatExtension(value), name) << value;
    }
    for (uint32_t bad : {6u, 0xFFu, 0x1FFu}) {
        try {
            gu::ExportFormatExtension(bad);
            FAIL() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid ExportFormat");
        }
    }
}

// The text joins year, month, day, hour, minute, second and milliseconds with underscores;
// two-digit fields are zero-padded and milliseconds take three digits, so 10 ms becomes "010".
TEST(GeneralUtility, TimestampTextAndParsing) {
    const tessel::RecordingTimestamp t{2024, 3, 5, 7, 8, 9, 10};
    EXPECT_EQ(gu::TimestampToString(t), "2024_03_05_07_08_09_010");
    EXPECT_EQ(gu::ParseTimestamp("2024_03_05_07_08_09_010"), t);
    // Fewer than seven fields, or more as with the trailing underscore below, yield an all-zero
    // timestamp.
    EXPECT_EQ(gu::ParseTimestamp("2024_03_05"), tessel::RecordingTimestamp{});
    // With seven fields, parsing stops at the first non-numeric one: earlier fields are kept, and
    // that field and every later one stay zero, so "xx" in the day keeps only 2024 and 3.
    EXPECT_EQ(gu::ParseTimestamp("2024_03_05_07_08_09_x"),
              (tessel::RecordingTimestamp{2024, 3, 5, 7, 8, 9, 0}));
    EXPECT_EQ(gu::ParseTimestamp("2024_03_xx_07_08_09_010"),
              (tessel::RecordingTimestamp{2024, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(gu::ParseTimestamp("2024_03_05_07_08_09_010_"), tessel::RecordingTimestamp{});

    std::mt19937 rng(11);
    // The day is drawn up to 31 for any month, so the round trip checks the text format only, not
    // calendar validity.
    for (int i = 0; i < 500; ++i) {
        const tessel::RecordingTimestamp r{
            static_cast<int32_t>(1970 + rng() % 200), static_cast<int32_t>(1 + rng() % 12),
            static_cast<int32_t>(1 + rng() % 31),     static_cast<int32_t>(rng() % 24),
            static_cast<int32_t>(rng() % 60),         static_cast<int32_t>(rng() % 60),
            static_cast<int32_t>(rng() % 1000)};
        EXPECT_EQ(gu::ParseTimestamp(gu::TimestampToString(r)), r);
    }
}

TEST(GeneralUtility, SerialMacAndAddressTexts) {
    // Serials are zero-padded to eight digits, but wider values print in full: the largest 32-bit
    // value gives ten digits.
    EXPECT_EQ(gu::SerialToString(1234), "00001234");
    EXPECT_EQ(gu::SerialToString(4294967295u), "4294967295");
    // The MAC takes the low three bytes of the serial in lowercase hex after the maker prefix; the
    // top byte 0xAB is dropped.
    EXPECT_EQ(gu::MacFromSerial(0xAB123456u), std::string(platform::os::kMakerMacPrefix) + "-12-34-56");
    EXPECT_EQ(gu::MacFromSerial(0x0000000Au), std::string(platform::os::kMakerMacPrefix) + "-00-00-0a");
    // The lowest byte is printed first: 0x0100A8C0 reads C0, A8, 00, 01, giving 192.168.0.1.
    EXPECT_EQ(gu::Ipv4ToString(0x0100A8C0u), "192.168.0.1");
    EXPECT_EQ(gu::Ipv4ToString(0u), "0.0.0.0");
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // Unlike MacFromSerial, this formatter prints uppercase hex.
    EXPECT_EQ(gu::MacToString(mac), "00-1A-2B-3C-4D-5E");
}

TEST(GeneralUtility, StringAndNumberUtilities) {
    EXPECT_EQ(gu::ReplaceAll("a_b_c", "_", " "), "a b c");
    EXPECT_EQ(gu::ReplaceAll("aaa", "a", "aa"), "aaaaaa"); // resumes after the inserted text
    EXPECT_EQ(gu::CountOccurrences("aaaa", "aa"), 2u);     // non-overlapping
    EXPECT_EQ(gu::CountOccurrences("x", "_"), 0u);
    EXPECT_EQ(gu::ToWideString("ab"), L"ab");
    // The result is always strictly above the input, so an exact multiple such as 10 or 16
    // advances a whole step, and 0 gives the step itself.
    EXPECT_EQ(gu::NextMultiple(10, 5), 15u);
    EXPECT_EQ(gu::NextMultiple(11, 5), 15u);
    EXPECT_EQ(gu::NextMultiple(0, 8), 8u);
    EXPECT_EQ(gu::NextMultiple(16, 8), 24u);
    // The first argument becomes the high 32 bits, and SplitUint64 returns the halves in the same
    // high, low order.
    EXPECT_EQ(gu::MakeUint64(1, 2), 0x100000002ull);
    EXPECT_EQ(gu::SplitUint64(0x100000002ull), std::make_pair(1u, 2u));

    ::setenv("LUMORA_TEST_VAR", "value", 1);
    // The variable is process-wide, which is why the test removes it before ending.
    EXPECT_EQ(gu::GetEnvVar("LUMORA_TEST_VAR"), "value");
    ::setenv("LUMORA_TEST_VAR", std::string(256, 'x').c_str(), 1);
    // A 256-character value comes back empty, as an unset variable does, so an empty result does
    // not tell the two cases apart.
    EXPECT_EQ(gu::GetEnvVar("LUMORA_TEST_VAR"), "");
    ::unsetenv("LUMORA_TEST_VAR");
    EXPECT_EQ(gu::GetEnvVar("LUMORA_TEST_VAR"), "");
    // The text for code 2 must contain " : 2"; the rest of the message is not checked.
    EXPECT_NE(gu::ErrorCodeText(2).find(" : 2"), std::string::npos);
}

} // namespace

/*
 * Checks the bounded copy of text into fixed char fields and the reader that takes it back out:
 * long input is cut to the field width minus one, the rest of the field is zeroed, null sources
 * read as empty, unterminated sources and fields are read only to their width, and Result and
 * SystemMessage constructors apply the same cut.
 */
#include "tessel/TextField.h"
#include "tessel/CommonRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(TextField, CopyCutsAtTheFieldWidthAndTerminates) {
    struct Case {
        const char* name;
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        {"300 characters keep the first 255", std::string(300, 'x'), std::string(255, 'x')},
        {"256 characters keep the first 255", std::string(256, 'y'), std::string(255, 'y')},
        {"255 characters fit exactly", std::string(255, 'z'), std::string(255, 'z')},
        {"short text", "C:/captures/take_01", "C:/captures/take_01"},
        {"empty text", "", ""},
        {"copy stops at an embedded NUL", std::string("ab\0cd", 5), "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char field[256];
        // Pre-filling with 'Q' exposes any byte the copy fails to zero after the text.
        std::memset(field, 'Q', sizeof field); // an earlier, longer text
        GeneralUtility::CopyStringToCharArray(c.text, field);

        EXPECT_EQ(tessel::readText(field), c.stored);
        // Every byte from the text's end to the field's end must be NUL: 237 bytes, 19 through
        // 255, for the 19-character path.
        for (std::size_t i = c.stored.size(); i < sizeof field; ++i) {
            ASSERT_EQ(field[i], '\0') << "byte " << i << " after the text";
        }
    }
}

TEST(TextField, SourcesThatAreFieldsOrPointersAreReadSafely) {
    char field[16];

    const char unterminated[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // The 8-byte source has no terminator; all 8 characters arrive and the copy reads no further.
    GeneralUtility::CopyStringToCharArray(unterminated, field);
    EXPECT_EQ(tessel::readText(field), "abcdefgh");

    const char* none = nullptr;
    GeneralUtility::CopyStringToCharArray(none, field);
    EXPECT_EQ(tessel::readText(field), "");

    // 17 characters into 16 bytes keeps 15 plus the terminator.
    GeneralUtility::CopyStringToCharArray("192.168.100.200.1", field);
    EXPECT_EQ(tessel::readText(field), "192.168.100.200");
}

TEST(TextField, ReaderStopsAtTheFirstNulAndNeverLeavesTheField) {
    struct Record {
        char text[8];
        char next[8];
    } record;
    std::memcpy(record.text, "abcdefgh", 8); // a peer's field without terminator
    std::memcpy(record.next, "XYZ", 4);
    // All 8 bytes come back and nothing from next, which follows directly after.
    EXPECT_EQ(tessel::readText(record.text), "abcdefgh");

    const char withNul[8] = {'a', 'b', '\0', 'c', 'd', '\0', '\0', '\0'};
    EXPECT_EQ(tessel::readText(withNul), "ab");
}

TEST(TextField, ResultsAndSystemMessagesCutTheirTexts) {
    const tessel::Result result(tessel::FILE_IO, std::string(300, 'r'));
    EXPECT_EQ(result.error, tessel::FILE_IO);
    EXPECT_EQ(tessel::readText(result.message), std::string(255, 'r'));

    const tessel::SystemMessage message("Disk D: is almost full", tessel::LOG_WARNING);
    EXPECT_EQ(message.level, tessel::LOG_WARNING);
    EXPECT_EQ(tessel::readText(message.text), "Disk D: is almost full");
}

} // namespace

/*
 * Checks that TarnException can be caught as a std::exception whose what() gives exactly the
 * message. It also checks that its code and text stay the same through an exception_ptr rethrow,
 * copy construction and copy assignment.
 */
#include "frames/TarnException.h"
#include "tessel/Protocol.h"

#include <exception>
#include <gtest/gtest.h>

namespace {

TEST(TarnException, CaughtAsStandardExceptionGivesExactlyItsMessage) {
    const std::string message = "Failed to allocate cuda buffer of size 42. out of memory";
    try {
        throw TarnException(message, tessel::GENERAL);
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
        return;
    }
    FAIL() << "not caught as std::exception";
}

TEST(TarnException, CodeAndTextSurviveCopiesAndRethrowThroughExceptionPtr) {
    std::exception_ptr stored;
    try {
        throw TarnException("Output directory missing", tessel::FILE_IO);
    } catch (...) {
        stored = std::current_exception();
    }
    try {
        std::rethrow_exception(stored);
    } catch (const TarnException& e) {
        // The copy and the assignment over a different code and text must both give the original
        // FILE_IO code and message.
        const TarnException copy = e;
        EXPECT_EQ(copy.code, tessel::FILE_IO);
        EXPECT_STREQ(copy.what(), "Output directory missing");
        TarnException assigned("other", tessel::INVALID);
        assigned = copy;
        EXPECT_EQ(assigned.code, tessel::FILE_IO);
        EXPECT_STREQ(assigned.what(), "Output directory missing");
    }
}

} // namespace

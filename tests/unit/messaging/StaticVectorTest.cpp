/*
 * Checks the fixed-capacity list that records embed for the wire: its byte image on construction,
 * bounds errors that leave it untouched, slots that keep their bytes after shrinking, assign
 * cutting input to the capacity, counts from a peer clamped to the capacity, and text slots filled
 * by the bounded copy. Byte images come from the wiretest helpers, so each check is on what a peer
 * would receive as well as on the accessors.
 */
#include "WireBytes.h"

#include "tessel/CommonRecords.h"
#include "tessel/StaticVector.h"
#include "tessel/TextField.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using wiretest::Bytes;
using wiretest::fieldAt;

// 3 x 260 bytes leave a 4-byte gap before the count, which must be zero on the wire as well.
using MessageList = tessel::StaticVector<tessel::SystemMessage, 3>;
// 3 × 260 = 780 bytes of slots, padded to 784, plus the 8-byte count gives 792.
static_assert(sizeof(MessageList) == 792);

TEST(StaticVector, ConstructionZeroesEveryByteThenDefaultsEachSlotWithCountZero) {
    const Bytes bytes = wiretest::defaultBytes<MessageList>();

    Bytes expected(sizeof(MessageList), 0);
    for (std::size_t slot = 0; slot < 3; ++slot) {
        // SystemMessage level sits at 256 within each 260-byte slot, so slot 2's level byte is at
        // 776.
        expected[slot * 260 + 256] = tessel::LOG_ERROR; // a message slot defaults to error level
    }
    EXPECT_TRUE(wiretest::sameBytes(bytes, expected));
    EXPECT_EQ(fieldAt(bytes, 784, 8), 0) << "count sits at the first multiple of 8 after the slots";

    MessageList list;
    EXPECT_EQ(list.size(), 0u);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
}

TEST(StaticVector, RefusesToGoPastItsBoundsAndLeavesTheListUnchanged) {
    using List = tessel::StaticVector<tessel::ResponseInfo, 4>;
    struct Case {
        const char* name;
        std::size_t count;
        std::function<void(List&)> operation;
        std::string message;
    };
    // Each case fills a fresh list to count entries, snapshots its bytes, runs one out-of-bounds
    // operation and expects std::out_of_range with the exact message plus an unchanged byte image,
    // so no operation writes before it checks.
    const Case cases[] = {
        {"push_back on a full list", 4,
         [](List& l) {
             l.push_back({tessel::SUCCESS, 9});
         },
         "can't push_back already full"},
        {"emplace_back on a full list", 4, [](List& l) { l.emplace_back(tessel::SUCCESS, 9u); },
         "can't emplace_back already full"},
        {"pop_back on an empty list", 0, [](List& l) { l.pop_back(); }, "can't pop_back already empty"},
        {"resize to capacity + 1", 2, [](List& l) { l.resize(5); }, "count exceeds capacity"},
        {"at the count", 2, [](List& l) { (void)l.at(2); }, "pos out of range"},
        {"at a slot beyond the capacity", 4, [](List& l) { (void)l.at(4); }, "pos out of range"},
        {"const at on an empty list", 0, [](List& l) { (void)std::as_const(l).at(0); }, "pos out of range"},
        {"back on an empty list", 0, [](List& l) { (void)l.back(); }, "pos out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        List list;
        for (std::size_t i = 0; i < c.count; ++i) {
            list.push_back({tessel::SUCCESS, static_cast<tessel::serial_id_t>(100 + i)});
        }
        const Bytes before = wiretest::bytesOf(list);
        try {
            c.operation(list);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_TRUE(wiretest::sameBytes(wiretest::bytesOf(list), before));
    }
}

TEST(StaticVector, GivenUpSlotsKeepTheirBytesUntilSomethingIsConstructedInThem) {
    tessel::StaticVector<tessel::ResponseInfo, 4> list;
    list.push_back({tessel::SUCCESS, 11});
    list.push_back({tessel::CAM_OPEN, 22});
    list.pop_back();
    ASSERT_EQ(list.size(), 1u);

    // resize only moves the count: pop_back did not clear slot 1, so it still reads CAM_OPEN and
    // 22.
    list.resize(2); // growing again exposes what the slot held
    EXPECT_EQ(list.back().serial, 22u);
    EXPECT_EQ(list.back().error, tessel::CAM_OPEN);

    list.resize(1);
    // With no arguments emplace_back value-constructs the slot, replacing the leftover 22 with
    // ResponseInfo's default of GENERAL and serial 0.
    const tessel::ResponseInfo& fresh = list.emplace_back(); // constructed, not left over
    EXPECT_EQ(&fresh, &list[1]);
    EXPECT_EQ(fresh.error, tessel::GENERAL);
    EXPECT_EQ(fresh.serial, 0u);

    tessel::ResponseInfo& made = list.emplace_back(tessel::NOT_EXIST, 33u);
    EXPECT_EQ(made.error, tessel::NOT_EXIST);
    EXPECT_EQ(made.serial, 33u);
    EXPECT_EQ(list.size(), 3u);

    list.resize(0);
    list.resize(0); // resizing an empty list to 0 changes nothing
    EXPECT_TRUE(list.empty());
    // operator[] does not check against the count, so slot 2 still shows the 33 written before
    // both resizes.
    EXPECT_EQ(list[2].serial, 33u);
}

TEST(StaticVector, AssignTakesTheFirstCapacityElementsAndDropsTheRest) {
    std::vector<tessel::serial_id_t> serials(70);
    std::iota(serials.begin(), serials.end(), 1u);

    SerialList list;
    // 70 serials into 64 slots: the first 64 are kept, so the last slot holds 64 and the count
    // reads 64.
    list.assign(serials);
    static_assert(sizeof(SerialList) == 264, "the record does not grow with the input");
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(list.at(0), 1u);
    EXPECT_EQ(list.at(63), 64u);
    const Bytes bytes = wiretest::bytesOf(list);
    // Slot 63 sits at 63 × 4 = 252, and the count follows at 256, right after the 256 slot bytes.
    EXPECT_EQ(fieldAt(bytes, 252, 4), 64);
    EXPECT_EQ(fieldAt(bytes, 256, 8), 64);

    // A shorter sequence replaces the front; the slots after it keep what they held.
    list.assign({7u, 8u, 9u});
    EXPECT_EQ(std::vector<tessel::serial_id_t>(list.begin(), list.end()),
              (std::vector<tessel::serial_id_t>{7, 8, 9}));
    // Slot 3 still holds 4 from the earlier 70-element assign.
    EXPECT_EQ(list[3], 4u);

    list.assign(std::vector<tessel::serial_id_t>{});
    EXPECT_TRUE(list.empty());
}

TEST(StaticVector, CountAboveCapacityFromAPeerIsReadAsTheCapacity) {
    Bytes wire(sizeof(SerialList), 0);
    const uint64_t hostileCount = 1000;
    // Writes the count at 256, the offset the list itself uses.
    std::memcpy(wire.data() + 256, &hostileCount, sizeof hostileCount);

    SerialList list;
    std::memcpy(&list, wire.data(), wire.size());

    // size() clamps the stored 1000 to the capacity 64, so iteration and at stay within the 64
    // slots and push_back sees a full list.
    EXPECT_EQ(list.size(), 64u);
    EXPECT_EQ(std::distance(list.begin(), list.end()), 64);
    EXPECT_NO_THROW((void)list.at(63));
    EXPECT_THROW((void)list.at(64), std::out_of_range);
    EXPECT_THROW(list.push_back(1), std::out_of_range);
}

TEST(StaticVector, TextSlotsAreFilledWithTheBoundedCopy) {
    tessel::StaticVector<char[32], 128> names;
    // emplace_back returns the new char[32] slot; the 40-character string is cut to 31 characters
    // plus a terminator.
    GeneralUtility::CopyStringToCharArray(std::string(40, 'n'), names.emplace_back());
    const char exposure[32] = "ExposureTime";
    names.push_back(exposure);

    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(tessel::readText(names[0]), std::string(31, 'n'));
    EXPECT_EQ(tessel::readText(names.at(1)), "ExposureTime");
    EXPECT_THROW((void)names.at(2), std::out_of_range);
}

} // namespace

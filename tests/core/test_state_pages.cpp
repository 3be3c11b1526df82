// A machine's memory in pages, and marks on it, over two small blocks of bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/state_pages.h"

namespace {

constexpr uint32_t PAGE = STATE_PAGE_BYTES;

// Two blocks of four pages; the first page of the second is a device's own (kept at every mark).
struct Memory {
    std::vector<uint8_t> a = std::vector<uint8_t>(4 * PAGE, 1), b = std::vector<uint8_t>(4 * PAGE, 2);
    StatePages pages;
    Memory() {
        pages.AddBlock(a.data(), 4 * PAGE);
        pages.AddBlock(b.data(), 4 * PAGE, 1);
    }
    // A write said first, as every writer of the blocks says it.
    void Write(std::vector<uint8_t>& block, size_t at, uint8_t value, size_t count = 1) {
        pages.Writing(&block[at], count);
        std::memset(&block[at], value, count);
    }
};

TEST(StatePages, EachMarkKeepsThePagesWrittenAfterItAndPutsThemBack) {
    Memory m;
    StateMark first, second, pagesOnly(false);
    ASSERT_TRUE(m.pages.Set(first));
    ASSERT_TRUE(m.pages.Set(pagesOnly));
    // The device's page is kept at once; nothing else until it is written.
    EXPECT_EQ(first.PagesWritten(), std::vector<uint32_t>{4});
    m.Write(m.a, PAGE - 2, 7, 4);  // the end of page 0 and the start of page 1
    const auto atFirstA = std::vector<uint8_t>(4 * PAGE, 1);
    std::vector<uint8_t> atSecondA = m.a, atSecondB = m.b;
    ASSERT_TRUE(m.pages.Set(second));
    m.Write(m.a, 0, 9);
    m.Write(m.b, 3 * PAGE + 5, 9);
    m.b[10] = 3;  // the device's own page, unsaid
    EXPECT_EQ(first.PagesWritten(), (std::vector<uint32_t>{4, 0, 1, 7}));
    EXPECT_EQ(second.PagesWritten(), (std::vector<uint32_t>{4, 0, 7}));
    EXPECT_EQ(pagesOnly.PagesWritten(), first.PagesWritten());

    m.pages.Restore(second);
    EXPECT_EQ(m.a, atSecondA);
    EXPECT_EQ(m.b, atSecondB);
    m.pages.Restore(first);
    EXPECT_EQ(m.a, atFirstA);
    EXPECT_EQ(m.b, std::vector<uint8_t>(4 * PAGE, 2));
    // What the first put back, the second had kept first.
    m.pages.Restore(second);
    EXPECT_EQ(m.a, atSecondA);

    // A load writes only the pages whose bytes change.
    ASSERT_TRUE(m.pages.Set(first));
    std::vector<uint8_t> incoming = m.a;
    incoming[2 * PAGE + 1] = 0x55;
    m.pages.Load(m.a.data(), incoming.data(), incoming.size());
    EXPECT_EQ(m.a, incoming);
    EXPECT_EQ(first.PagesWritten(), (std::vector<uint32_t>{4, 2}));

    // Marks let go with their pages, and hold nothing after.
    m.pages.Clear();
    EXPECT_FALSE(first.Holds());
    m.Write(m.a, 0, 1);
}

TEST(StatePages, ADifferenceHoldsTheMarksBlocksThatDifferAndGoesBackToThem) {
    Memory m;
    StateMark mark;
    ASSERT_TRUE(m.pages.Set(mark));
    const std::vector<uint8_t> a = m.a, b = m.b;
    m.Write(m.a, PAGE + 64, 5, 70);   // blocks 1 and 2 of page 1
    m.Write(m.a, 3 * PAGE, 1, PAGE);  // written, and the same as before
    m.Write(m.b, 2 * PAGE + 4000, 6);
    std::vector<uint8_t> difference;
    ASSERT_TRUE(m.pages.Difference(mark, difference));
    // The outside bytes (none), then two pages: one of two blocks, one of one.
    EXPECT_EQ(difference.size(), 4 + 2 * 12 + 3 * StatePages::BLOCK_BYTES);
    const uint8_t* rest = nullptr;
    size_t restSize = 1;
    ASSERT_TRUE(m.pages.Apply(difference, rest, restSize));
    EXPECT_EQ(restSize, 0u);
    EXPECT_EQ(m.a, a);
    EXPECT_EQ(m.b, b);
    // A difference that does not fit the pages changes nothing.
    m.Write(m.a, 0, 8);
    std::vector<uint8_t> wrong = difference;
    std::memset(&wrong[4], 0xFF, 4);  // a page past the last
    EXPECT_FALSE(m.pages.Apply(wrong, rest, restSize));
    EXPECT_EQ(m.a[0], 8);
}

TEST(StatePages, BlockDifferencesAreRunsOfTheOlderBlocks) {
    std::vector<uint8_t> older(64 * 10, 0), newer = older;
    newer[64 * 2] = 1, newer[64 * 3 + 63] = 1, newer[64 * 9] = 1;
    std::vector<uint8_t> difference;
    ASSERT_TRUE(BlockDifference(older.data(), newer.data(), older.size(), difference));
    EXPECT_EQ(difference.size(), 8 + 2 * 64 + 8 + 64);
    ASSERT_TRUE(ApplyBlockDifference(newer.data(), newer.size(), difference));
    EXPECT_EQ(newer, older);
    EXPECT_FALSE(ApplyBlockDifference(newer.data(), 64 * 9, difference));  // a run past the end
}

}  // namespace

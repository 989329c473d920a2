/*
 * Checks the 16-bit image allocator through its exported calls, and its layout arithmetic
 * separately, so that totals beyond 32 bits are covered without allocating them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "cvbridge/cvbridge_exports.h"
#include "row_padded.h"

TEST(Malloc16s, StepIsPaddedTo64Bytes)
{
    const struct {
        int width;
        // 100 pixels are 200 bytes and round up to 256, while 32 pixels fill 64 bytes exactly and
        // gain no padding.
        int expectedStep;
    } cases[] = {{100, 256}, {32, 64}, {1, 64}, {33, 128}, {64, 128}};
    for (const auto& c : cases) {
        int step = -1;
        Ipp16s* p = IPPShare_ippiMalloc_16s_C1(c.width, 3, &step);
        ASSERT_NE(p, nullptr) << c.width;
        EXPECT_EQ(step, c.expectedStep) << c.width;
        // The whole step x height block belongs to the caller.
        std::memset(p, 0x11, static_cast<size_t>(step) * 3);
        IPPShare_ippiFree(p);
    }
}

TEST(Malloc16s, BadArgumentsGiveNull)
{
    // An arbitrary marker: it must survive the refused calls, which shows that they do not write
    // the step.
    int step = 12345;
    EXPECT_EQ(IPPShare_ippiMalloc_16s_C1(0, 5, &step), nullptr);
    EXPECT_EQ(IPPShare_ippiMalloc_16s_C1(5, 0, &step), nullptr);
    EXPECT_EQ(IPPShare_ippiMalloc_16s_C1(-5, 5, &step), nullptr);
    EXPECT_EQ(IPPShare_ippiMalloc_16s_C1(5, 5, nullptr), nullptr);
    EXPECT_EQ(step, 12345);
    // Releasing null has to return quietly.
    IPPShare_ippiFree(nullptr);
}

TEST(Malloc16s, LargePagesDoNotWrapTheSize)
{
    // step 65536 x 65537 rows is 2^32 + 65536 bytes: 65536 in 32 bits.
    size_t step = 0, total = 0;
    ASSERT_TRUE(RowPaddedLayout(32768, 65537, 2, step, total));
    EXPECT_EQ(step, 65536u);
    EXPECT_EQ(total, size_t(65536) * 65537);

    // A step that no int can report is refused.
    EXPECT_FALSE(RowPaddedLayout(0x7fffffff, 1, 2, step, total));
    int intStep = 0;
    EXPECT_EQ(IPPShare_ippiMalloc_16s_C1(0x7fffffff, 1, &intStep), nullptr);
}

// The box reductions beside the page set-up's own merge.
#include <gtest/gtest.h>

#include <vector>

#include "Muki/box_reductions.h"

namespace {

using muki::tagKTJMOJI;

// Corners are inclusive. The casts are needed because braces reject narrowing an int to 16 bits.
tagKTJMOJI Box(int x1, int y1, int x2, int y2) {
    return tagKTJMOJI{0, static_cast<uint16_t>(x1), static_cast<uint16_t>(y1), static_cast<uint16_t>(x2),
                      static_cast<uint16_t>(y2)};
}

// Plain vectors let a single EXPECT_EQ compare the corners of the whole list and print them on
// failure.
std::vector<std::vector<int>> Corners(tagKTJMOJI const* boxes, int n) {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < n; ++i) out.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
    return out;
}

TEST(BoxReductions, OrderByLeftThenTop) {
    const tagKTJMOJI a = Box(5, 9, 6, 10), b = Box(5, 3, 8, 4), c = Box(2, 50, 3, 60);
    // Equal left edges fall back to the top, 9 against 3; in the next check left edge 2 wins
    // despite its top of 50.
    EXPECT_EQ(muki::sort_cmpb(&a, &b), 1);
    EXPECT_EQ(muki::sort_cmpb(&c, &a), -1);
    EXPECT_EQ(muki::sort_cmpb(&a, &a), 0);
}

TEST(BoxReductions, MergesSharingAColumnWithinAWidth) {
    // [30..40] shares columns with [38..45]; [10..20] and [20..25] share column 20.
    tagKTJMOJI boxes[4] = {Box(30, 0, 40, 10), Box(20, 0, 25, 5), Box(10, 2, 20, 8), Box(38, 4, 45, 12)};
    // The boxes are reduced in place, with the survivors at the front. Both unions, 10..25 and
    // 30..45, are exactly 16 wide.
    int n = muki::reduce_box_with_max(boxes, 4, 16);
    EXPECT_EQ(Corners(boxes, n), (std::vector<std::vector<int>>{{10, 0, 25, 8}, {30, 0, 45, 12}}));
    // A narrower limit keeps boxes whose union would be wider.
    tagKTJMOJI again[4] = {Box(30, 0, 40, 10), Box(20, 0, 25, 5), Box(10, 2, 20, 8), Box(38, 4, 45, 12)};
    // At 15 both unions are one column too wide, so the boxes come back unmerged but sorted by
    // left edge.
    n = muki::reduce_box_with_max(again, 4, 15);
    EXPECT_EQ(Corners(again, n),
              (std::vector<std::vector<int>>{{10, 2, 20, 8}, {20, 0, 25, 5}, {30, 0, 40, 10}, {38, 4, 45, 12}}));
    EXPECT_EQ(muki::reduce_box_with_max(again, 0, 15), 0);
}

TEST(BoxReductions, MergesSharingARowWithinAHeight) {
    tagKTJMOJI boxes[3] = {Box(0, 0, 5, 10), Box(50, 10, 60, 20), Box(100, 30, 110, 40)};
    // Rows 0..10 and 10..20 share row 10, and their union is 21 high: it fits a limit of 21 but
    // not the 20 tried below.
    int n = muki::reduce_box_y_with_max(boxes, 3, 21);
    EXPECT_EQ(Corners(boxes, n), (std::vector<std::vector<int>>{{0, 0, 60, 20}, {100, 30, 110, 40}}));
    tagKTJMOJI tight[2] = {Box(0, 0, 5, 10), Box(50, 10, 60, 20)};
    EXPECT_EQ(muki::reduce_box_y_with_max(tight, 2, 20), 2);
}

TEST(BoxReductions, NearNeighboursOnOneRowMerge) {
    // Three empty columns between the first two; the third lies on other rows.
    tagKTJMOJI boxes[3] = {Box(0, 0, 9, 9), Box(13, 2, 20, 8), Box(25, 20, 30, 29)};
    int n = muki::reduce_near_h(boxes, 3, 3);
    EXPECT_EQ(Corners(boxes, n), (std::vector<std::vector<int>>{{0, 0, 20, 9}, {25, 20, 30, 29}}));
    tagKTJMOJI apart[2] = {Box(0, 0, 9, 9), Box(13, 2, 20, 8)};
    // Columns 10, 11 and 12 lie between the boxes, one more than a gap of 2 allows.
    EXPECT_EQ(muki::reduce_near_h(apart, 2, 2), 2);
    tagKTJMOJI touching[2] = {Box(0, 0, 9, 9), Box(10, 2, 20, 8)};
    EXPECT_EQ(muki::reduce_near_h(touching, 2, 0), 1) << "gap 0: boxes side by side";
    // The columns overlap, but rows 0..9 and 10..18 have none in common, so the boxes stay apart.
    tagKTJMOJI otherRows[2] = {Box(0, 0, 9, 9), Box(5, 10, 20, 18)};
    EXPECT_EQ(muki::reduce_near_h(otherRows, 2, 5), 2);
}

}  // namespace

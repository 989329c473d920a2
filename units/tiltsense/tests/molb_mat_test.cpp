// Reference-counted matrices and the fixed-point resize kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <opencv2/imgproc.hpp>

#include "molb_mat.h"

namespace molb {
namespace {

using Mat8 = CMat<unsigned char>;

TEST(CMat, ViewOutlivesItsReleasedParent) {
    Mat8 view;
    {
        Mat8 parent;
        parent.Init(4, 5, 1);
        for (int i = 0; i < 20; ++i) parent.data[i] = static_cast<unsigned char>(i);
        // The view starts at row 1, column 2 of rows five wide, so its first pixel is 1 * 5 + 2 =
        // 7 and its last is 2 * 5 + 4 = 14. It keeps the parent's step of 5.
        view = parent.View(1, 2, 2, 3);
        EXPECT_EQ(2, *parent.refcount);
        // The parent is released here and destroyed at the end of the scope, yet the count may
        // fall only once, from 2 to 1.
        parent.Release();
        EXPECT_EQ(nullptr, parent.data);
    }
    ASSERT_NE(nullptr, view.refcount);
    EXPECT_EQ(1, *view.refcount);
    EXPECT_EQ(7, view.at(0, 0));
    EXPECT_EQ(14, view.at(1, 2));
    EXPECT_EQ(5, view.step);
}

TEST(CMat, WrapperFreesNothingSelfAssignmentChangesNothing) {
    unsigned char memory[6] = {1, 2, 3, 4, 5, 6};
    Mat8 w = Mat8::Wrap(memory, 2, 3, 1, 3);
    Mat8 copy = w;
    copy.Release();
    w.Release();
    EXPECT_EQ(1, memory[0]);  // still ours, untouched

    Mat8 m;
    m.Init(2, 2, 1);
    const Mat8& alias = m;
    // Dropping the old block before taking the new one would free the only reference here, so the
    // count must still be 1 afterwards.
    m = alias;
    EXPECT_EQ(1, *m.refcount);
    EXPECT_EQ(2, m.rows);
}

TEST(CMat, CloneIsCompactMeanOfNoRowsIsNaN) {
    Mat8 parent;
    parent.Init(3, 6, 1);
    for (int i = 0; i < 18; ++i) parent.data[i] = static_cast<unsigned char>(10 * i);
    // Rows 1 and 2, columns 1 to 3 of a six-wide parent are elements 7 to 9 and 13 to 15, hence 70
    // to 90 and 130 to 150 in the mean.
    Mat8 view = parent.View(1, 1, 2, 3);
    Mat8 clone = view.Clone();
    EXPECT_EQ(3, clone.step);
    EXPECT_NE(parent.block, clone.block);
    EXPECT_EQ(view.at(1, 2), clone.at(1, 2));
    EXPECT_DOUBLE_EQ((70 + 80 + 90 + 130 + 140 + 150) / 6.0, view.Mean()[0]);
    Mat8 empty = parent.View(0, 0, 0, 3);
    EXPECT_TRUE(std::isnan(empty.Mean()[0]));
    CMat<float> f;
    view.ConvertTo(&f, 2.0, -1.0);
    // Scale, then shift: 70 * 2 - 1 = 139.
    EXPECT_EQ(139.0f, f.at(0, 0));
}

TEST(CMat, FloatReleaseOfSharedBlockKeepsIt) {
    CMat<float> a;
    a.Init(2, 2, 1);
    a.data[0] = 3.5f;
    CMat<float> b = a;
    a.Release();
    EXPECT_EQ(0, a.rows);
    EXPECT_EQ(3.5f, b.data[0]);
    EXPECT_EQ(1, *b.refcount);
}

// The same seed gives the same pixels on each run, since the standard fixes the output of mt19937.
Mat8 RandomImage(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    Mat8 m;
    m.Init(rows, cols, 1);
    for (int i = 0; i < rows * cols; ++i) m.data[i] = static_cast<unsigned char>(rng() & 255);
    return m;
}

TEST(ResizeImage, SameSizeBilinearIsTheIdentity) {
    Mat8 src = RandomImage(13, 29, 1), dst;
    ResizeImage(src, &dst, CSize<int>{29, 13}, RESIZE_BILINEAR);
    for (int i = 0; i < 13 * 29; ++i) ASSERT_EQ(src.data[i], dst.data[i]);
}

TEST(ResizeImage, WithinOneOfOpenCv) {
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {{57, 31, 81, 21}, {200, 40, 81, 21}, {81, 21, 81, 21}, {30, 90, 23, 21}, {17, 17, 90, 40}};
    for (const Case& c : cases) {
        Mat8 src = RandomImage(c.sh, c.sw, c.sw + c.dw);
        // The OpenCV header borrows the pixels without copying and assumes packed rows, so src
        // must outlive it and have a step equal to its width.
        cv::Mat in(c.sh, c.sw, CV_8U, src.data);
        for (ResizeMethod method : {RESIZE_BILINEAR, RESIZE_NEAREST}) {
            Mat8 dst;
            ResizeImage(src, &dst, CSize<int>{c.dw, c.dh}, method);
            cv::Mat ref;
            cv::resize(in, ref, cv::Size(c.dw, c.dh), 0, 0, method == RESIZE_BILINEAR ? cv::INTER_LINEAR : cv::INTER_NEAREST);
            for (int y = 0; y < c.dh; ++y)
                for (int x = 0; x < c.dw; ++x)
                    ASSERT_LE(std::abs(int(dst.at(y, x)) - int(ref.at<uchar>(y, x))), 1)
                        << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " method " << method << " at " << x
                        << "," << y;
        }
    }
}

TEST(ResizeImage, BicubicLastColumnRuleAndUnknownMethod) {
    // 4 -> 8: destination position 7 maps to 3.25, beyond the last source
    // pixel. As a column it copies the last column; as a row it is
    // interpolated over rows 2, 3, 3, 3 with the weights of t = 0.25
    // (-216, 1800, 536, -72): (-216 200 + 2264 100) 2048 + 2^21 >> 22 = 89.
    const unsigned char v[4] = {0, 40, 200, 100};
    Mat8 row, column;
    row.Init(1, 4, 1);
    column.Init(4, 1, 1);
    for (int i = 0; i < 4; ++i) row.data[i] = column.data[i] = v[i];
    Mat8 wide, tall;
    ResizeImage(row, &wide, CSize<int>{8, 1}, RESIZE_BICUBIC);
    ResizeImage(column, &tall, CSize<int>{1, 8}, RESIZE_BICUBIC);
    EXPECT_EQ(100, wide.at(0, 7));
    // The weights of row 3 add up to 1800 + 536 - 72 = 2264. The sum 183200 / 2048 is 89.45, and
    // adding the rounding half gives 89.95, which the shift cuts to 89.
    EXPECT_EQ(89, tall.at(7, 0));
    Mat8 unknown;
    // The output owns a buffer beforehand, so the null pointer below shows that an unknown method
    // drops it instead of leaving old pixels.
    unknown.Init(1, 8, 1);
    ResizeImage(row, &unknown, CSize<int>{8, 1}, static_cast<ResizeMethod>(7));
    EXPECT_EQ(nullptr, unknown.data);
}

}  // namespace
}  // namespace molb

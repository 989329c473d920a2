/*
 * Exercises the page-level calls that create, turn, deskew, resize and unite VDLIMG images. The
 * page tests wrap a cv::Mat with PageOf, describe it with GeometryOf, pass the geometry as a
 * pointer to a pointer, and compare the pixels seen through MatOf with OpenCV's result or with a
 * crop of the source. A result arrives through an output pointer, which goes into a Page once the
 * return code has been asserted, so the pointer is not used after a failed call. The refusal cases
 * check both the code and that the output pointer kept its old value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "testkit/page_generator.h"
#include "vdl_pages.h"

namespace {

// Row sizes differ between the two creators: at 24 bits a row of 101 pixels takes exactly 303
// bytes from the plain one and 304, the next multiple of four, from the unite one.
TEST(VdlImage, RowBytesPerDepth)
{
    // The other depths expect padded rows from both creators: 5 pixels at 32 bits need 20 bytes
    // and get 32, and 100 pixels at 1 bit need 13 and get 16. Depth 40 gives the same 32 bytes for
    // 17 pixels as depth 8 does.
    struct Case {
        int width, depth, rowBytes, uniteRowBytes;
    } cases[] = {{101, 24, 303, 304}, {100, 1, 16, 16}, {5, 32, 32, 32}, {17, 8, 32, 32}, {17, 40, 32, 32}};
    for (const Case& c : cases) {
        // VDLRect is initialised in the order top, left, bottom, right, so this is 3 rows of
        // c.width pixels.
        const VDLRect rect{0, 0, 3, c.width};
        VDLIMG* page = nullptr;
        ASSERT_EQ(CreateNewVDLIMGPtr(&page, &rect, c.depth), 0);
        EXPECT_EQ(page->rowBytes, c.rowBytes) << c.depth;
        EXPECT_EQ(page->size, 3 * c.rowBytes);
        EXPECT_EQ(page->width, c.width);
        EXPECT_EQ(page->height, 3);
        DisposeVDLIMG(page);
        VDLIMG* unite = nullptr;
        ASSERT_EQ(CreateNewVDLIMGPtrForUnite(&unite, &rect, c.depth), 0);
        EXPECT_EQ(unite->rowBytes, c.uniteRowBytes) << c.depth;
        DisposeVDLIMG(unite);
    }
}

TEST(VdlImage, RefusalsLeaveTheOutputUntouched)
{
    // The output starts at a real object and not at null, so a refusal that cleared or replaced it
    // would show.
    VDLIMG marker{};
    VDLIMG* out = &marker;
    const VDLRect rect{0, 0, 3, 3};
    EXPECT_EQ(CreateNewVDLIMGPtr(&out, &rect, 16), -50) << "unknown depth";
    EXPECT_EQ(out, &marker);
    EXPECT_EQ(CreateNewVDLIMGPtr(&out, nullptr, 8), -50);
    EXPECT_EQ(CreateNewVDLIMGPtr(nullptr, &rect, 8), -50);
    // 70000 x 3 bytes per row still fits an int32, but 70000 such rows make 14.7e9 bytes. The
    // refusal therefore has its own code, -108, apart from the -50 for bad arguments.
    const VDLRect huge{0, 0, 70000, 70000};
    EXPECT_EQ(CreateNewVDLIMGPtr(&out, &huge, 24), -108) << "above int32 bytes";
    EXPECT_EQ(out, &marker);
    DisposeVDLIMG(nullptr);
    VDLRect set{};
    // The setter takes left, top, right, bottom, which is not the order of the aggregate
    // initialiser; comparing by field name keeps the two apart.
    VDLSetRect(&set, 1, 2, 3, 4);
    EXPECT_EQ(set.left, 1);
    EXPECT_EQ(set.top, 2);
    EXPECT_EQ(set.right, 3);
    EXPECT_EQ(set.bottom, 4);
}

TEST(PageRotation, RightAnglesAgainstOpenCV)
{
    // 90.7 counts as 90 while 89.9 is refused, which fits an angle whose fraction is dropped
    // before it is compared. Negative angles are the same turns the other way round, and 0 is
    // refused rather than copied.
    struct Case {
        double angle;
        int code;  // -1: refused
    } cases[] = {{90, cv::ROTATE_90_CLOCKWISE},
                 {-270, cv::ROTATE_90_CLOCKWISE},
                 {180, cv::ROTATE_180},
                 {-180, cv::ROTATE_180},
                 {270, cv::ROTATE_90_COUNTERCLOCKWISE},
                 {-90, cv::ROTATE_90_COUNTERCLOCKWISE},
                 {89.9, -1},
                 {90.7, cv::ROTATE_90_CLOCKWISE},
                 {0, -1}};
    for (int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
        // Unequal sides make a quarter turn change the shape from 13 x 7 to 7 x 13, so a result
        // with the sides not swapped cannot match.
        const cv::Mat m = Pattern(13, 7, type);
        Page src = PageOf(m);
        ImageGeometry g = GeometryOf(m);
        ImageGeometry* handle = &g;
        for (const Case& c : cases) {
            VDLIMG* dst = nullptr;
            const int16_t rc = RotateImageWithIPP(src.get(), &handle, &dst, c.angle);
            if (c.code < 0) {
                EXPECT_EQ(rc, -3) << c.angle;
                EXPECT_EQ(dst, nullptr);
                continue;
            }
            // This has to stop the test on failure, because the lines below dereference the
            // result.
            ASSERT_EQ(rc, 0) << c.angle;
            Page out(dst);
            cv::Mat expected;
            cv::rotate(m, expected, c.code);
            EXPECT_EQ(cv::norm(MatOf(*out), expected, cv::NORM_INF), 0) << "angle " << c.angle << " type " << type;
        }
    }
}

TEST(PageRotation, ShiftsForARotationAboutAPoint)
{
    double xs = 1, ys = 1;
    // For 90 degrees the cosine is 0 and the sine 1, so the shifts are 10 - 20 = -10 and 20 + 10 =
    // 30. The cosine is not exactly zero in floating point, hence the tolerance.
    VDLMac_ippiGetRotateShift(10, 20, 90, &xs, &ys);
    EXPECT_NEAR(xs, -10, 1e-9);
    EXPECT_NEAR(ys, 30, 1e-9);
    // The variables still hold -10 and 30 here, so the zeros below prove that the call wrote them.
    VDLMac_ippiGetRotateShift(10, 20, 0, &xs, &ys);
    EXPECT_NEAR(xs, 0, 1e-12);
    EXPECT_NEAR(ys, 0, 1e-12);
    VDLMac_ippiGetRotateShift(10, 20, 90, nullptr, &ys);  // nothing written, no crash
}

TEST(PageRotation, DeskewByZeroReproducesThePage)
{
    // Unlike RotateImageWithIPP, which refuses 0, the deskew accepts it and must return the same
    // pixels with no interpolation error.
    for (int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
        const cv::Mat m = Pattern(21, 11, type);
        Page src = PageOf(m);
        ImageGeometry g = GeometryOf(m);
        ImageGeometry* handle = &g;
        VDLIMG* dst = nullptr;
        ASSERT_EQ(DeskewImageWithIPP(src.get(), &handle, &dst, 0.0, 0, 0), 0);
        Page out(dst);
        EXPECT_EQ(cv::norm(MatOf(*out), m, cv::NORM_INF), 0) << type;
    }
}

TEST(PageRotation, FillColourPerDepth)
{
    // The fill depends on the channel count: one channel gets 0 even when white is asked for, and
    // four channels get 0 in the first and 255 in the other three.
    struct Case {
        int type;
        bool white;
        cv::Scalar corner;
    } cases[] = {
        {CV_8UC1, true, cv::Scalar(0)},
        {CV_8UC3, false, cv::Scalar(0, 0, 0)},
        {CV_8UC3, true, cv::Scalar(255, 255, 255)},
        {CV_8UC4, true, cv::Scalar(0, 255, 255, 255)},
    };
    for (const Case& c : cases) {
        // The page is 128 throughout, which is none of the fill values. Turned by 45 degrees about
        // its centre, the square reaches 20 pixels along the diagonal, while the corner lies about
        // 28 away, so the corner pixel can come only from the fill.
        const cv::Mat m(41, 41, c.type, cv::Scalar::all(128));
        Page src = PageOf(m);
        ImageGeometry g = GeometryOf(m);
        ImageGeometry* handle = &g;
        VDLIMG* dst = nullptr;
        ASSERT_EQ(DeskewImageWithIPP(src.get(), &handle, &dst, 45.0, 0, c.white ? 1 : 0), 0);
        Page out(dst);
        const cv::Mat turned = MatOf(*out);
        EXPECT_EQ(cv::norm(turned(cv::Rect(0, 0, 1, 1)), cv::Mat(1, 1, c.type, c.corner), cv::NORM_INF), 0)
            << "type " << c.type << " white " << c.white;
        EXPECT_EQ(cv::norm(turned(cv::Rect(20, 20, 1, 1)), cv::Mat(1, 1, c.type, cv::Scalar::all(128)), cv::NORM_INF),
                  0)
            << "the centre keeps the page";
    }
}

TEST(PageRotation, RectangleAndPivotForms)
{
    // A quarter turn of an odd square about its centre has whole shifts: the
    // rectangle form over the whole page equals the plain deskew and OpenCV's
    // counter-clockwise turn.
    const cv::Mat m = Pattern(31, 31, CV_8UC3);
    Page src = PageOf(m);
    ImageGeometry g = GeometryOf(m);
    ImageGeometry* handle = &g;
    VDLIMG *plain = nullptr, *rect = nullptr;
    // A positive angle turns counter-clockwise here, opposite to RotateImageWithIPP, where 90 is
    // clockwise. The pixel at (0, 0) lands on (0, 30), a whole position, so exact equality can be
    // asked of an interpolating call.
    ASSERT_EQ(DeskewImageWithIPP(src.get(), &handle, &plain, 90.0, 0, 0), 0);
    VDLRect whole{0, 0, 31, 31};
    ASSERT_EQ(DeskewImageWithIPPEx(src.get(), &handle, &rect, 90.0, 0, 0, &whole), 0);
    Page a(plain), b(rect);
    cv::Mat ccw;
    cv::rotate(m, ccw, cv::ROTATE_90_COUNTERCLOCKWISE);
    EXPECT_EQ(cv::norm(MatOf(*a), ccw, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(MatOf(*b), ccw, cv::NORM_INF), 0);

    // A rectangle above and left of the page moves in; the caller sees it.
    VDLRect outside{-4, -6, 10, 20};
    VDLIMG* moved = nullptr;
    ASSERT_EQ(DeskewImageWithIPPEx(src.get(), &handle, &moved, 0.0, 0, 0, &outside), 0);
    Page c(moved);
    // The rectangle moves without shrinking: its height stays 10 + 4 = 14 and its width 20 + 6 =
    // 26.
    EXPECT_EQ(outside.top, 0);
    EXPECT_EQ(outside.left, 0);
    EXPECT_EQ(outside.bottom, 14);
    EXPECT_EQ(outside.right, 26);
    EXPECT_EQ(c->width, 26);
    EXPECT_EQ(c->height, 14);
    // The shifts used the rectangle as given: the page lands 6 right and 4 down.
    EXPECT_EQ(cv::norm(MatOf(*c)(cv::Rect(6, 4, 20, 10)), m(cv::Rect(0, 0, 20, 10)), cv::NORM_INF), 0);

    // The pivot form puts the pivot at the result's origin.
    VDLRect size{0, 0, 8, 9};
    // The size is 8 rows by 9 columns, and the pivot is given as x = 10, y = 5, hence the crop of
    // 9 x 8 at (10, 5).
    VDLIMG* pivoted = nullptr;
    ASSERT_EQ(DeskewImageWithIPPExWithShirftPoint(src.get(), &handle, &pivoted, 0.0, 0, 0, &size, 10, 5), 0);
    Page d(pivoted);
    EXPECT_EQ(cv::norm(MatOf(*d), m(cv::Rect(10, 5, 9, 8)), cv::NORM_INF), 0);
}

TEST(PageRotation, TurnedAndTurnedBackKeepsTheInterior)
{
    // At 300 dpi; two bilinear passes blur finer print more (measured 3.3
    // levels at 200 dpi, 6.5 at 100 dpi, as OpenCV's own warp gives).
    testkit::PageSpec spec;
    spec.dpi = 300;
    spec.content = testkit::Content::Mixed;
    const testkit::Page generated = testkit::GeneratePage(spec);
    const cv::Mat& rgb = generated.image;
    Page src = PageOf(rgb);
    ImageGeometry g = GeometryOf(rgb);
    ImageGeometry* handle = &g;
    for (double s : {3.0, -7.5, 15.0}) {
        VDLIMG *there = nullptr, *back = nullptr;
        ASSERT_EQ(DeskewImageWithIPP(src.get(), &handle, &there, s, 0, 1), 0);
        Page t(there);
        // The second pass works on the output of the first, so the difference measured below holds
        // the blur of both passes.
        ASSERT_EQ(DeskewImageWithIPP(t.get(), &handle, &back, -s, 0, 1), 0);
        Page b(back);
        // The interior: a quarter of the page in from every side.
        const cv::Rect inner(rgb.cols / 4, rgb.rows / 4, rgb.cols / 2, rgb.rows / 2);
        // Corners turned out of the first result are lost and come back as fill, so comparing
        // whole pages would measure the fill and not the interpolation.
        cv::Mat diff;
        cv::absdiff(MatOf(*b)(inner), rgb(inner), diff);
        const cv::Scalar mean = cv::mean(diff);
        const double mad = (mean[0] + mean[1] + mean[2]) / 3;
        // Recorded before the check, so that the measured value reaches the report of a passing
        // run too.
        RecordProperty("mad_" + std::to_string(s), std::to_string(mad));
        EXPECT_LE(mad, 3.0) << "skew " << s;
    }
}

TEST(PageRotation, RotateWorkerShiftsAndFills)
{
    // Angle 0 with shifts (3, 2): the region moves right and down, black behind.
    const cv::Mat m = Pattern(10, 6, CV_8UC1);
    // The 7 in the output beforehand means that the zeros counted below were written by the call.
    cv::Mat out(6, 10, CV_8UC1, cv::Scalar(7));
    ASSERT_EQ(VDLMac_ippiRotate_8u_C1R(m.data, IppiSize{10, 6}, int(m.step), IppiRect{0, 0, 10, 6}, out.data,
                                       int(out.step), IppiRect{0, 0, 10, 6}, 0.0, 3.0, 2.0, 0),
              0);
    EXPECT_EQ(cv::norm(out(cv::Rect(3, 2, 7, 4)), m(cv::Rect(0, 0, 7, 4)), cv::NORM_INF), 0);
    EXPECT_EQ(cv::countNonZero(out(cv::Rect(0, 0, 3, 6))), 0);
    EXPECT_EQ(VDLMac_ippiRotate_8u_C1R(m.data, IppiSize{10, 6}, int(m.step), IppiRect{0, 0, 11, 6}, out.data,
                                       int(out.step), IppiRect{0, 0, 10, 6}, 0.0, 0.0, 0.0, 0),
              -50)
        << "a region wider than the image";
}

TEST(PageResize, WidthAndContent)
{
    // With one colour all over, interpolation cannot change a value, so the content check is exact
    // at any scale.
    const cv::Mat m(30, 1000, CV_8UC3, cv::Scalar(10, 20, 30));
    Page src = PageOf(m);
    VDLIMG* dst = nullptr;
    ASSERT_EQ(ResizeImageWithIPPEx(src.get(), &dst, 300, 200), 0);
    Page out(dst);
    // 1000 x 200 / 300 is 666.67 and the fraction is dropped.
    EXPECT_EQ(out->width, 666);
    EXPECT_EQ(out->height, 20);
    EXPECT_EQ(cv::norm(MatOf(*out), cv::Mat(20, 666, CV_8UC3, cv::Scalar(10, 20, 30)), cv::NORM_INF), 0);
    src->depth = 16;
    VDLIMG* none = nullptr;
    EXPECT_EQ(ResizeImageWithIPPEx(src.get(), &none, 300, 200), -2);
    EXPECT_EQ(none, nullptr);

    // OpenCV resizes the cropped region alone, so a match shows that no pixel from around the
    // region was blended in. The factors 9.0 disagree with the true ratios, 4/3 and 4, so the
    // scale must come from the two sizes.
    const cv::Mat region = Pattern(6, 5, CV_8UC3);
    cv::Mat expected, got(8, 4, CV_8UC3);
    cv::resize(region(cv::Rect(1, 1, 3, 2)), expected, cv::Size(4, 8), 0, 0, cv::INTER_LINEAR);
    ASSERT_EQ(IPPMini_ippiResize_8u_C3R(region.data, IppiSize{6, 5}, int(region.step), IppiRect{1, 1, 3, 2}, got.data,
                                        int(got.step), IppiSize{4, 8}, 9.0, 9.0, 0),
              0);
    EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0);
    EXPECT_EQ(IPPMini_ippiResize_8u_C3R(region.data, IppiSize{6, 5}, int(region.step), IppiRect{0, 0, 7, 2},
                                        got.data, int(got.step), IppiSize{4, 8}, 1, 1, 0),
              -5);
}

TEST(PageUnite, SourceDrawnOntoATargetCanvas)
{
    // Centre on centre puts the 20 x 10 source at (40 - 20) / 2 = 10 and (30 - 10) / 2 = 10 on the
    // 40 x 30 canvas.
    const cv::Mat source(10, 20, CV_8UC3, cv::Scalar(40, 50, 60));
    UniteImage src{source.data, 24, 20, 10, int(source.step)};
    uint8_t previous = 0;
    UniteImage target{&previous, 24, 40, 30, 120};  // canvas rows of 120 bytes
    VDLIMG* out = nullptr;
    ASSERT_EQ(UniteImageIplRotateImage(&target, &src, 0.0, &out), 0);
    Page canvas(out);
    // The target is repointed at the pixels of the returned image; it holds no copy of its own.
    EXPECT_EQ(target.pixels, canvas->pixels);
    const cv::Mat drawn = MatOf(*canvas);
    EXPECT_EQ(cv::norm(drawn(cv::Rect(10, 10, 20, 10)), source, cv::NORM_INF), 0) << "centre on centre";
    EXPECT_EQ(cv::norm(drawn(cv::Rect(0, 0, 40, 10)), cv::Mat(10, 40, CV_8UC3, cv::Scalar::all(255)),
                       cv::NORM_INF),
              0)
        << "white around it";

    // A target step beyond the canvas rows fails after the canvas was made:
    // the target keeps its pixel pointer.
    UniteImage wide{&previous, 24, 40, 30, 200};
    VDLIMG* none = nullptr;
    EXPECT_EQ(UniteImageIplRotateImage(&wide, &src, 0.0, &none), -1001);
    EXPECT_EQ(wide.pixels, &previous);
    EXPECT_EQ(none, nullptr);
    UniteImage sixteen{&previous, 16, 40, 30, 120};
    EXPECT_EQ(UniteImageIplRotateImage(&sixteen, &src, 0.0, &none), -1001);
    EXPECT_EQ(UniteImageIplRotateImage(nullptr, &src, 0.0, &none), -1001);
}

}  // namespace

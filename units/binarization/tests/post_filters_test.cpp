// The post-filter stage: which filters the parameter block and mode word
// ask for, in which order, the sizes, stain removal, and bands against one
// pass.
#include "bands.h"
#include "bin_params.h"
#include "device_param.h"
#include "morphology.h"
#include "pipeline.h"
#include "post_filters.h"
#include "stain_removal.h"
#include "test_support.h"
#include "testkit/image_io.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace binarization;
using Image = std::vector<unsigned char>;

// A two-level picture with strokes, gaps, thin lines and specks of 1 to 6
// pixels: every filter changes something.
Image Fixture(int width, int height) {
    Image page(static_cast<std::size_t>(width) * height, 1);
    auto black = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h && y < height; ++y)
            for (int x = x0; x < x0 + w && x < width; ++x) page[y * width + x] = 0;
    };
    for (int i = 0; i < height / 12; ++i) {
        const int y = 6 + i * 12;
        black(5, y, width / 3, 3);                             // a stroke ...
        black(width / 3 + 6 + i % 3, y, width / 3, 3);         // ... with a gap of 1 to 3
        black(width / 3 * 2 + 12, y + 1, 40, 1);   // a thin line
        black(9 + (i * 37) % (width - 20), y + 6, 1 + i % 6, 1 + i % 4);  // a speck
    }
    return page;
}

// The filters of each row, composed by hand in the stage's order.
enum Filter { kStain = 1, kCouple = 2, kLine = 4 };

// dst and the work image start as copies of the page; the filters run in
// the order stain removal, coupling, line filter, each reading what the one
// before left.
Image Compose(const Image& src, int w, int h, int set, int stainSize, int coupleSize, int lineSize) {
    Image dst(src), work(src);
    const unsigned char* s = src.data();
    auto stain = [&](const unsigned char* in, unsigned char* out) {
        EXPECT_EQ(RemoveStainNew(in, out, h, w, stainSize, nullptr), 0);
    };
    auto couple = [&](const unsigned char* in, unsigned char* out) {
        EXPECT_EQ(CouplayFilterIpp(in, out, h, w, coupleSize), 0);
    };
    auto line = [&](const unsigned char* in, unsigned char* out) {
        EXPECT_EQ(LineFilterIpp(in, out, h, w, lineSize), 0);
    };
    switch (set) {
    case kStain: stain(s, dst.data()); break;
    case kCouple: couple(s, dst.data()); break;
    case kLine: line(s, dst.data()); break;
    case kStain | kCouple: stain(s, work.data()); couple(work.data(), dst.data()); break;
    case kStain | kLine: stain(s, work.data()); line(work.data(), dst.data()); break;
    case kCouple | kLine: couple(s, work.data()); line(work.data(), dst.data()); break;
    default: stain(s, dst.data()); couple(dst.data(), work.data()); line(work.data(), dst.data()); break;
    }
    return dst;
}

struct ChoiceCase {
    const char* name;
    int txt, connect, noise, lineAdd;
    unsigned mode;
    int set;  // 0: no filter in force
    int stainSize, coupleSize, lineSize;
};

class PostFilters : public bintest::WithPrimitives {};

TEST_F(PostFilters, ChoiceAndOrderOfFilters) {
    const ChoiceCase cases[] = {
        {"nothing asked", 0, 0, 0, 0, 0x3, 0, 0, 0, 0},
        {"text without mode bit", 2, 0, 0, 0, 0x3, 0, 0, 0, 0},
        {"connect without mode bit", 0, 3, 0, 0, 0x3, 0, 0, 0, 0},
        {"line addition without mode bit", 0, 0, 0, 2, 0x3, 0, 0, 0, 0},
        {"stain", 0, 0, 5, 0, 0x3, kStain, 5, 0, 0},
        {"stain 45 is 30", 0, 0, 45, 0, 0x3, kStain, 30, 0, 0},
        {"coupling Txt 1", 1, 0, 0, 0, 0xB, kCouple, 0, 3, 0},
        {"coupling Txt 9 is 7", 9, 0, 0, 0, 0xB, kCouple, 0, 7, 0},
        {"line Connect 2", 0, 2, 0, 0, 0x13, kLine, 0, 0, 2},
        {"line Connect 9 is 6", 0, 9, 0, 0, 0x13, kLine, 0, 0, 6},
        {"line Connect -1 thins", 0, -1, 0, 0, 0x13, kLine, 0, 0, -1},
        {"line addition", 0, 1, 0, 2, 0x53, kLine, 0, 0, 3},
        {"line addition alone", 0, 5, 0, -2, 0x43, kLine, 0, 0, -2},
        {"line values cancel", 0, 2, 0, -2, 0x53, 0, 0, 0, 0},
        {"stain and coupling", 2, 0, 4, 0, 0xB, kStain | kCouple, 4, 4, 0},
        {"stain and line", 0, 2, 4, 0, 0x13, kStain | kLine, 4, 0, 2},
        {"coupling and line", 3, -2, 0, 0, 0x1B, kCouple | kLine, 0, 5, -2},
        {"all three", 3, 2, 6, 0, 0x1B, kStain | kCouple | kLine, 6, 5, 2},
    };
    const int w = 160, h = 96;
    const Image src = Fixture(w, h);
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        int params[kParamCount] = {};
        params[kParamTxt] = c.txt;
        params[kParamConnect] = c.connect;
        params[kParamNoise] = c.noise;
        params[kParamLineAdd] = c.lineAdd;
        Image dst(src.size(), 9);
        const int rc = PostProImageOnBands(src.data(), dst.data(), h, w, params, static_cast<int>(c.mode), 1);
        if (c.set == 0) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(dst, Image(src.size(), 9));
            continue;
        }
        ASSERT_EQ(rc, 0);
        const Image expected = Compose(src, w, h, c.set, c.stainSize, c.coupleSize, c.lineSize);
        EXPECT_TRUE(dst == expected);
        EXPECT_FALSE(dst == src);
    }
}

TEST_F(PostFilters, LineValueMinusOneIsTheOnePixelThinning) {
    const int w = 64, h = 40;
    const Image src = Fixture(w, h);
    int params[kParamCount] = {};
    params[kParamConnect] = -1;
    Image dst(src.size()), expected(src.size());
    ASSERT_EQ(PostProImageOnBands(src.data(), dst.data(), h, w, params, 0x13, 1), 0);
    ASSERT_EQ(imageTextLine1LDilateF(src.data(), expected.data(), h, w), 0);
    EXPECT_TRUE(dst == expected);
}

// params[7] = 45 removes specks of up to 30 pixels on their longer side.
TEST_F(PostFilters, StainsUpToThirtyPixels) {
    const int w = 200, h = 60;
    Image src(w * h, 1);
    const int sizes[3] = {29, 30, 31};
    for (int i = 0; i < 3; ++i)
        for (int y = 10; y < 14; ++y)
            for (int x = 10 + i * 60; x < 10 + i * 60 + sizes[i]; ++x) src[y * w + x] = 0;
    int params[kParamCount] = {};
    params[kParamNoise] = 45;
    Image dst(src.size());
    ASSERT_EQ(PostProImageOnBands(src.data(), dst.data(), h, w, params, 3, 1), 0);
    EXPECT_EQ(dst[12 * w + 20], 1);   // 29 pixels: removed
    EXPECT_EQ(dst[12 * w + 80], 1);   // 30: removed
    EXPECT_EQ(dst[12 * w + 140], 0);  // 31: kept
    EXPECT_EQ(RemoveStainNew(src.data(), dst.data(), h, w, 0, nullptr), -1);
}

// The stain removal whitens only the component, not others inside its box,
// and leaves components whose corner lies in a margin.
TEST_F(PostFilters, StainRemovalKeepsNeighboursAndMargins) {
    const int w = 40, h = 30;
    Image src(w * h, 1);
    // An L of 8 pixels whose box also holds a lone pixel of another component.
    for (int y = 5; y < 13; ++y) src[y * w + 5] = 0;
    for (int x = 5; x < 13; ++x) src[12 * w + x] = 0;
    src[7 * w + 10] = 0;
    // A dot near the top edge.
    src[1 * w + 30] = 0;
    Image dst(src.size());
    MarginPtXYSize margins;
    margins.top = 3;
    ASSERT_EQ(RemoveStainNew(src.data(), dst.data(), h, w, 10, &margins), 0);
    EXPECT_EQ(dst[8 * w + 5], 1);
    EXPECT_EQ(dst[12 * w + 12], 1);
    EXPECT_EQ(dst[7 * w + 10], 1);  // removed as a component of its own
    EXPECT_EQ(dst[1 * w + 30], 0);  // in the top margin
    LabelArea box{5, 5, 8, 8};
    Image only(src);
    ASSERT_EQ(RemoveObjectNew(src.data(), only.data(), h, w, box, 10, nullptr), 0);
    EXPECT_EQ(only[8 * w + 5], 1);
    EXPECT_EQ(only[7 * w + 10], 0);  // not the largest label of the box
}

// Bands against one pass on a binarized test-kit page, for every filter set,
// outside the frame of c / 2 pixels that banded runs whiten.
TEST_F(PostFilters, BandsEqualOnePass) {
    const testkit::Page page = bintest::GrayPage(testkit::Content::Mixed, 150, 225, 6.0);
    const int w = page.image.cols, h = page.image.rows;
    Image twoLevel(static_cast<std::size_t>(w) * h);
    {
        int mode = 0, params[kParamCount], table[kKernelCount], result[kResultCount] = {};
        GetDeviceParam(&mode, params, table);
        Image gray(page.image.data, page.image.data + page.image.total());
        ASSERT_EQ(TBinaryOrientation(gray.data(), twoLevel.data(), h, w, 0, params, 3, result, table), 0);
    }
    struct SetCase {
        int txt, connect, noise;
        unsigned mode;
    } sets[] = {{0, 0, 10, 0x3},  {3, 0, 0, 0xB},  {0, 2, 0, 0x13},  {0, -2, 0, 0x13}, {3, 0, 10, 0xB},
                {0, 2, 10, 0x13}, {3, 2, 0, 0x1B}, {3, -1, 8, 0x1B}, {1, 1, 30, 0x1B}};
    for (const SetCase& s : sets) {
        int params[kParamCount] = {};
        params[kParamTxt] = s.txt;
        params[kParamConnect] = s.connect;
        params[kParamNoise] = s.noise;
        Image single(twoLevel.size());
        ASSERT_EQ(PostProImageOnBands(twoLevel.data(), single.data(), h, w, params, static_cast<int>(s.mode), 1), 0);
        if (&s == &sets[7]) {
            const cv::Mat before(h, w, CV_8UC1, twoLevel.data()), after(h, w, CV_8UC1, single.data());
            testkit::WritePng((bintest::PictureFolder() / "post-before.png").string(), before * 255);
            testkit::WritePng((bintest::PictureFolder() / "post-stain-coupling-thin.png").string(), after * 255);
        }
        const int c = s.txt > 0 && (s.mode & 0x8) ? std::min(s.txt + 2, 7) : 0;
        const int frame = c / 2;
        for (int n = 2; n <= 4; ++n) {
            SCOPED_TRACE(::testing::Message() << "Txt " << s.txt << " Connect " << s.connect << " Noise "
                                              << s.noise << " bands " << n);
            Image banded(twoLevel.size());
            ASSERT_EQ(PostProImageOnBands(twoLevel.data(), banded.data(), h, w, params, static_cast<int>(s.mode), n),
                      0);
            long differ = 0, frameNotWhite = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool inFrame = y < frame || x < frame || y >= h - frame || x >= w - frame;
                    const std::size_t i = static_cast<std::size_t>(y) * w + x;
                    if (inFrame) frameNotWhite += banded[i] != 1;
                    else differ += banded[i] != single[i];
                }
            EXPECT_EQ(differ, 0);
            EXPECT_EQ(frameNotWhite, 0);
        }
    }
}

// Every band driver, through its thread body, against its single-band
// function on the whole page: the same image, to the pixel, for one to four
// bands.
TEST_F(PostFilters, ThreadBodiesOnBandsEqualOneBand) {
    using Single = std::function<int(const unsigned char*, unsigned char*, int, int, int)>;
    using Driver = int (*)(const unsigned char*, unsigned char*, int, int, int, int);
    struct Case {
        const char* name;
        Driver banded;
        Single single;
        std::vector<int> sizes;
    } cases[] = {
        {"RemoveStainNewThr", RemoveStainNewEx,
         [](const unsigned char* s, unsigned char* d, int h, int w, int k) { return RemoveStainNew(s, d, h, w, k, nullptr); },
         {3, 6, 30, -4}},
        {"RemoveStainThr", RemoveStainEx,
         [](const unsigned char* s, unsigned char* d, int h, int w, int k) { return RemoveStain(s, d, h, w, k, nullptr); },
         {3, 6, 30}},
        {"CouplayFilterIppThr", CouplayFilterIppEx, CouplayFilterIpp, {1, 2, 3, 5, 7}},
        {"CouplayFilterThr", CouplayFilterEx, CouplayFilter, {1, 3, 7}},
        {"LineFilterIppThr", LineFilterIppEx, LineFilterIpp, {-6, -2, -1, 1, 2, 6}},
        {"LineFilterThr", LineFilterEx, LineFilter, {-6, -1, 2, 6}},
    };
    const int w = 150, h = 97;  // bands of unequal height
    const Image src = Fixture(w, h);
    for (const Case& c : cases) {
        for (int size : c.sizes) {
            Image single(src);
            ASSERT_EQ(c.single(src.data(), single.data(), h, w, size), 0) << c.name << " size " << size;
            if (size >= 2) {  // the fixture has nothing the one-pixel rules change
                EXPECT_FALSE(single == src) << c.name << " size " << size << " changes nothing";
            }
            for (int n = 1; n <= kMaxBands; ++n) {
                SCOPED_TRACE(::testing::Message() << c.name << " size " << size << " bands " << n);
                Image banded(src);
                ASSERT_EQ(c.banded(src.data(), banded.data(), h, w, size, n), 0);
                EXPECT_TRUE(banded == single);
            }
        }
        Image untouched(src);
        EXPECT_EQ(c.banded(src.data(), untouched.data(), h, w, 0, 3), -1) << c.name << " size 0";
    }
}

TEST_F(PostFilters, ReachedThroughThePipeline) {
    // Specks on paper: the stain filter of TBinary2 removes them.
    const int w = 120, h = 80;
    Image gray(w * h, 235);
    for (int y = 20; y < 24; ++y)
        for (int x = 30; x < 33; ++x) gray[y * w + x] = 20;
    for (int y = 40; y < 70; ++y)
        for (int x = 10; x < 110; ++x) gray[y * w + x] = 20;  // a block that stays
    auto run = [&](int noise) {
        int mode = 0, params[kParamCount], table[kKernelCount], result[kResultCount] = {};
        GetDeviceParam(&mode, params, table);
        params[kParamNoise] = noise;
        Image in(gray), out(static_cast<std::size_t>(h) * ((w + 7) / 8));
        EXPECT_EQ(TBinary2(in.data(), out.data(), h, w, 0, params, 3, result, table), 0);
        return bintest::Unpack(out.data(), h, w);
    };
    const Image plain = run(0), cleaned = run(10);
    EXPECT_EQ(plain[22 * w + 31], 0);
    EXPECT_EQ(cleaned[22 * w + 31], 1);
    EXPECT_EQ(cleaned[55 * w + 60], 0);
}

}  // namespace

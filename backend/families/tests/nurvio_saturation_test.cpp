// The Nurvio saturation adjustment against a reference written here from the
// formulas (plain arithmetic, no tables), byte for byte, and hand cases.
#include "nurvio_saturation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Reference ---------------------------------------------------------------

int RefSat(int a, int b, int c) {
    // The saturation runs from 0 to 256, not 255. For 200, 40, 90 the lightness is 120 and the
    // result 160 * 256 / 240 = 170.
    const int mx = std::max({a, b, c}), mn = std::min({a, b, c});
    // Grey has to leave here: for black the first divisor below would be 0, for white the second.
    if (mx == mn) return 0;
    const int l = (mx + mn) / 2;
    return l <= 128 ? (mx - mn) * 256 / (mx + mn) : (mx - mn) * 256 / (510 - mx - mn);
}

// The hue runs from 0 to 1535, 256 steps for each sixth of the circle, and is 0 for grey. For 200,
// 40, 90 it is (40 - 90) * 256 / 160 = -80, which wraps to 1456.
void RefHls(const uint8_t* p, int& h, int& l, int& s) {
    const int c0 = p[0], c1 = p[1], c2 = p[2];
    const int mx = std::max({c0, c1, c2}), mn = std::min({c0, c1, c2});
    l = (mx + mn) / 2;
    s = RefSat(c0, c1, c2);
    h = 0;
    if (mx == mn) return;
    const int d = mx - mn;
    // On a tie the earlier channel wins, so 255, 255, 0 is measured from the first channel and
    // gets hue 256.
    if (c0 == mx) h = (c1 - c2) * 256 / d;
    else if (c1 == mx) h = (c2 - c0) * 256 / d + 512;
    else h = (c0 - c1) * 256 / d + 1024;
    if (h < 0) h += 1536;
}

// Plain division would round towards zero: -1 / 256 is 0, but the shift gives -1.
int Floor256(int v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }  // an arithmetic >> 8

// Walks round the hue circle between the low level m1 and the high level m2, both scaled by 256:
// up over the first 256 steps, high until 768, down until 1024, then low. The pieces meet without
// a jump.
int RefChannel(int m1, int m2, int h) {
    int v;
    if (h < 256) v = m1 + Floor256((m2 - m1) * h);
    else if (h < 768) v = m2;
    else if (h < 1024) v = m1 + Floor256((m2 - m1) * (1024 - h));
    else v = m1;
    v = Floor256(v);
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

void RefRebuild(int h, int l, int s, uint8_t* p) {
    if (s == 0) {
        p[0] = p[1] = p[2] = uint8_t(l);
        return;
    }
    // m1 and m2 lie evenly around the lightness. For l = 120, s = 170 they are 10320 and 51120,
    // and hue 1456 gives 199, 40, 90. The source pixel was 200, 40, 90, so a rebuild can lose a
    // step even at equal saturation.
    const int m2 = l <= 128 ? (s + 256) * l : s * 256 + (256 - s) * l;
    const int m1 = 512 * l - m2;
    p[0] = uint8_t(RefChannel(m1, m2, (h + 512) % 1536));
    p[1] = uint8_t(RefChannel(m1, m2, h));
    // 1536 is added first because % keeps the sign of a negative number.
    p[2] = uint8_t(RefChannel(m1, m2, (h - 512 + 1536) % 1536));
}

// In place, as the pipeline calls it.
void Reference(Bytes& img, int w, int h, int bpl, int dpi) {
    struct Rec { int h, l, s; };
    std::vector<Rec> recs;
    // The first and last rows lack a neighbour and stay as they are. Working in place, row y sees
    // the row above already adjusted and the row below still original; another row order would
    // give other bytes.
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* a = &img[(y - 1) * bpl + 3 * x];
            uint8_t* b = &img[y * bpl + 3 * x];
            const uint8_t* c = &img[(y + 1) * bpl + 3 * x];
            // The weights of each channel add up to 256, so a uniform area estimates its own
            // colour. Channel 0 is centred, channel 1 leans to the row above and channel 2 to the
            // row below.
            const int r0 = Floor256(32 * a[0] + 192 * b[0] + 32 * c[0]);
            const int r1 = Floor256(85 * a[1] + 171 * b[1]);
            const int r2 = Floor256(171 * b[2] + 85 * c[2]);
            const int est = RefSat(r0, r1, r2);
            int hh, l, s;
            RefHls(b, hh, l, s);
            // Recorded for unchanged pixels too, since the second pass finds its record by
            // counting in the same loop order.
            recs.push_back({hh, l, std::min(est, s)});
            if (est < s) RefRebuild(hh, l, est, b);
        }
    if (dpi >= 300) return;
    size_t k = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 0; x < w; ++x, ++k) {
            int m[3];
            for (int ch = 0; ch < 3; ++ch)
                m[ch] = (img[(y - 1) * bpl + 3 * x + ch] + img[y * bpl + 3 * x + ch] + img[(y + 1) * bpl + 3 * x + ch]) / 3;
            const int s2 = RefSat(m[0], m[1], m[2]);
            // Rebuilds from the recorded hue and lightness, not from the pixel, so the rounding of
            // the first rebuild is not carried on.
            if (s2 < recs[k].s) RefRebuild(recs[k].h, recs[k].l, s2, &img[y * bpl + 3 * x]);
        }
}

// ---- The routine -------------------------------------------------------------

int Adjust(Bytes& img, int w, int h, int bpl, int dpi) {
    _HX5IMG d{};
    d.pData = img.data();
    d.nBitsPerPixel = 24;
    d.nWidth = w;
    d.nHeight = h;
    d.nBytesPerLine = bpl;
    d.nImageSize = h * bpl;
    d.nXResolution = d.nYResolution = dpi;
    // Source and target are the same image, which makes the routine work in place like Reference.
    return nurviosat::AdjustSaturation(&d, &d);
}

// The padding bytes are random as well, so a write beyond the pixels of a row shows in the
// comparison.
Bytes Random(int bpl, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes img(size_t(bpl) * h);
    for (uint8_t& b : img) b = uint8_t(rng());
    return img;
}

TEST(NurvioSaturation, EqualsTheReferenceByteForByte) {
    // Height 3 leaves a single inner row, and the padded sizes have rows longer than three bytes
    // per pixel, such as 7 * 3 + 1 = 22.
    struct Size { int w, h, pad; };
    for (const Size size : {Size{1, 3, 0}, Size{7, 5, 1}, Size{33, 17, 3}, Size{64, 40, 0}})
        for (int dpi : {299, 300})
            for (unsigned seed : {1u, 2u}) {
                SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " at " << dpi << " seed " << seed);
                const int bpl = 3 * size.w + size.pad;
                Bytes mine = Random(bpl, size.h, seed);
                Bytes ref = mine;
                ASSERT_EQ(Adjust(mine, size.w, size.h, bpl, dpi), 1);
                Reference(ref, size.w, size.h, bpl, dpi);
                EXPECT_EQ(mine, ref);
            }
}

TEST(NurvioSaturation, SmallOrEmptyImagesStayUnchanged) {
    for (int dpi : {200, 300})
        for (int h : {1, 2}) {
            Bytes img = Random(12, h, 3);
            const Bytes before = img;
            EXPECT_EQ(Adjust(img, 4, h, 12, dpi), 1);
            EXPECT_EQ(img, before);
        }
    Bytes img = Random(12, 4, 4);
    const Bytes before = img;
    EXPECT_EQ(Adjust(img, 0, 4, 12, 200), 1);
    EXPECT_EQ(Adjust(img, 5, 4, 12, 200), 1) << "rows shorter than the width: left alone";
    EXPECT_EQ(img, before);
}

TEST(NurvioSaturation, GreyAndUniformAreasNeverChange) {
    Bytes grey(3 * 8 * 6);
    // The grey rows differ, so the estimate can be above 0, but a grey pixel's own saturation is 0
    // and the estimate never falls below it.
    for (size_t i = 0; i < grey.size(); i += 3) grey[i] = grey[i + 1] = grey[i + 2] = uint8_t(i * 7);
    Bytes uniform(3 * 8 * 6);
    for (size_t i = 0; i < uniform.size(); i += 3) uniform[i] = 200, uniform[i + 1] = 40, uniform[i + 2] = 90;
    for (int dpi : {299, 300}) {
        Bytes g = grey, u = uniform;
        Adjust(g, 8, 6, 24, dpi);
        Adjust(u, 8, 6, 24, dpi);
        EXPECT_EQ(g, grey);
        EXPECT_EQ(u, uniform) << dpi;
    }
}

// A black-to-white edge whose channels lie a row apart (the fringe the
// estimate models): the yellow fringe row loses saturation.
TEST(NurvioSaturation, TheFringeOfAnEdgeLosesItsColour) {
    // Two black rows, a yellow one and a white one. The yellow row is estimated as 223, 170, 84, a
    // saturation of 175 against its own 256, and is rebuilt as 213, 213, 40.
    const int w = 2, h = 4, bpl = 6;
    Bytes img(size_t(bpl) * h, 0);
    for (int x = 0; x < w; ++x) {
        uint8_t* fringe = &img[2 * bpl + 3 * x];
        fringe[0] = 255, fringe[1] = 255, fringe[2] = 0;
        uint8_t* white = &img[3 * bpl + 3 * x];
        white[0] = white[1] = white[2] = 255;
    }
    Bytes ref = img;
    ASSERT_EQ(Adjust(img, w, h, bpl, 300), 1);
    Reference(ref, w, h, bpl, 300);
    EXPECT_EQ(img, ref);
    int hue, l, s;
    RefHls(&img[2 * bpl], hue, l, s);
    EXPECT_LT(s, 200) << "from full saturation (256)";
    EXPECT_NE(img[2 * bpl + 2], 0) << "blue comes up";
}

TEST(NurvioSaturation, OneOrTwoPassesByResolution) {
    Bytes a = Random(30, 8, 9), b = a;
    Adjust(a, 10, 8, 30, 299);
    Adjust(b, 10, 8, 30, 300);
    EXPECT_NE(a, b) << "the second pass runs below 300 dpi only";
}

void* NoMemory(std::size_t) { return nullptr; }

TEST(NurvioSaturation, WithoutRecordMemoryNothingIsTouched) {
    nurviosat::SetRecordAllocatorForTesting(&NoMemory);
    Bytes img = Random(30, 8, 11);
    const Bytes before = img;
    // Two passes need the records, so the allocation has to fail before the first pass writes a
    // pixel.
    EXPECT_EQ(Adjust(img, 10, 8, 30, 200), 0);
    EXPECT_EQ(img, before);
    EXPECT_EQ(Adjust(img, 10, 8, 30, 300), 1) << "one pass needs no records";
    // The allocator outlives this test and has to be reset. The checks above are EXPECTs, which do
    // not return early, so this line is reached even when one of them fails.
    nurviosat::SetRecordAllocatorForTesting(nullptr);
}

}  // namespace

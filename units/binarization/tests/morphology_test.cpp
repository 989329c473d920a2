// Erosion and dilation of white, the text-line rules, and the coupling and
// line filters.
#include "morphology.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace binarization;

// A picture from rows of '#' (black, 0) and '.' (white, 1).
std::vector<unsigned char> Picture(const std::vector<std::string>& rows) {
    std::vector<unsigned char> out;
    for (const std::string& r : rows)
        for (char c : r) out.push_back(c == '#' ? 0 : 1);
    return out;
}

std::string Show(const std::vector<unsigned char>& image, int width) {
    std::string s;
    for (std::size_t i = 0; i < image.size(); ++i) {
        s += image[i] ? '.' : '#';
        if ((i + 1) % width == 0) s += '\n';
    }
    return s;
}

using Rule = int (*)(const unsigned char*, unsigned char*, int, int);

struct RuleCase {
    const char* name;
    Rule rule;
    std::vector<std::string> in, out;
};

// One 5 x 5 fixture per rule: which interior pixels change, and that the
// frame never does.
TEST(TextLineRules, FiveByFiveFixtures) {
    const RuleCase cases[] = {
        // One-pixel dilation of white: the black pixel with white left, up
        // and down-right turns white; its neighbours, each with two white
        // direct neighbours and no matching diagonal, stay black.
        {"1L dilate", imageTextLine1LDilateF,
         {"#####",  //
          "#...#",  //
          "#.###",  //
          "#.#.#",  //
          "#####"},
         {"#####",  //
          "#...#",  //
          "#..##",  //
          "#.#.#",  //
          "#####"}},
        // Two-pixel dilation: black pixels between white left and right turn
        // white; a stroke two pixels wide stays.
        {"2L dilate", imageTextLine2LDilateF,
         {"#####",  //
          "#.#.#",  //
          "#.#.#",  //
          "#####",  //
          "#####"},
         {"#####",  //
          "#...#",  //
          "#...#",  //
          "#####",  //
          "#####"}},
        // The erosions: the same rules for white pixels among black ones.
        {"1L erode", imageTextLine1LErodeF,
         {".....",  //
          ".###.",  //
          ".#...",  //
          ".#.#.",  //
          "....."},
         {".....",  //
          ".###.",  //
          ".##..",  //
          ".#.#.",  //
          "....."}},
        {"2L erode", imageTextLine2LErodeF,
         {".....",  //
          ".#.#.",  //
          ".#.#.",  //
          ".....",  //
          "....."},
         {".....",  //
          ".###.",  //
          ".###.",  //
          ".....",  //
          "....."}},
    };
    for (const RuleCase& c : cases) {
        const std::vector<unsigned char> in = Picture(c.in);
        std::vector<unsigned char> out(25, 7);
        ASSERT_EQ(c.rule(in.data(), out.data(), 5, 5), 0);
        EXPECT_EQ(Show(out, 5), Show(Picture(c.out), 5)) << c.name;
    }
}

class Morphology : public bintest::WithPrimitives {};

// A page whose last pixel is the last byte of its buffer: the square sizes
// read nothing beyond it (the sanitizer run checks).
TEST_F(Morphology, OddSizesStayInsideAPageThatEndsAtItsBuffer) {
    const int w = 37, h = 23;
    for (int k : {3, 5, 7}) {
        unsigned char* src = static_cast<unsigned char*>(std::malloc(w * h));
        unsigned char* dst = static_cast<unsigned char*>(std::malloc(w * h));
        for (int i = 0; i < w * h; ++i) src[i] = (i * 7 / 5) % 3 ? 1 : 0;
        std::memcpy(dst, src, w * h);
        EXPECT_EQ(imageErodeFIpp(src, dst, h, w, k), 0) << k;
        EXPECT_EQ(imageDilateFIpp(src, dst, h, w, k), 0) << k;
        EXPECT_EQ(CouplayFilterIpp(src, dst, h, w, k), 0) << k;
        std::free(src);
        std::free(dst);
    }
}

// Erosion of white with a (k - 1) square grows a black dot to that square;
// the frame of (k - 1) / 2 keeps dst's content.
TEST_F(Morphology, SquareSizesGrowAndShrinkBlack) {
    const int w = 15, h = 15;
    for (int k : {3, 4, 5, 6, 7}) {
        std::vector<unsigned char> dot(w * h, 1);
        dot[7 * w + 7] = 0;
        std::vector<unsigned char> grown(w * h, 9);
        ASSERT_EQ(imageErodeFIpp(dot.data(), grown.data(), h, w, k), 0);
        int black = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool frame = y < (k - 1) / 2 || x < (k - 1) / 2 || y >= h - (k - 1) / 2 || x >= w - (k - 1) / 2;
                if (frame) {
                    EXPECT_EQ(grown[y * w + x], 9) << k;
                } else {
                    black += grown[y * w + x] == 0;
                }
            }
        EXPECT_EQ(black, (k - 1) * (k - 1)) << k;
        // Dilating white again takes the square back to a dot's size or less.
        std::vector<unsigned char> back(grown);
        for (unsigned char& v : back) v = v == 9 ? 1 : v;
        std::vector<unsigned char> shrunk(back);
        ASSERT_EQ(imageDilateFIpp(back.data(), shrunk.data(), h, w, k), 0);
        int left = 0;
        for (unsigned char v : shrunk) left += v == 0;
        EXPECT_LE(left, 1) << k;
    }
}

// Coupling closes a gap narrower than its size in a black stroke; the line
// filter thickens (positive) or thins (negative) strokes.
TEST_F(Morphology, CouplingClosesGapsAndLineFilterChangesStrokes) {
    const int w = 30, h = 15;
    std::vector<unsigned char> stroke(w * h, 1);
    for (int y = 5; y < 10; ++y)
        for (int x = 3; x < 27; ++x)
            if (x != 14 && x != 15) stroke[y * w + x] = 0;  // a two-pixel gap
    std::vector<unsigned char> coupled(stroke);
    ASSERT_EQ(CouplayFilterIpp(stroke.data(), coupled.data(), h, w, 5), 0);
    EXPECT_EQ(coupled[7 * w + 14], 0);
    EXPECT_EQ(coupled[7 * w + 15], 0);
    EXPECT_EQ(CouplayFilterIpp(stroke.data(), coupled.data(), h, w, 0), -1);

    auto blackCount = [](const std::vector<unsigned char>& v) {
        int n = 0;
        for (unsigned char p : v) n += p == 0;
        return n;
    };
    std::vector<unsigned char> thick(stroke), thin(stroke);
    ASSERT_EQ(LineFilterIpp(stroke.data(), thick.data(), h, w, 3), 0);
    ASSERT_EQ(LineFilterIpp(stroke.data(), thin.data(), h, w, -3), 0);
    EXPECT_GT(blackCount(thick), blackCount(stroke));
    EXPECT_LT(blackCount(thin), blackCount(stroke));
    EXPECT_EQ(LineFilterIpp(stroke.data(), thin.data(), h, w, 0), -1);
}

TEST(DirectMorphology, FramesAndLoops) {
    std::vector<unsigned char> image(6 * 5, 0);
    Set4SideByteMemery2(image.data(), 5, 6, 1, 1);
    EXPECT_EQ(Show(image, 6), "......\n.####.\n.####.\n.####.\n......\n");
    Set4SideByteMemery2(image.data(), 5, 6, 0, 0);  // nothing for k < 1
    EXPECT_EQ(image[0], 1);

    const int w = 9, h = 9;
    std::vector<unsigned char> dot(w * h, 1), out(w * h, 5);
    dot[4 * w + 4] = 0;
    ASSERT_EQ(imageErodeF(dot.data(), out.data(), h, w, 3), 0);
    int black = 0, frameWhite = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (y == 0 || x == 0 || y == h - 1 || x == w - 1) frameWhite += out[y * w + x] == 1;
            black += out[y * w + x] == 0;
        }
    EXPECT_EQ(black, 9);
    EXPECT_EQ(frameWhite, 32);
    std::vector<unsigned char> back(w * h, 5);
    ASSERT_EQ(CouplayFilter(dot.data(), back.data(), h, w, 3), 0);
    EXPECT_EQ(back[4 * w + 4], 0);
    EXPECT_EQ(LineFilter(dot.data(), back.data(), h, w, 0), -1);
}

}  // namespace

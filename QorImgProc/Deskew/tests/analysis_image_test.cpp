/*
 * Checks how a scanned page is turned into the small image used for analysis: the choice of
 * enlargement or halving by resolution, the zero frame or background subtraction, and the
 * reduction of colour to one channel. The early tests pin sizes, return codes and single pixels
 * worked out by hand, calling either the whole conversion or one of its steps. The last one
 * rebuilds the result step by step in plain loops and compares it with the one-pass conversion at
 * two SIMD levels. Images returned by direct calls of the modifying step are freed by the test
 * itself.
 */
#include "Deskew/analysis_image.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Deskew/image_buffers.h"
#include "testkit/simd_levels.h"
#include "deskew_test_support.h"

namespace deskew {
namespace {

using deskew_test::OwnedImage;

// Frees the analysis image's buffer when the call allocated one.
struct Analysis {
  I3ipImageInfo img{};
  // Starts at a value that is no valid scale, so the refused case can show that it was not
  // written.
  double scale = -1;
  bool allocated = false;
  ~Analysis() {
    if (allocated) FreeMem(img.data);
  }
};

TEST(AnalysisImage, WorkingResolutionBands) {
  struct Case {
    int dpi, width, height;
    int result;
    double scale;
    int analysisWidth, analysisHeight, analysisDpi;  // before the frame
  };
  // The rows sit on both sides of the band limits: below 50 dpi is refused with 52, 50 to 74 is
  // enlarged four times, 75 to 149 twice, 150 to 299 keeps its size, and from 300 on the page is
  // halved. Halved sizes round up (41 x 31 gives 21 x 16) while the resolution rounds down (601
  // gives 300).
  const Case cases[] = {
      {49, 40, 30, 52, -1, 0, 0, 0},       {50, 40, 30, 0, 4.0, 160, 120, 200},
      {74, 40, 30, 0, 4.0, 160, 120, 296}, {75, 40, 30, 0, 2.0, 80, 60, 150},
      {149, 40, 30, 0, 2.0, 80, 60, 298},  {150, 40, 30, 0, 1.0, 40, 30, 150},
      {299, 40, 30, 0, 1.0, 40, 30, 299},  {300, 41, 31, 0, 0.5, 21, 16, 150},
      {601, 601, 401, 0, 0.5, 301, 201, 300},
  };
  for (const Case& c : cases) {
    for (uint32_t flags : {0u, 1u}) {
      OwnedImage in(c.width, c.height, 8, c.dpi, 100);
      Analysis a;
      // A marker that has to survive when the call is refused.
      a.img.width = 12345;
      ASSERT_EQ(GetAnalyticalImage(in.get(), flags, &a.img, &a.scale, &a.allocated), c.result) << c.dpi;
      EXPECT_EQ(a.scale, c.scale) << c.dpi;
      if (c.result != 0) {
        EXPECT_EQ(a.img.width, 12345u);  // nothing written
        continue;
      }
      // The frame lies on both sides, hence twice its width; the form with the background
      // subtracted has none.
      const int frame = flags & kAnalysisSubtractBackground ? 0 : 2 * kAnalysisFrame;
      // Holds at scale 1 as well, since framing or subtracting writes a new image.
      EXPECT_TRUE(a.allocated);
      EXPECT_EQ(a.img.width, static_cast<uint32_t>(c.analysisWidth + frame)) << c.dpi;
      EXPECT_EQ(a.img.height, static_cast<uint32_t>(c.analysisHeight + frame)) << c.dpi;
      EXPECT_EQ(a.img.resolution, c.analysisDpi) << c.dpi;
      EXPECT_EQ(a.img.bitsPerPixel, 8);
    }
  }
}

TEST(AnalysisImage, UseResampledFlagKeepsTheResampledOrTheInput) {
  OwnedImage in(601, 401, 24, 300, 50);
  Analysis a;
  ASSERT_EQ(GetAnalyticalImage(in.get(), kAnalysisUseResampled, &a.img, &a.scale, &a.allocated), 0);
  EXPECT_TRUE(a.allocated);
  EXPECT_EQ(a.img.width, 301u);
  EXPECT_EQ(a.img.height, 201u);
  EXPECT_EQ(a.img.bitsPerPixel, 24);  // unchanged depth
  // 301 pixels of 3 bytes, with no padding at the row ends.
  EXPECT_EQ(a.img.bytesPerLine, 903u);

  // 200 dpi needs no resampling, so there is nothing to allocate and the caller has to go on with
  // its own input.
  OwnedImage same(60, 40, 8, 200, 50);
  Analysis b;
  b.img.width = 7;
  ASSERT_EQ(GetAnalyticalImage(same.get(), kAnalysisUseResampled, &b.img, &b.scale, &b.allocated), 0);
  EXPECT_FALSE(b.allocated);
  EXPECT_EQ(b.img.width, 0u);  // zeroed: the input itself is analysed
  EXPECT_EQ(b.scale, 1.0);
}

TEST(AnalysisImage, FramedFormHasAZeroFrame) {
  OwnedImage in(100, 50, 8, 200, 77);
  I3ipImageInfo out;
  ASSERT_EQ(ModifyImageForAnalysis(in.get(), false, false, &out), 0);
  EXPECT_EQ(out.width, 132u);
  EXPECT_EQ(out.height, 82u);
  EXPECT_EQ(out.bytesPerLine, 132u);
  const cv::Mat m = deskew_test::AsMat(out);
  // The 5000 page pixels are the only nonzero ones, so the frame is zero; the next check places
  // them at offset 16, 16.
  EXPECT_EQ(cv::countNonZero(m), 100 * 50);
  EXPECT_EQ(cv::countNonZero(m(cv::Rect(16, 16, 100, 50)) != 77), 0);
  FreeMem(out.data);
}

TEST(AnalysisImage, FramedColourKeepsTheBrightestChannel) {
  OwnedImage in(3, 2, 24, 200);
  in.at(1, 1, 0) = 10;
  in.at(1, 1, 1) = 90;
  in.at(1, 1, 2) = 40;
  I3ipImageInfo out;
  ASSERT_EQ(ModifyImageForAnalysis(in.get(), false, false, &out), 0);
  EXPECT_EQ(out.bitsPerPixel, 8);
  // 3 pixels plus a frame of 16 on either side; the 2 rows become 34.
  EXPECT_EQ(out.bytesPerLine, 35u);
  EXPECT_EQ(out.dataSize, 35u * 34u);
  // Input pixel (1, 1) lands at (17, 17), and the largest of 10, 90 and 40 remains.
  EXPECT_EQ(out.data[17 * 35 + 17], 90);
  FreeMem(out.data);
}

TEST(AnalysisImage, BackgroundFormSubtractsEachChannelsOwnLevel) {
  OwnedImage in(2, 40, 24, 200);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 2; ++x) {
      in.at(x, y, 0) = 30;  // backing (30, 60, 10) with a bright page below row 20
      in.at(x, y, 1) = 60;
      in.at(x, y, 2) = 10;
    }
  in.at(0, 30, 0) = 100;  // 70 above its channel's background
  in.at(0, 30, 1) = 80;   // 20 above
  in.at(0, 30, 2) = 5;    // below: 0
  I3ipImageInfo out;
  ASSERT_EQ(ModifyImageForAnalysis(in.get(), true, false, &out), 0);
  EXPECT_EQ(out.bitsPerPixel, 8);
  EXPECT_EQ(out.width, 2u);
  EXPECT_EQ(out.bytesPerLine, 2u);
  // The channels give 70, 20 and 0 after subtraction, and the largest is kept. Subtracting after
  // taking the maximum would give 100 - 60 = 40 instead.
  EXPECT_EQ(out.data[30 * 2], 70);
  EXPECT_EQ(out.data[30 * 2 + 1], 0);
  EXPECT_EQ(out.data[0], 0);
  FreeMem(out.data);
}

TEST(AnalysisImage, BackgroundRowsAtTopOrBottom) {
  OwnedImage in(1, 40, 8, 200);
  // Row values equal to the row number make the average reveal which rows were read.
  for (int y = 0; y < 40; ++y) in.at(0, y) = static_cast<uint8_t>(y);
  uint8_t row = 0;
  ASSERT_EQ(GetBackgroundData(in.get(), &row, false), 0);
  EXPECT_EQ(row, (0 + 15) * 16 / 2 >> 4);  // rows 0..15: 120 >> 4 = 7
  ASSERT_EQ(GetBackgroundData(in.get(), &row, true), 0);
  // The sum is 488, and the shift cuts 30.5 down to 30.
  EXPECT_EQ(row, (23 + 38) * 16 / 2 >> 4);  // rows 23..38, one short of the last
}

TEST(AnalysisImage, ShortPagesAreNotSubtracted) {
  struct Case {
    int rows;
    bool bottom;
    bool subtracted;
  };
  // From the top 16 rows are enough; from the bottom it takes 17, because the last row is left
  // out. The 16-row cases with bottom true and false show the difference.
  for (const Case& c : {Case{10, false, false}, Case{15, true, false}, Case{16, true, false},
                        Case{16, false, true}, Case{17, true, true}}) {
    OwnedImage in(4, c.rows, 8, 200, 40);
    uint8_t row[4] = {1, 1, 1, 1};
    EXPECT_EQ(GetBackgroundData(in.get(), row, c.bottom), c.subtracted ? 0 : 52) << c.rows;
    if (!c.subtracted) {
      EXPECT_EQ(row[0], 1);  // left alone
    }
    I3ipImageInfo out;
    // A page too short for a background still converts successfully, with its pixels unchanged at
    // 40.
    ASSERT_EQ(ModifyImageForAnalysis(in.get(), true, c.bottom, &out), 0);
    EXPECT_EQ(out.data[0], c.subtracted ? 0 : 40) << c.rows;
    FreeMem(out.data);
  }
}

TEST(AnalysisImage, ZoomQuadrupleOneLine) {
  const uint8_t gray[2] = {10, 50};
  uint8_t out[8];
  ZoomQuadrupleOneLine(gray, 2, false, out);
  // Steps of a quarter of the difference lead to the next pixel. The last pixel has no next one
  // and heads back towards the one before it: 50, 40, 30, 20.
  EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{10, 20, 30, 40, 50, 40, 30, 20}));

  const uint8_t rgb[6] = {10, 0, 200, 50, 4, 0};
  uint8_t wide[24];
  ZoomQuadrupleOneLine(rgb, 2, true, wide);
  // Channels are interpolated separately: 10 to 50 gives 20, 0 to 4 gives 1, and 200 to 0 gives
  // 150.
  EXPECT_EQ(wide[3 * 1 + 0], 20);
  EXPECT_EQ(wide[3 * 1 + 1], 1);
  EXPECT_EQ(wide[3 * 1 + 2], 150);
  EXPECT_EQ(wide[3 * 7 + 0], 20);

  const uint8_t one = 99;  // a lone pixel repeats itself
  uint8_t lone[4];
  ZoomQuadrupleOneLine(&one, 1, false, lone);
  EXPECT_EQ(std::vector<int>(lone, lone + 4), (std::vector<int>{99, 99, 99, 99}));
}

TEST(AnalysisImage, FourTimesEnlargementInterpolatesRowsAndRepeatsTheLast) {
  OwnedImage in(1, 2, 8, 60);
  in.at(0, 0) = 0;
  in.at(0, 1) = 200;
  Analysis a;
  ASSERT_EQ(GetAnalyticalImage(in.get(), kAnalysisUseResampled, &a.img, &a.scale, &a.allocated), 0);
  ASSERT_EQ(a.img.width, 4u);
  ASSERT_EQ(a.img.height, 8u);
  // The rows between 0 and 200 rise by 50. Unlike the pixels at the end of a line, the last row is
  // repeated and does not turn back.
  const int column[8] = {0, 50, 100, 150, 200, 200, 200, 200};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(a.img.data[y * 4 + x], column[y]) << x << "," << y;

  OwnedImage single(2, 1, 8, 60);  // one row: the last rows repeat it
  single.at(0, 0) = 10;
  single.at(1, 0) = 50;
  Analysis b;
  ASSERT_EQ(GetAnalyticalImage(single.get(), kAnalysisUseResampled, &b.img, &b.scale, &b.allocated), 0);
  // Column 1 lies a quarter of the way from 10 to 50, in the repeated rows too.
  for (int y = 0; y < 4; ++y) EXPECT_EQ(b.img.data[y * 8 + 1], 20) << y;
}

TEST(AnalysisImage, TwoTimesAndHalf) {
  OwnedImage in(2, 2, 24, 100);
  // Distinct bytes 1 to 12 show swapped channels or pixels at once.
  for (int i = 0; i < 12; ++i) in.pixels[i] = static_cast<uint8_t>(i + 1);
  Analysis twice;
  ASSERT_EQ(GetAnalyticalImage(in.get(), kAnalysisUseResampled, &twice.img, &twice.scale, &twice.allocated), 0);
  ASSERT_EQ(twice.img.bytesPerLine, 12u);
  const uint8_t row0[12] = {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(twice.img.data[i], row0[i]);
    EXPECT_EQ(twice.img.data[12 + i], row0[i]);
    // Offset 36 is the fourth output row, a copy of the second input row, whose bytes are 6 higher
    // than those of the first.
    EXPECT_EQ(twice.img.data[36 + i], row0[i] + 6);
  }

  OwnedImage big(5, 3, 8, 400);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) big.at(x, y) = static_cast<uint8_t>(10 * y + x);
  Analysis half;
  ASSERT_EQ(GetAnalyticalImage(big.get(), kAnalysisUseResampled, &half.img, &half.scale, &half.allocated), 0);
  ASSERT_EQ(half.img.width, 3u);
  ASSERT_EQ(half.img.height, 2u);
  // Halving keeps the first pixel of each pair in every second row. Averaging would give 5 or 6 in
  // the first place, from 0, 1, 10 and 11.
  const uint8_t want[6] = {0, 2, 4, 20, 22, 24};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(half.img.data[i], want[i]);
}

TEST(AnalysisImage, PaddedInputRowsAreReadByTheirStride) {
  OwnedImage in(3, 20, 8, 200);
  // The buffer keeps its 3-byte rows while the header claims 2 pixels, so the third byte is
  // padding.
  in.info.width = 2;  // one byte of padding per row
  for (int y = 0; y < 20; ++y) {
    in.at(0, y) = 40;
    in.at(1, y) = y < 16 ? 40 : 90;
    // Bright padding, which would show up in the output if it were treated as part of the page.
    in.at(2, y) = 255;
  }
  I3ipImageInfo out;
  ASSERT_EQ(ModifyImageForAnalysis(in.get(), true, false, &out), 0);
  EXPECT_EQ(out.bytesPerLine, 3u);  // the input's header
  // The first 16 rows set the background to 40, so 90 leaves 50.
  EXPECT_EQ(out.data[18 * 3 + 1], 50);
  EXPECT_EQ(out.data[18 * 3 + 2], 0);  // padding not processed
  FreeMem(out.data);
  ASSERT_EQ(ModifyImageForAnalysis(in.get(), false, false, &out), 0);
  // The framed form packs its rows by the header's width: 2 + 32.
  EXPECT_EQ(out.bytesPerLine, 34u);
  EXPECT_EQ(out.data[(16 + 18) * 34 + 17], 90);
  // The first frame column after the page, where the padding byte 255 would appear if it were
  // copied.
  EXPECT_EQ(out.data[(16 + 18) * 34 + 18], 0);
  FreeMem(out.data);
}

// The one-pass analysis image (halved, modified and reduced at once) equals
// the steps as written: halve, then frame or subtract the background, then
// keep the largest channel. Odd sizes, padded rows, short pages, both forms
// and both reference ends; at each level (wide rows reach the AVX2 steps of
// 32 and 16 pixels and their scalar rest).
class AnalysisImageAtLevel : public testkit::AtSimdLevel {};

TEST_P(AnalysisImageAtLevel, OnePassEqualsTheStepsAsWritten) {
  uint32_t seed = 3;
  // A fixed seed and wrapping unsigned arithmetic give the same pixels on each run, so a failure
  // can be repeated.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, static_cast<uint8_t>(seed >> 16); };
  for (int bits : {8, 24})
    for (int dpi : {200, 300, 400})
      for (const std::pair<int, int>& wh :
           {std::pair<int, int>{41, 37}, {40, 60}, {7, 31}, {9, 5}, {97, 20}, {98, 9}, {131, 21}, {32, 18}, {102, 13},
            {200, 7}})
        for (int padding : {0, 3})
          for (uint32_t flags : {0u, 1u, 0x11u}) {  // framed, background from the top, from the bottom
            const int size[2] = {wh.first, wh.second};
            const int bpp = bits == 24 ? 3 : 1;
            // Padding: a wider buffer whose extra columns the header leaves out.
            OwnedImage in(size[0] + padding, size[1], bits, dpi);
            // Fills the padding columns too, so reading past the header's width changes the
            // result.
            for (uint8_t& b : in.pixels) b = next();
            in.info.width = static_cast<uint32_t>(size[0]);
            // This combination keeps the input's row length, as the padded-row test above shows,
            // while the comparison expects packed rows.
            if (bits == 8 && padding && (flags & kAnalysisSubtractBackground) && dpi < 300) continue;  // kept as written
            // The steps: the halved page (packed rows), or the input itself.
            Analysis halved;
            // Copies the header but not the pixels; halved has to outlive page, since it frees the
            // buffer.
            I3ipImageInfo page = in.info;
            if (dpi >= 300) {
              ASSERT_EQ(GetAnalyticalImage(in.get(), kAnalysisUseResampled, &halved.img, &halved.scale, &halved.allocated), 0);
              page = halved.img;
            }
            std::vector<uint8_t> expected;
            uint32_t width = page.width, height = page.height;
            const bool subtract = (flags & kAnalysisSubtractBackground) != 0;
            std::vector<uint8_t> background(page.width * bpp, 0);
            // The result code is ignored on purpose: on short pages the call leaves the zeros in
            // place, and nothing is subtracted below.
            if (subtract) GetBackgroundData(&page, background.data(), (flags & kAnalysisBottomReference) != 0);
            const uint32_t frame = subtract ? 0 : kAnalysisFrame;
            const uint32_t outWidth = width + 2 * frame, outHeight = height + 2 * frame;
            expected.assign(static_cast<size_t>(outWidth) * outHeight, 0);
            for (uint32_t y = 0; y < height; ++y)
              for (uint32_t x = 0; x < width; ++x) {
                uint8_t m = 0;
                for (int c = 0; c < bpp; ++c) {
                  // Reads the page by its own row length, so padding is skipped. The background is
                  // taken off per channel, with a floor of 0, before the largest channel is
                  // chosen; the framed form has a zero background and keeps the plain maximum.
                  const uint8_t v = page.data[y * page.bytesPerLine + x * bpp + c];
                  const uint8_t b = background[x * bpp + c];
                  m = std::max<uint8_t>(m, v > b ? v - b : 0);
                }
                expected[(y + frame) * outWidth + x + frame] = m;
              }
            Analysis fast;
            ASSERT_EQ(GetAnalyticalImage(in.get(), flags, &fast.img, &fast.scale, &fast.allocated), 0);
            const std::string what = std::string(rowcode::SimdLevelName(GetParam())) + ", " +
                                     std::to_string(bits) + " bits, " + std::to_string(dpi) + " dpi, " +
                                     std::to_string(size[0]) + " x " + std::to_string(size[1]) + ", padding " +
                                     std::to_string(padding) + ", flags " + std::to_string(flags);
            ASSERT_EQ(fast.img.width, outWidth) << what;
            ASSERT_EQ(fast.img.height, outHeight) << what;
            ASSERT_EQ(fast.img.bitsPerPixel, 8) << what;
            ASSERT_EQ(fast.img.resolution, dpi >= 300 ? dpi / 2 : dpi) << what;
            // The 8-bit subtracted form without halving takes its row length from the input, so
            // packed rows are not demanded of it.
            if (bits == 24 || !subtract || dpi >= 300) {
              ASSERT_EQ(fast.img.bytesPerLine, outWidth) << what;
              ASSERT_EQ(fast.img.dataSize, outWidth * outHeight) << what;
            }
            // Compares row by row, because the two images may differ in row length; a failure
            // names the first differing row.
            for (uint32_t y = 0; y < outHeight; ++y)
              ASSERT_EQ(0, memcmp(fast.img.data + y * fast.img.bytesPerLine, expected.data() + y * outWidth, outWidth))
                  << what << ", row " << y;
          }
}

// Both levels are held to the same expected bytes, so the vector path may not differ from the
// plain one.
INSTANTIATE_TEST_SUITE_P(Levels, AnalysisImageAtLevel,
                         testkit::SimdLevels({rowcode::SimdLevel::kPlain, rowcode::SimdLevel::kAvx2}),
                         testkit::SimdLevelName);

}  // namespace
}  // namespace deskew

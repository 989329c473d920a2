// Golden hashes of the page corrections the family pipelines ask of the
// image library: deskew and crop (as the backend requests it on the black
// backing), punch-hole removal and the blank-page judgement through
// kezt_control, on skewed test-kit sheets with punch holes at 300 and
// 200 dpi, colour and gray. Their inner loops may be rewritten for speed,
// never their results. Run with DRAVO_GOLDEN_PRINT=1 to list the hashes a
// build gives.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "Deskew/deskew_entry.h"
#include "QorKeztCtl/kezt_exports.h"
#include "QorKeztCtl/kezt_paths.h"
#include "testkit/simd_levels.h"
#include "records/i3ip_image_info.h"
#include "testkit/page_bytes.h"
#include "testkit/page_generator.h"

namespace {

uint64_t Fnv1a(const uint8_t* data, size_t size, uint64_t hash = 0xcbf29ce484222325ull) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001b3ull;
  return hash;
}

uint64_t Mix(uint64_t hash, uint64_t value) {
  return Fnv1a(reinterpret_cast<const uint8_t*>(&value), sizeof value, hash);
}

struct Sheet {
  std::vector<uint8_t> pixels;  // tight rows
  int width = 0, height = 0, depth = 24, dpi = 300;
};

// An A5 sheet with three punch holes, skewed on the black backing (`framed`),
// or the upright sheet alone as the crop leaves it; `torn` tears a corner
// off and a bite out of its top.
Sheet MakeSheet(int dpi, int depth, bool framed, bool torn = false) {
  testkit::PageSpec spec;
  spec.width_mm = 148;
  spec.height_mm = 210;
  if (!framed) spec.canvas_width_mm = 148, spec.canvas_height_mm = 210;
  spec.dpi = dpi;
  spec.depth = depth;
  spec.content = testkit::Content::Mixed;
  spec.text_lines = 18;
  spec.skew_deg = framed ? 1.3 : 0.0;
  spec.document_color = {250, 248, 240};
  spec.noise_sigma = 2.5;
  for (double y : {35.0, 105.0, 175.0}) spec.holes.push_back({{11.0, y}, 6.0, -1});
  if (torn) {
    spec.torn_corner = {testkit::Corner::BottomRight, 14.0};
    spec.bites.push_back({testkit::Side::Top, 60.0, 25.0, 6.0, 3});
  }
  const testkit::Page page = testkit::GeneratePage(spec);
  Sheet s;
  s.pixels = testkit::PageBytes(page);
  s.width = page.image.cols;
  s.height = page.image.rows;
  s.depth = depth;
  s.dpi = dpi;
  return s;
}

const Sheet& SheetFor(int dpi, int depth, bool framed, bool torn = false) {
  static std::map<std::tuple<int, int, bool, bool>, Sheet> sheets;
  const auto key = std::make_tuple(dpi, depth, framed, torn);
  auto it = sheets.find(key);
  if (it == sheets.end()) it = sheets.emplace(key, MakeSheet(dpi, depth, framed, torn)).first;
  return it->second;
}

// As the backend asks on the feeder; `repair` with its edge repair on.
uint64_t DeskewAndCrop(int dpi, int depth, bool repair) {
  Sheet s = SheetFor(dpi, depth, true, repair);
  I3ipImageInfo in{};
  in.size = sizeof in;
  in.bitsPerPixel = static_cast<uint8_t>(depth);
  in.resolution = static_cast<uint16_t>(dpi);
  in.width = static_cast<uint32_t>(s.width);
  in.height = static_cast<uint32_t>(s.height);
  in.bytesPerLine = static_cast<uint32_t>(s.width * depth / 8);
  in.dataSize = in.bytesPerLine * in.height;
  in.data = s.pixels.data();
  _I3IP_CROP_INFO request{};
  request.uAnalysisFlags = I3IP_ANALYSIS_SUBTRACT_BACKGROUND;
  request.uCropMode = I3IP_CROP_MODE_CROP;
  if (repair) {
    request.uCropMode |= I3IP_CROP_MODE_TORN_FILL;
    request.nFillMode = I3IP_FILL_MODE_BACKEND;
    request.nTornEdgeFill = I3IP_TORN_FILL_NEIGHBOURING;
  }
  I3ipImageInfo out{};
  int32_t torn = 0;
  const int rc = DeskewAndCropping(&in, &request, &out, &torn);
  uint64_t h = Mix(0xcbf29ce484222325ull, static_cast<uint64_t>(rc));
  h = Mix(h, (uint64_t{out.width} << 32) | out.height);
  h = Mix(h, out.bytesPerLine);
  h = Mix(h, static_cast<uint64_t>(torn));
  if (out.data) h = Fnv1a(out.data, out.dataSize, h);
  free(out.data);
  // The input stays as it was.
  return Fnv1a(s.pixels.data(), s.pixels.size(), h);
}

KEZT_S_CTL Control(uint32_t function) {
  KEZT_S_CTL ctl{};
  ctl.dwFunction = function;
  ctl.dwHoleFill = 1;
  ctl.bADF = 1;
  ctl.nHoleOption = 1;
  strncpy(ctl.szScanner, "Qx-8724", sizeof ctl.szScanner - 1);
  return ctl;
}

keztctl_image Slot(Sheet& s) {
  keztctl_image slot{};
  slot.data = s.pixels.data();
  slot.resolution = static_cast<uint32_t>(s.dpi);
  slot.width = static_cast<uint32_t>(s.width);
  slot.height = static_cast<uint32_t>(s.height);
  slot.depth = static_cast<uint32_t>(s.depth);
  slot.imageSize = static_cast<uint32_t>(s.pixels.size());
  return slot;
}

uint64_t RemoveHoles(int dpi, int depth) {
  Sheet s = SheetFor(dpi, depth, false);
  keztctl_image in = Slot(s), out{};
  uint8_t tone[256];
  for (int i = 0; i < 256; ++i) tone[i] = static_cast<uint8_t>(i);
  const KEZT_S_CTL ctl = Control(0x10);
  const int rc = kezt_control(&ctl, &in, &out, tone);
  uint64_t h = Mix(0xcbf29ce484222325ull, static_cast<uint64_t>(rc));
  h = Mix(h, (uint64_t{out.width} << 32) | out.height);
  return Fnv1a(s.pixels.data(), s.pixels.size(), h);
}

uint64_t JudgeBlank(int dpi, int depth, bool blank) {
  Sheet s = SheetFor(dpi, depth, false);
  if (blank) {
    // The sheet's paper colour all over, with its noise: a page left blank.
    const size_t row = static_cast<size_t>(s.width) * depth / 8;
    for (int y = 0; y < s.height; ++y) memcpy(&s.pixels[y * row], &s.pixels[(y % 40) * row], row);
  }
  keztctl_image in = Slot(s), out{};
  uint8_t tone[256];
  for (int i = 0; i < 256; ++i) tone[i] = static_cast<uint8_t>(i);
  KEZT_S_CTL ctl = Control(0x40);
  ctl.nWLevel = ctl.nBLevel = 1;
  const int rc = kezt_control(&ctl, &in, &out, tone);
  return Mix(Mix(0xcbf29ce484222325ull, static_cast<uint64_t>(rc)), out.result);
}

std::map<std::string, uint64_t> Results() {
  std::map<std::string, uint64_t> results;
  for (int dpi : {300, 200})
    for (int depth : {24, 8}) {
      const std::string page = std::string(depth == 24 ? "rgb" : "gray") + "-" + std::to_string(dpi);
      results["deskew-crop/" + page] = DeskewAndCrop(dpi, depth, false);
      results["deskew-crop-repair/" + page] = DeskewAndCrop(dpi, depth, true);
      results["holes/" + page] = RemoveHoles(dpi, depth);
      results["blank/" + page + "/printed"] = JudgeBlank(dpi, depth, false);
      results["blank/" + page + "/blank"] = JudgeBlank(dpi, depth, true);
    }
  return results;
}

const std::map<std::string, uint64_t>& Golden() {
  static const std::map<std::string, uint64_t> golden = {
#include "correction_golden.inc"
  };
  return golden;
}

void ExpectRecordedBytes(bool print) {
  keztctl::testing::SetPathsForTest("/nonexistent/kezt.conf", "/nonexistent");
  ASSERT_NE(kezt_InitSinCos(), 0);
  const std::map<std::string, uint64_t> results = Results();
  for (const auto& [name, hash] : results) {
    if (print) printf("    {\"%s\", 0x%016llxull},\n", name.c_str(), static_cast<unsigned long long>(hash));
    const auto it = Golden().find(name);
    if (it == Golden().end()) {
      ADD_FAILURE() << "no recorded hash for " << name;
      continue;
    }
    EXPECT_EQ(it->second, hash) << name;
  }
  EXPECT_EQ(results.size(), Golden().size()) << "recorded cases that no longer run";
  kezt_FreeSinCos();
  keztctl::testing::SetPathsForTest("", "");
}

// The plain code, which every other level must match.
TEST(GoldenOutputs, PageCorrectionsGiveTheRecordedBytes) {
  rowcode::ScopedSimdLevel plain(rowcode::SimdLevel::kPlain);
  ExpectRecordedBytes(getenv("DRAVO_GOLDEN_PRINT") != nullptr);
}

// Each level above plain gives the same bytes (skipped where this CPU lacks it).
TEST(GoldenOutputs, PageCorrectionsGiveTheRecordedBytesAtAvx2) {
  TESTKIT_SKIP_UNLESS_LEVEL(rowcode::SimdLevel::kAvx2);
  rowcode::ScopedSimdLevel level(rowcode::SimdLevel::kAvx2);
  ExpectRecordedBytes(false);
}

TEST(GoldenOutputs, PageCorrectionsGiveTheRecordedBytesAtAvx512) {
  TESTKIT_SKIP_UNLESS_LEVEL(rowcode::SimdLevel::kAvx512);
  rowcode::ScopedSimdLevel level(rowcode::SimdLevel::kAvx512);
  ExpectRecordedBytes(false);
}

}  // namespace

// CConv::Gamma on gray and colour pages.
#include <gtest/gtest.h>

#include <vector>

#include "Tone/conv.h"
#include "tone_test_image.h"

namespace kezttone {
namespace {

using tonetest::Page;

// Three tables: t0 = x + 1, t1 = x + 2, t2 = x + 3 (wrapping).
std::vector<uint8_t> ThreeTables(uint8_t order) {
  std::vector<uint8_t> t(10 + 3 * 256, 0);
  t[2] = order;
  t[4] = 1;
  t[6] = 1;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i) t[10 + 256 * k + i] = static_cast<uint8_t>(i + k + 1);
  return t;
}

KEZT_S_GAMMA Record(std::vector<uint8_t>& transfer, uint8_t kind, uint32_t flags = 0) {
  KEZT_S_GAMMA g{};
  g.cbSize = 20;
  g.dwFlags = flags;
  g.byTableKind = kind;
  g.pbyTransferData = transfer.data();
  return g;
}

TEST(ConvGamma, PerChannelTablesFollowTheColourAndTableOrders) {
  // Pixel bytes 10, 20, 30; the add value tells which table hit which byte.
  struct Case {
    uint32_t colorSeq;
    uint8_t tableOrder;
    int add[3];  // added to byte 0, 1, 2
  } cases[] = {
      {6, 0, {3, 2, 1}},  // B,G,R page; tables R,G,B: first on byte 2, third on byte 0
      {1, 0, {1, 2, 3}},  // R,G,B page, R,G,B tables
      {1, 5, {3, 2, 1}},  // tables stored B,G,R
      {4, 0, {2, 3, 1}},  // G,B,R page
      {2, 3, {3, 2, 1}},  // R,B,G page, tables G,B,R: R third, B second, G first
      {1, 9, {1, 1, 1}},  // unknown table order: first table everywhere
  };
  for (const Case& c : cases) {
    Page page(3, 2, 24, 9, c.colorSeq);
    page.Fill3(10, 20, 30);
    auto transfer = ThreeTables(c.tableOrder);
    KEZT_S_GAMMA g = Record(transfer, KEZT_GAMMA_KIND_PER_CHANNEL);
    CConv conv;
    ASSERT_EQ(conv.Gamma(&page.info, &g), 0);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(page.Row(y)[3 * x + k], 10 * (k + 1) + c.add[k]) << "seq " << c.colorSeq << " order "
                                                                      << int(c.tableOrder) << " byte " << k;
  }
}

TEST(ConvGamma, OtherKindsUseTheFirstTableForAllChannels) {
  Page page(2, 1, 24, 6, 6);
  page.Fill3(10, 20, 30);
  auto transfer = ThreeTables(0);
  KEZT_S_GAMMA g = Record(transfer, 3);
  CConv conv;
  ASSERT_EQ(conv.Gamma(&page.info, &g), 0);
  EXPECT_EQ(page.Row(0)[0], 11);
  EXPECT_EQ(page.Row(0)[1], 21);
  EXPECT_EQ(page.Row(0)[5], 31);
}

TEST(ConvGamma, GrayPageMapsTheWidthOfEachRow) {
  Page page(3, 2, 8, 4, 6);
  for (auto& b : page.pixels) b = 50;
  auto transfer = ThreeTables(0);
  KEZT_S_GAMMA g = Record(transfer, KEZT_GAMMA_KIND_PER_CHANNEL);
  CConv conv;
  ASSERT_EQ(conv.Gamma(&page.info, &g), 0);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(page.Row(y)[x], 51);
    EXPECT_EQ(page.Row(y)[3], 50);  // padding
  }
}

TEST(ConvGamma, LuminanceModeKeepsTheHueOfAColour) {
  // Identity table: only the integer colour round trip shows.
  std::vector<uint8_t> transfer(10 + 256, 0);
  transfer[4] = transfer[6] = 1;
  for (int i = 0; i < 256; ++i) transfer[10 + i] = static_cast<uint8_t>(i);
  Page page(2, 1, 24, 6, 1);
  const uint8_t px[6] = {200, 100, 50, 255, 255, 255};
  std::copy(px, px + 6, page.Row(0));
  KEZT_S_GAMMA g = Record(transfer, KEZT_GAMMA_KIND_PER_CHANNEL, KEZT_GAMMA_FLAG_LUMINANCE);
  CConv conv;
  ASSERT_EQ(conv.Gamma(&page.info, &g), 0);
  // Y 124, Cr 54, Cb -42: the integer round trip moves each channel by one.
  const uint8_t expected[6] = {199, 99, 49, 255, 255, 255};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(page.Row(0)[i], expected[i]) << i;

  // A table that halves: the luminance halves, the colour difference stays.
  for (int i = 0; i < 256; ++i) transfer[10 + i] = static_cast<uint8_t>(i / 2);
  std::copy(px, px + 6, page.Row(0));
  ASSERT_EQ(conv.Gamma(&page.info, &g), 0);
  const uint8_t halved[6] = {137, 37, 0, 127, 127, 127};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(page.Row(0)[i], halved[i]) << i;
}

TEST(ConvGamma, BadRecordsChangeNothing) {
  Page page(2, 1, 24, 6, 1);
  page.Fill3(1, 2, 3);
  const auto before = page.pixels;
  auto transfer = ThreeTables(0);
  CConv conv;
  KEZT_S_GAMMA g = Record(transfer, 0);
  EXPECT_EQ(conv.Gamma(nullptr, &g), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(conv.Gamma(&page.info, nullptr), KEZT_C_ERR_PARAMETER);
  g.cbSize = 24;
  EXPECT_EQ(conv.Gamma(&page.info, &g), KEZT_C_ERR_PARAMETER);
  g.cbSize = 20;
  transfer[5] = 1;
  EXPECT_EQ(conv.Gamma(&page.info, &g), KEZT_C_ERR_PARAMETER);
  transfer[5] = 0;
  g.pbyTransferData = nullptr;
  EXPECT_EQ(conv.Gamma(&page.info, &g), KEZT_C_ERR_PARAMETER);
  g.pbyTransferData = transfer.data();
  page.info.nDepth = 16;
  EXPECT_EQ(conv.Gamma(&page.info, &g), 0);  // other depths: untouched
  EXPECT_EQ(page.pixels, before);
}

}  // namespace
}  // namespace kezttone

// Logs and dumps of the judgement and the decision, written into a private
// log folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "Judge/hx5_judge.h"
#include "QorKeztCtl/kezt_exports.h"
#include "judge_test_support.h"

namespace {

using judgetest::LogFolder;
using judgetest::Page;

// compare() clamps its count to the length of s, so a name shorter than the prefix compares
// unequal instead of reading past its end.
bool HasPrefix(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Keeps the sorted order of Files(). The folder also holds kezt.conf, so a test for "nothing
// written" has to filter by prefix rather than expect an empty folder.
std::vector<std::string> Named(const LogFolder& f, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& n : f.Files())
    if (HasPrefix(n, prefix)) out.push_back(n);
  return out;
}

// Reads four bytes in host order, which fits the little-endian BMP fields on a little-endian
// machine. memcpy is used because offsets such as 10 or 22 need not be aligned for a uint32_t.
// There is no bounds check: b must hold at least at + 4 bytes.
uint32_t U32(const std::string& b, size_t at) {
  uint32_t v;
  memcpy(&v, b.data() + at, 4);
  return v;
}

// Returns the dispatcher's return code, not the depth it chose. That verdict goes into the local
// result and is dropped, so callers read the decision from the log lines.
int BestDepthThroughDispatcher(Page& page) {
  KEZT_S_IMAGEINFO_EX info = page.Info();
  KEZT_DCM_S_INPARAM param{};
  KEZT_DCM_S_OUTPARAM result{sizeof result, -1};
  KEZT_S_IP_MODE mode{sizeof mode, KEZT_IP_KIND_BEST_DEPTH, 1};
  return kezt_ImageProcess(&mode, &info, &param, nullptr, &result, nullptr, 0);
}

// At 300 dpi the margin is 4 x (300 / 25) = 48 pixels, and 600 - 2 x 48 gives the 504 expected in
// the log for both directions.
TEST(JudgeLogs, WhitePaperLogLines) {
  LogFolder folder("ProcLog 1\n");
  Page page(600, 600, 300, 8);
  const _HX5IMG img = page.Hx5();
  const int32_t level = 0;
  ASSERT_EQ(Hx5JugWhitePaper(&img, &level), 1);
  const std::string log = folder.Read("HX5JDGWP.log");
  // Each text ends in its own line break, and the line adds one more.
  EXPECT_NE(log.find("]\t:\t----HX5jugWhitePaper Begin---------\n\n"), std::string::npos) << log;
  EXPECT_NE(log.find("---tmp1:504---tmp2:504---tmp3:4---\n"), std::string::npos) << log;
  EXPECT_NE(log.find("----Is Blank Page----\n"), std::string::npos);
  EXPECT_NE(log.find("----HX5jugWhitePaper end---------\n"), std::string::npos);
  EXPECT_EQ(log[0], '[');

  // (48, 48) is also the first of the 42 sample points. img points into page.pixels, so dots
  // painted here are seen by the next call without building img again.
  page.SetGray(48, 48, 0);
  for (auto [x, y] : judgetest::SamplePoints(600, 600, 300, 42)) page.SetGray(x, y, 0);
  ASSERT_EQ(Hx5JugWhitePaper(&img, &level), 0);
  EXPECT_NE(folder.Read("HX5JDGWP.log").find("----Is Not Blank Page----\n"), std::string::npos);

  // With margins of 48 the grid would run from x = 48 to 89 - 48 = 41, so it is empty. The
  // judgement then answers 0, not blank, and logs the reason.
  Page narrow(90, 600, 300, 8);
  const _HX5IMG n = narrow.Hx5();
  ASSERT_EQ(Hx5JugWhitePaper(&n, &level), 0);
  EXPECT_NE(folder.Read("HX5JDGWP.log").find("----(sxg1 >= exg1) || (syg1 >= eyg1)---------\n"), std::string::npos);
}

// The order matters: the second variant runs first, while logging is on, and must leave no file.
// Had the first variant run with ProcLog 1 before it, its log would still be in the folder and
// both checks for emptiness would fail.
TEST(JudgeLogs, SecondVariantAndProcLogOffWriteNothing) {
  LogFolder folder("ProcLog 1\n");
  Page page(600, 600, 300, 8);
  const _HX5IMG img = page.Hx5();
  const int32_t level = 0;
  ASSERT_EQ(Hx5JugWhitePaper2(&img, &level, nullptr, nullptr, nullptr), 1);
  EXPECT_TRUE(Named(folder, "HX5JDGWP").empty());
  folder.WriteConf("ProcLog 0\n");
  ASSERT_EQ(Hx5JugWhitePaper(&img, &level), 1);
  EXPECT_TRUE(Named(folder, "HX5JDGWP").empty());
}

// The return value is ignored because the page is smaller than its margins; the dump is expected
// all the same. Pixel data starts at 14 + 40 + 256 x 4 = 1078, and the 30-pixel rows are padded to
// 32 bytes.
TEST(JudgeLogs, WhitePaperDump) {
  LogFolder folder("SaveBitmap 1\n");
  Page page(30, 20, 300, 8, 200);
  const _HX5IMG img = page.Hx5();
  const int32_t level = 0;
  Hx5JugWhitePaper(&img, &level);
  const std::vector<std::string> dumps = Named(folder, "QORBPD_");
  ASSERT_EQ(dumps.size(), 1u);
  const std::string bmp = folder.Read(dumps[0]);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(U32(bmp, 10), 1078u);  // 8-bit with its gray palette
  EXPECT_EQ(bmp.size(), 1078u + 32 * 20);
  struct stat st {};
  ASSERT_EQ(stat((folder.path() + "/" + dumps[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "dumps hold the users' documents";
}

// nResult starts at -1, so reading 0 afterwards shows that a verdict was stored even for a page
// too small to sample.
TEST(JudgeLogs, BlankPageDispatchDumpsTheGrayCopy) {
  LogFolder folder("SaveBitmap 1\n");
  Page page(30, 20, 300, 24);
  KEZT_S_IMAGEINFO_EX info = page.Info();
  KEZT_BPD_S_INPARAM param{};
  param.cbSize = sizeof param;
  KEZT_BPD_S_OUTPARAM result{sizeof result, -1};
  KEZT_S_IP_MODE mode{sizeof mode, KEZT_IP_KIND_BLANK_PAGE, 1};
  ASSERT_EQ(kezt_ImageProcess(&mode, &info, &param, nullptr, &result, nullptr, 0), 0);
  EXPECT_EQ(result.nResult, 0);  // narrower than its margins
  // The dispatcher's input dump, the gray copy, and the judgement's own dump.
  EXPECT_EQ(Named(folder, "KEZTCTL_").size(), 2u);
  EXPECT_EQ(Named(folder, "QORBPD_").size(), 1u);
}

// One run feeds two logs: HX5DEPTH.log takes the steps of the decision, KEZTCTL.log the
// dispatcher's call and its outcome. The plain white page has no coloured pixels, hence the zero
// count and Mono.
TEST(JudgeLogs, DecisionLogFollowsTheDispatcherSwitch) {
  LogFolder folder("ProcLog 1\n");
  Page page(600, 600, 300, 24);
  ASSERT_EQ(BestDepthThroughDispatcher(page), 0);
  const std::string log = folder.Read("HX5DEPTH.log");
  EXPECT_NE(log.find("]\t:\t---------------------------DCM BEGIN------------------------\n"), std::string::npos) << log;
  EXPECT_NE(log.find("BlockSize=4,Threshold=35\n"), std::string::npos);
  EXPECT_NE(log.find("iro_count=0,fYusaiPer=0.000000\n"), std::string::npos);
  EXPECT_NE(log.find("[Judge][MONO]->RGB_Threshold\n"), std::string::npos);
  EXPECT_NE(log.find("DCM END"), std::string::npos);
  const std::string ctl = folder.Read("KEZTCTL.log");
  EXPECT_NE(ctl.find("KeztCtl_DCM("), std::string::npos);
  EXPECT_NE(ctl.find("KEZT_C_DCM:Mono!!"), std::string::npos);
  EXPECT_NE(ctl.find("Start GetDocBestDepth()"), std::string::npos);

  // A region in the middle: the labelling lines.
  page.FillRgb(300, 300, 60, 60, 255, 0, 0);
  // The red square is 60 pixels wide and high and starts at 300, a multiple of 6. On the page
  // reduced by 6 it covers 10 x 10 pixels from (50, 50), which gives one label with the height and
  // width logged below.
  ASSERT_EQ(BestDepthThroughDispatcher(page), 0);
  const std::string again = folder.Read("HX5DEPTH.log");
  EXPECT_NE(again.find("lbl_data_k.maxlabel=1 \n"), std::string::npos) << again;
  EXPECT_NE(again.find("(ilHeight=10,ilWidth=10)\n"), std::string::npos);
  EXPECT_NE(folder.Read("KEZTCTL.log").find("KEZT_C_DCM:Color!!"), std::string::npos);

  folder.WriteConf("ProcLog 0\n");
  // The log of the earlier runs is still there, so its size is compared before and after instead
  // of expecting no file. The switch is changed while the process runs and must take effect at the
  // next call.
  const size_t before = folder.Read("HX5DEPTH.log").size();
  ASSERT_EQ(BestDepthThroughDispatcher(page), 0);
  EXPECT_EQ(folder.Read("HX5DEPTH.log").size(), before);
}

// The run with DoCrop 1 comes first, as a mask left by the other run would spoil the check for no
// dump. The 6 x 6 red corner shrinks to a single pixel of the 10 x 6 mask.
TEST(JudgeLogs, DepthMaskDumpOnlyWithoutCrop) {
  LogFolder folder("SaveBitmap 1\nDoCrop 1\n");
  Page page(60, 36, 300, 24);  // reduced 10 x 6
  page.FillRgb(0, 0, 6, 6, 255, 0, 0);
  const _HX5IMG img = page.Hx5();
  const int32_t level = 0;
  Hx5GetBestDepth(&img, &level);
  EXPECT_TRUE(Named(folder, "HX5DEPTH").empty());
  folder.WriteConf("SaveBitmap 1\nDoCrop 0\n");
  Hx5GetBestDepth(&img, &level);
  const std::vector<std::string> dumps = Named(folder, "HX5DEPTH");
  ASSERT_EQ(dumps.size(), 1u);
  const std::string bmp = folder.Read(dumps[0]);
  // A 1-bit BMP has two palette entries, so the pixels start at 14 + 40 + 2 x 4 = 62. Offsets 18
  // and 22 hold width and height, 38 and 42 the pixels per metre: 300 / 6 = 50 dpi is 1968.5,
  // rounded to 1969. The entry at 54 makes a clear bit white. Rows of 10 bits are padded to 4
  // bytes.
  EXPECT_EQ(U32(bmp, 10), 62u);
  EXPECT_EQ(U32(bmp, 18), 10u);
  EXPECT_EQ(U32(bmp, 22), 6u);
  EXPECT_EQ(U32(bmp, 38), 1969u);
  EXPECT_EQ(U32(bmp, 42), 1969u);
  EXPECT_EQ(U32(bmp, 54), 0x00FFFFFFu);
  ASSERT_EQ(bmp.size(), 62u + 6 * 4);
  // Bottom-up: the top-left coloured pixel is the first bit of the last row.
  EXPECT_EQ(static_cast<uint8_t>(bmp[62 + 5 * 4]), 0x80);
  EXPECT_EQ(static_cast<uint8_t>(bmp[62]), 0x00);
}

// The margin at 100 dpi is 4 x (100 / 25) = 16 pixels. The dark line, 100 pixels long, lies well
// inside it and must be logged as NOT_NOISE. The verdict itself is not checked.
TEST(JudgeLogs, ThirdVariantDumpsAndLog) {
  LogFolder folder("SaveBitmap 1\nProcLog 1\n");
  Page page(300, 300, 100, 8, 240);
  for (int x = 100; x < 200; ++x) page.SetGray(x, 150, 10);
  const _HX5IMG img = page.Hx5();
  const int32_t level = 0;
  uint32_t index = 0;
  Hx5JugWhitePaper3(&img, &level, nullptr, nullptr, nullptr, &index);
  const std::vector<std::string> otsu = Named(folder, "hx5jdgwp_OtsuImg");
  const std::vector<std::string> marked = Named(folder, "dbgImg");
  ASSERT_EQ(otsu.size(), 1u);
  ASSERT_EQ(marked.size(), 1u);
  // Window of 300 - 2 x 16 pixels, rows of 34 bytes.
  EXPECT_EQ(folder.Read(otsu[0]), std::string("P4\n268 268\n") + folder.Read(otsu[0]).substr(11));
  // The header "P4\n268 268\n" takes 11 bytes, and 268 bits need 34 bytes a row. Appending the
  // file's own tail in the comparison above makes it a check of the header alone.
  EXPECT_EQ(folder.Read(otsu[0]).size(), 11u + 34 * 268);
  // Here the header is 15 bytes long. The sixteenth byte is taken from the file itself, so any
  // pixel value passes; the size check below covers three bytes for each of the 300 x 300 pixels.
  EXPECT_EQ(folder.Read(marked[0]).substr(0, 16), "P6\n300 300\n255\n" + folder.Read(marked[0]).substr(15, 1));
  EXPECT_EQ(folder.Read(marked[0]).size(), 15u + 300 * 300 * 3);
  const std::string log = folder.Read("HX5JDGWP.log");
  EXPECT_NE(log.find("----- HX5JDGWP start-----\n"), std::string::npos);
  EXPECT_NE(log.find("------> NOT_NOISE\n\n"), std::string::npos);
}

}  // namespace

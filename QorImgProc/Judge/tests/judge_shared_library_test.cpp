// The analyses as a caller of the deliverable binds them: by plain name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "Judge/hx5_judge.h"

namespace {

typedef int32_t (*WhitePaper2Fn)(const _HX5IMG*, const int32_t*, void*, void*, const uint8_t*);
typedef int32_t (*WhitePaper3Fn)(const _HX5IMG*, const int32_t*, void*, void*, const uint8_t*, uint32_t*);

TEST(JudgeSharedLibrary, EntriesAreBoundByName) {
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_LAZY);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto white = reinterpret_cast<HX5_JUGWHITEPAPER_FN>(dlsym(lib, "Hx5JugWhitePaper"));
  auto white2 = reinterpret_cast<WhitePaper2Fn>(dlsym(lib, "Hx5JugWhitePaper2"));
  auto white3 = reinterpret_cast<WhitePaper3Fn>(dlsym(lib, "Hx5JugWhitePaper3"));
  auto depth = reinterpret_cast<HX5_GETBESTDEPTH_FN>(dlsym(lib, "Hx5GetBestDepth"));
  ASSERT_NE(white, nullptr);
  ASSERT_NE(white2, nullptr);
  ASSERT_NE(white3, nullptr);
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(dlsym(lib, "img_best_is_color"), nullptr);
  EXPECT_EQ(dlsym(lib, "img_mono2label"), nullptr);

  // A 24-bit page: not judged as white paper, and grey, so monochrome.
  std::vector<uint8_t> pixels(60 * 60 * 3, 128);
  _HX5IMG img{};
  img.pData = pixels.data();
  img.nBitsPerPixel = 24;
  img.nWidth = img.nHeight = 60;
  img.nBytesPerLine = 180;
  img.nImageSize = static_cast<int32_t>(pixels.size());
  img.nXResolution = img.nYResolution = 300;
  img.nRoiRight = img.nRoiBottom = 59;
  const int32_t level = 0;
  uint32_t index = 0;
  EXPECT_EQ(white(&img, &level), -1003);
  EXPECT_EQ(white2(&img, &level, nullptr, nullptr, nullptr), -1003);
  EXPECT_EQ(white3(&img, &level, nullptr, nullptr, nullptr, &index), -1003);
  EXPECT_EQ(depth(&img, &level), 1);
  dlclose(lib);
}

}  // namespace

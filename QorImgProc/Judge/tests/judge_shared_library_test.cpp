// The analyses as a caller of the deliverable binds them: by plain name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "Judge/hx5_judge.h"

namespace {

// dlsym returns a bare void*, so the casts below check no signature. These two types are written
// by hand and must be kept in step with the library's entries; the third is taken from the
// header's declaration and follows it by itself.
typedef int32_t (*WhitePaper2Fn)(const _HX5IMG*, const int32_t*, void*, void*, const uint8_t*);
typedef int32_t (*WhitePaper3Fn)(const _HX5IMG*, const int32_t*, void*, void*, const uint8_t*, uint32_t*);
typedef decltype(&img_gray2mono_imgall_uragami) IndexedCoreFn;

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
  // dlsym finds exported symbols only. These two names must stay out of the library's export
  // table, so a null pointer is the passing result here.
  EXPECT_EQ(dlsym(lib, "img_best_is_color"), nullptr);
  EXPECT_EQ(dlsym(lib, "img_mono2label"), nullptr);

  // A 24-bit page: not judged as white paper, and grey, so monochrome.
  std::vector<uint8_t> pixels(60 * 60 * 3, 128);
  // The record is filled by hand. Rows of 60 x 3 = 180 bytes are already a multiple of 4 and need
  // no padding, and the region's edges are inclusive, so the last column and row are 59.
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
  // The function pointers may dangle once the library is unloaded, so the handle is closed after
  // the last call through them.
  dlclose(lib);
}

// The core takes the page as loose arguments instead of an image record, so the caller must keep
// pointer, row length, height and byte count consistent. The right and bottom edges of the region
// are inclusive: width - 1 and height - 1 cover the whole page.
TEST(JudgeSharedLibrary, IndexedCoreIsExported) {
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_LAZY);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto core = reinterpret_cast<IndexedCoreFn>(dlsym(lib, "img_gray2mono_imgall_uragami"));
  ASSERT_NE(core, nullptr);

  // An even light page at 150 dpi is blank; a dark square on it is not.
  const int width = 600, height = 800;
  std::vector<uint8_t> page(static_cast<size_t>(width) * height, 240);
  const HX5_JUDGE_WORK work{25, 6};
  const int32_t size = static_cast<int32_t>(page.size());
  uint32_t index = 99;
  EXPECT_EQ(core(page.data(), width, width, height, size, 150, 150, 0, 0, width - 1, height - 1, 24, &work, &index),
            1);
  // The square is 200 x 200 pixels, one twelfth of the page. It is painted into the same buffer,
  // so the second call differs from the first in the pixels alone.
  for (int y = 300; y < 500; ++y)
    for (int x = 200; x < 400; ++x) page[static_cast<size_t>(y) * width + x] = 0;
  EXPECT_EQ(core(page.data(), width, width, height, size, 150, 150, 0, 0, width - 1, height - 1, 24, &work, &index),
            0);
  EXPECT_GT(index, 0u);

  // A region outside the bytes given, or no working record, is refused.
  EXPECT_EQ(core(page.data(), width, width, height, size, 150, 150, 0, 0, width, height - 1, 24, &work, &index),
            -1003);
  // The region fits the width and height here, but its last row would end one byte beyond the size
  // given.
  EXPECT_EQ(core(page.data(), width, width, height, size - 1, 150, 150, 0, 0, width - 1, height - 1, 24, &work,
                 &index),
            -1003);
  EXPECT_EQ(core(page.data(), width, width, height, size, 150, 150, 0, 0, width - 1, height - 1, 24, nullptr,
                 &index),
            -1003);
  dlclose(lib);
}

}  // namespace

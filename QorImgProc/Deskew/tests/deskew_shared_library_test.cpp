// The deskew engine's global as a host binds it: by name from the library
// file. The entry itself is held back from the export list until the
// simulated scanner shows a black backing around and before the sheet (see
// the README); the engine is tested on the core library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "Deskew/deskew_types.h"
#include "records/i3ip_image_info.h"

namespace {

TEST(DeskewSharedLibrary, ExportsTheGlobalAndNoInternals) {
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto* pastmode = static_cast<int32_t*>(dlsym(lib, "gpastmode"));
  ASSERT_NE(pastmode, nullptr);
  EXPECT_EQ(*pastmode, 0);
  EXPECT_EQ(dlsym(lib, "_ZN6deskew11GetVertexE5_LINES0_P8tagPOINT"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN6deskew7gSinCosE"), nullptr);
  dlclose(lib);
}

// The content-edge tests are exported operations: on paper without any
// contrast the points cannot be linked (content), a single point is no edge
// to link, and the horizontal form answers alike.
TEST(DeskewSharedLibrary, ContentEdgeTestsAreExported) {
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using ContentTest = bool (*)(const I3ipImageInfo*, unsigned*, int*, int, const deskew::_LINE*, int,
                               deskew::EdgeList*, deskew::EXT_CROP_INFO, bool, bool);
  auto vert = reinterpret_cast<ContentTest>(dlsym(lib, "AreContentsEdgesVert"));
  auto horz = reinterpret_cast<ContentTest>(dlsym(lib, "AreContentsEdgesHorz"));
  ASSERT_NE(vert, nullptr);
  ASSERT_NE(horz, nullptr);
  std::vector<uint8_t> pixels(40 * 40, 200);
  I3ipImageInfo img{};
  img.size = 40;
  img.bitsPerPixel = 8;
  img.resolution = 300;
  img.width = img.height = img.bytesPerLine = 40;
  img.dataSize = 1600;
  img.data = pixels.data();
  std::vector<unsigned> profile(100);
  std::vector<int> gradient(100);
  deskew::_LINE lines[4] = {};
  deskew::EdgeList two{{20, 10, 0}, {20, 15, 0}}, one{{20, 10, 0}};
  EXPECT_TRUE(vert(&img, profile.data(), gradient.data(), 100, lines, 0, &two, deskew::kCommonBlock, true, false));
  EXPECT_FALSE(vert(&img, profile.data(), gradient.data(), 100, lines, 0, &one, deskew::kCommonBlock, true, false));
  deskew::EdgeList row{{10, 20, 0}, {15, 20, 0}};
  EXPECT_TRUE(horz(&img, profile.data(), gradient.data(), 100, lines, 3, &row, deskew::kCommonBlock, true, false));
  EXPECT_TRUE(vert(&img, profile.data(), gradient.data(), 100, lines, 0, nullptr, deskew::kCommonBlock, true, false));
  dlclose(lib);
}

}  // namespace

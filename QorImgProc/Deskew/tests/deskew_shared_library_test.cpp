// The deskew entry as the backend binds it: by name from the library file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdint.h>

#include "records/i3ip_image_info.h"
#include "records/kezt_entries.h"

namespace {

TEST(DeskewSharedLibrary, ExportsTheEntryAndTheGlobal) {
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto deskew = reinterpret_cast<DESKEW_AND_CROPPING_FN>(dlsym(lib, "DeskewAndCropping"));
  auto* pastmode = static_cast<int32_t*>(dlsym(lib, "gpastmode"));
  ASSERT_NE(deskew, nullptr);
  ASSERT_NE(pastmode, nullptr);
  EXPECT_EQ(*pastmode, 0);
  EXPECT_EQ(dlsym(lib, "_ZN6deskew11GetVertexE5_LINES0_P8tagPOINT"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN6deskew7gSinCosE"), nullptr);

  // Before kezt_InitSinCos the engine has no table: refused, nothing written.
  uint8_t pixels[64 * 64] = {};
  I3ipImageInfo in{0, 0, 8, 0, 0, 200, 0, 0, 64, 64, 64, sizeof pixels, pixels};
  _I3IP_CROP_INFO request{};
  request.uAnalysisFlags = 1;
  request.uCropMode = 3;
  I3ipImageInfo out{};
  int torn = 5;
  EXPECT_EQ(deskew(&in, &request, &out, &torn), 52);
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(torn, 5);

  auto init = reinterpret_cast<KEZT_INITSINCOS_FN>(dlsym(lib, "kezt_InitSinCos"));
  auto release = reinterpret_cast<KEZT_FREESINCOS_FN>(dlsym(lib, "kezt_FreeSinCos"));
  ASSERT_EQ(init(), 1);
  EXPECT_EQ(deskew(&in, &request, &out, &torn), 54);  // an empty page: no sides
  EXPECT_EQ(release(), 0);
  dlclose(lib);
}

}  // namespace

// The dropout and tone entries as a caller of the shared library binds them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "records/kezt_tone_records.h"

namespace {

TEST(ToneSharedLibrary, EntriesAreBoundByNameAndInternalsStayHidden) {
  // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here and
  // not at the first call. RTLD_LOCAL keeps its symbols out of the global scope, so they are
  // reached through the handle.
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : {"kezt_DropoutColorEx", "kezt_DropoutColor", "kezt_4bitGray", "kezt_BinarizationExport",
                           "kezt_BinarizationEx", "kezt_SelectEmphasize", "kezt_GammaCalculate",
                           "kezt_GammaForCombineImage", "Gam_MakeLUTFront", "Gam_MakeLUTBack", "Gam_LUTProc",
                           "Gam_CombineLUTProc"}) {
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  }
  // The mangled names spell out namespaces and parameter types. When a signature changes, its
  // string must change too, or the lookup finds nothing whatever the visibility.
  for (const char* hidden : {"CSGetLUTData", "_ZN8kezttone12CSGetLUTDataEiiiiii", "_ZN8kezttone8RDTRNTBLE",
                             "_ZN8kezttone5CConv5GammaEP16KEZT_S_IMAGEINFOPK12KEZT_S_GAMMA"}) {
    EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
  }

  auto dropout = reinterpret_cast<KEZT_DROPOUTCOLOREX_FN>(dlsym(lib, "kezt_DropoutColorEx"));
  ASSERT_NE(dropout, nullptr);
  std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 0};
  KEZT_S_IMAGEINFO in{};
  in.cbSize = 56;
  in.pImageData = pixels.data();
  in.nPixelType = 2;
  in.nDepth = 24;
  in.nColorSeq = 1;
  in.nWidth = 2;
  in.nHeight = 1;
  in.nBytesPerLine = 6;
  in.nImageSize = 6;
  KEZT_S_DROPOUTCOLOREX param{28, KEZT_DROPOUT_WHITE, 0, nullptr, KEZT_DROPOUT_OUT_GRAY, nullptr, {}};
  KEZT_S_IMAGEINFO out{};
  ASSERT_EQ(dropout(&in, &param, &out, nullptr), 0);
  uint8_t* gray = out.pImageData;
  ASSERT_TRUE(gray != nullptr);
  // Pure red at the usual 0.299 weight gives 255 * 0.299 = 76.2, hence 76; taken as blue, at
  // 0.114, it would give 29.
  EXPECT_EQ(gray[0], 76);
  EXPECT_EQ(gray[1], 76);
  free(gray);  // the library hands out malloc'd pages
  dlclose(lib);
}

}  // namespace

// The deliverable as the backend sees it: loaded by path, bound by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "records/kezt_entries.h"

namespace {

TEST(SharedLibrary, ExportsExactlyTheEntryNames) {
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_LAZY);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto control = reinterpret_cast<KEZT_CONTROL_FN>(dlsym(lib, "kezt_control"));
  auto init = reinterpret_cast<KEZT_INITSINCOS_FN>(dlsym(lib, "kezt_InitSinCos"));
  auto release = reinterpret_cast<KEZT_FREESINCOS_FN>(dlsym(lib, "kezt_FreeSinCos"));
  auto process = reinterpret_cast<KEZT_IMAGEPROCESS_FN>(dlsym(lib, "kezt_ImageProcess"));
  ASSERT_NE(control, nullptr);
  ASSERT_NE(init, nullptr);
  ASSERT_NE(release, nullptr);
  ASSERT_NE(process, nullptr);
  EXPECT_NE(dlsym(lib, "MergeImage"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN11qorimg_merge9FlipImageEP13I3ipImageInfo"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN7keztctl12callbackFuncEP19KEZT_S_IMAGEINFO_EXPv"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN7keztctl9byLUTdataE"), nullptr);

  KEZT_S_CTL ctl{};
  EXPECT_EQ(control(&ctl, nullptr, nullptr, nullptr), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(release(), 0);
  dlclose(lib);
}

TEST(SharedLibrary, CropEntriesAreExportedAndRefuseBadRequests) {
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_LAZY);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : {"KeztCrp_CropAll", "KeztCrp_CropAll2", "KeztCrp_DupCropAll", "KeztCrp_DupCropAll2",
                           "KeztCrp_PunchHoleRemove", "KeztCrp_DupPunchHoleRemove", "KeztCrp_SpecifiedAreaCrop",
                           "KeztCrp_AZQK", "KeztCrp_GetPrfmData", "KeztCrpWB_CropAll", "KeztCrpWB_CropAll2",
                           "KeztCrpWB_SpecifiedAreaCrop"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  EXPECT_EQ(dlsym(lib, "_ZN7keztcrp16checkImageinfoExEPK19KEZT_S_IMAGEINFO_EX"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN7keztcrp5gd1mmE"), nullptr);

  using CropAll2Fn = int (*)(const KEZT_S_IMAGEINFO_EX*, KEZT_CRP_S_CRPALL2*, KEZT_S_IMAGEINFO_EX*,
                             KEZT_CRP_S_DUAL_LAYOUT*, void*, int*);
  auto crop = reinterpret_cast<CropAll2Fn>(dlsym(lib, "KeztCrp_CropAll2"));
  ASSERT_NE(crop, nullptr);
  uint8_t pixels[4] = {};
  KEZT_S_IMAGEINFO_EX in{};
  in.cbSize = sizeof in;
  in.pImageData = pixels;
  in.nPixelType = 1;
  in.nDepth = 8;
  in.nWidth = in.nHeight = 2;
  in.nBytesPerLine = 2;
  in.nImageSize = 4;
  KEZT_CRP_S_CRPALL2 param{};  // cbSize 0
  KEZT_S_IMAGEINFO_EX out{};
  int tab = 9;
  EXPECT_EQ(crop(&in, &param, &out, nullptr, nullptr, &tab), KEZT_C_ERR_PARAMETER);
  EXPECT_EQ(tab, 0);
  dlclose(lib);
}

}  // namespace

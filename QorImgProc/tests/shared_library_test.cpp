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

}  // namespace

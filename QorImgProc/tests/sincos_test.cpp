/*
 * Checks that init and free fill and clear the same global state: three sine and cosine tables,
 * the gamma pattern and the pointers bound from an optional alternate cropper. A test chooses the
 * cropper's path before it binds, using a missing file, a complete fake or a fake that lacks a
 * name. The globals outlive a test, so the fixture frees them and resets the paths afterwards.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>

#include "Deskew/sincos_tables.h"
#include "KeztCrp/alt_cropper_binding.h"
#include "KeztCrp/sincos_table.h"
#include "QorKeztCtl/kezt_exports.h"
#include "QorKeztCtl/kezt_paths.h"
#include "QorKeztCtl/transfer_tables.h"

namespace {

class SinCosTest : public ::testing::Test {
 protected:
  // Also runs after a failed ASSERT. A test that has already freed the tables loses nothing, since
  // freeing with nothing held just answers 0.
  void TearDown() override {
    kezt_FreeSinCos();
    keztctl::testing::SetPathsForTest("", "");
  }
  static void UseAltCropper(const char* path) { keztctl::testing::SetPathsForTest("", "", path); }
};

TEST_F(SinCosTest, FreeWithoutInitFreesNothing) {
  EXPECT_EQ(kezt_FreeSinCos(), 0);
  EXPECT_EQ(keztcrp::gpSinCos, nullptr);
  EXPECT_EQ(keztcrp::g_phHx5CrpVDL, nullptr);
}

TEST_F(SinCosTest, InitBuildsAllTablesAndTheGammaPattern) {
  UseAltCropper("/nonexistent/libhx5crpprvdl.so");
  // The filler makes sure that the zeros expected in the header are written by init and not left
  // over.
  memset(keztctl::gGammaPattern, 0xAA, KEZT_GAMMA_PATTERN_SIZE);
  ASSERT_EQ(kezt_InitSinCos(), 1) << "a missing alternate cropper is not a failure";
  EXPECT_EQ(keztcrp::g_phHx5CrpVDL, nullptr);
  ASSERT_NE(keztcrp::gpSinCos, nullptr);
  ASSERT_NE(deskew::gpSinCos_1, nullptr);
  ASSERT_NE(deskew::gSinCos, nullptr);
  EXPECT_EQ(keztcrp::gpSinCos[0].dSin, 0.0);
  EXPECT_EQ(keztcrp::gpSinCos[0].dCos, 1.0);
  // The index counts tenths of a degree, so 900 is 90 degrees and 1800 is 180.
  EXPECT_DOUBLE_EQ(keztcrp::gpSinCos[900].dSin, sin(900 * 3.141592654 / 1800));
  EXPECT_DOUBLE_EQ(keztcrp::gpSinCos[1800].dCos, cos(3.141592654));
  EXPECT_DOUBLE_EQ(deskew::gpSinCos_1[1799].dSin, sin(1799 * 3.141592654 / 1800));
  EXPECT_DOUBLE_EQ(deskew::gSinCos[1800].dSin, sin(M_PI));
  // At 180 degrees the shortened pi gives about -4.1e-10 and M_PI about 1.2e-16, so the tables
  // cannot stand in for each other.
  EXPECT_NE(deskew::gSinCos[1800].dSin, keztcrp::gpSinCos[1800].dSin) << "full-precision pi differs";

  // The pattern is a 10-byte header and four identity ramps of 256 bytes, the last one ending at
  // index 10 + 1023 = 1033.
  const uint8_t header[10] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0};
  EXPECT_EQ(memcmp(keztctl::gGammaPattern, header, 10), 0);
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 256; ++i) ASSERT_EQ(keztctl::gGammaPattern[10 + 256 * k + i], i);

  EXPECT_EQ(kezt_FreeSinCos(), 0);
  EXPECT_EQ(keztcrp::gpSinCos, nullptr);
  EXPECT_EQ(deskew::gpSinCos_1, nullptr);
  EXPECT_EQ(deskew::gSinCos, nullptr);
}

TEST_F(SinCosTest, BindsAndReleasesTheAlternateCropper) {
  UseAltCropper(FAKE_ALT_CROPPER);
  // A second reference keeps the fake mapped after the library closes it.
  void* keep = dlopen(FAKE_ALT_CROPPER, RTLD_LAZY);
  ASSERT_NE(keep, nullptr);
  auto* freeCalls = static_cast<int*>(dlsym(keep, "g_fakeFreeCalls"));
  ASSERT_NE(freeCalls, nullptr);

  ASSERT_EQ(kezt_InitSinCos(), 1);
  EXPECT_NE(keztcrp::g_phHx5CrpVDL, nullptr);
  EXPECT_NE(keztcrp::g_fCrpWBHx5IsThickPaper, nullptr);
  EXPECT_NE(keztcrp::g_fCrpWBHx5SetCallbackFunc2, nullptr);
  // Init must not call the cropper's own free function; kezt_FreeSinCos must call it exactly once.
  EXPECT_EQ(*freeCalls, 0);
  EXPECT_EQ(kezt_FreeSinCos(), 0);
  EXPECT_EQ(*freeCalls, 1);
  EXPECT_EQ(keztcrp::g_phHx5CrpVDL, nullptr);
  EXPECT_EQ(keztcrp::g_fCrpWBHx5IsThickPaper, nullptr);
  EXPECT_EQ(keztcrp::g_fCrpWBHx5GetDocPos2, nullptr);
  EXPECT_EQ(keztcrp::g_fCrpWBHx5GetCropPrm2, nullptr);
  EXPECT_EQ(keztcrp::g_fCrpWBHx5Cropping2, nullptr);
  EXPECT_EQ(keztcrp::g_fHx5FreeSinCosBuffer, nullptr);
  EXPECT_EQ(keztcrp::g_fCrpWBHx5SetCallbackFunc2, nullptr);
  dlclose(keep);
}

TEST_F(SinCosTest, LibraryMissingANameStaysUnbound) {
  UseAltCropper(FAKE_ALT_CROPPER_NO_FREE);
  // A non-null start value shows that a failed binding clears the caller's handle.
  void* handle = reinterpret_cast<void*>(1);
  EXPECT_EQ(keztcrp::Hx5FuncInitN7744(&handle), 60);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(keztcrp::g_fCrpWBHx5IsThickPaper, nullptr);
  EXPECT_EQ(keztcrp::Hx5FuncExit(&handle), 0);
}

}  // namespace

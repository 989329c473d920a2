// The deskew engine's global as a host binds it: by name from the library
// file. The entry itself is held back from the export list until the
// simulated scanner shows a black backing around and before the sheet (see
// the README); the engine is tested on the core library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdint.h>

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

}  // namespace

// The filter entries as the backend binds them from the shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "records/kezt_filter_records.h"

namespace {

// Loads the shared library at run time, checks which names can be looked up in it, then filters a
// small page through a pointer obtained by name. The handle must stay open until the last call
// through that pointer, so dlclose comes at the end.
TEST(FilterSharedLibrary, EntriesAreBoundByNameAndInternalsStayHidden) {
  void* lib = dlopen(QORIMGPROC2_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : {"kezt_ImageFilter", "kezt_SelectEmphasize", "CompScanner"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // The mangled entries are C++ variables inside namespace keztfilter; the plain ones would
  // resolve if they were exported with C linkage.
  for (const char* hidden : {"kezt_Binarization", "kezt_Binarization2", "nPadding", "_ZN10keztfilter8nPaddingE",
                             "_ZN10keztfilter12tblSqvrTEMK2E"})
    EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;

  auto filter = reinterpret_cast<KEZT_IMAGEFILTER_FN>(dlsym(lib, "kezt_ImageFilter"));
  ASSERT_NE(filter, nullptr);
  // A 4x3 gray page with a dark centre column, sharpened in place.
  std::vector<uint8_t> pixels = {100, 100, 60, 100, 100, 100, 60, 100, 100, 100, 60, 100};
  KEZT_S_IMAGEINFO in{};
  in.cbSize = 56;
  in.pImageData = pixels.data();
  in.nPixelType = 1;
  in.nDepth = 8;
  in.nWidth = 4;
  in.nHeight = 3;
  in.nBytesPerLine = 4;
  in.nImageSize = 12;
  in.nXResolution = in.nYResolution = 300;
  KEZT_S_IMAGEEMPHASIS emphasis{24, 2, 0, 0, 0, 1};
  KEZT_S_IMAGEFILTER record{};
  record.cbSize = 72;
  record.dwFlags = 1;
  record.pEmphasis = &emphasis;
  ASSERT_EQ(filter(&in, &record, nullptr, nullptr), 0);
  // Level 0 has gain 1: the centre gets 60 + (480 - 720) / 8 = 30, its left neighbour 100 + (800 -
  // 680) / 8 = 115.
  EXPECT_LT(pixels[6], 60);
  EXPECT_GT(pixels[5], 100);
  dlclose(lib);
}

}  // namespace

// The recognizer as the backend binds it: by plain name from the deliverable.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "Muki/hx5cmuki.h"

namespace {

TEST(MukiSharedLibrary, EntriesAreBoundByName) {
    // Every later step needs the handle, so a failed load ends the test at the next line with the
    // loader's own message.
    void* lib = dlopen(QORIMGPROC2_PATH, RTLD_LAZY);
    ASSERT_NE(lib, nullptr) << dlerror();
    // The pointer type is taken from the header's declaration, so the cast follows any change of
    // signature. decltype does not evaluate its operand, so the test needs no link-time reference
    // to the function.
    auto recog = reinterpret_cast<decltype(&HX5CMUKI_recog)>(dlsym(lib, "HX5CMUKI_recog"));
    auto white = reinterpret_cast<decltype(&Hx5JugWhitePaper_ForMUKI)>(dlsym(lib, "Hx5JugWhitePaper_ForMUKI"));
    ASSERT_NE(recog, nullptr);
    ASSERT_NE(white, nullptr);
    for (const char* name : {"HX5CMUKI_init", "HX5CMUKI_init_H", "HX5CMUKI_end", "HX5CMUKI_end_H"}) {
        auto fn = reinterpret_cast<int32_t (*)()>(dlsym(lib, name));
        ASSERT_NE(fn, nullptr) << name;
        EXPECT_EQ(fn(), 0) << name;
    }
    for (const char* name : {"seg_main", "seg_format", "seg_free", "katuji_set_para", "insertion_sort", "table_set_para",
                             "table_main", "table_convert2", "table_convert", "table_free", "table_main2"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The page set-up's exported pair does nothing.
    auto pginit = reinterpret_cast<int (*)(void*, void*, void*)>(dlsym(lib, "katuji_pginit"));
    auto pgfree = reinterpret_cast<int (*)(void*)>(dlsym(lib, "katuji_pgfree"));
    ASSERT_NE(pginit, nullptr);
    ASSERT_NE(pgfree, nullptr);
    EXPECT_EQ(pginit(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(pgfree(nullptr), 0);
    // The internal functions must stay out of the export table: a lookup by name has to fail for
    // each of them.
    for (const char* hidden : {"check_lang", "Hx5_gray2mono", "img_img2mono", "katuji_chdir_e2", "tstchdir_e2", "ktj_pginit",
                               "ninsiki_dic"})
        EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;

    // A blank 8-bit page without a region of interest. Afterwards nRoiRight is 599, so the
    // recognizer itself widened the empty region to the whole page.
    std::vector<uint8_t> pixels(600 * 600, 255);
    _HX5IMG img{};
    img.pData = pixels.data();
    img.nBitsPerPixel = 8;
    img.nWidth = img.nHeight = img.nBytesPerLine = 600;
    img.nImageSize = static_cast<int32_t>(pixels.size());
    img.nXResolution = img.nYResolution = 300;
    int32_t lang = 10;
    uint16_t req = 1;
    // Starts at 9 so that the expected 0 can only come from the call.
    int32_t direction = 9;
    EXPECT_EQ(recog(&img, &direction, &lang, 1, &req), 0);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(img.nRoiRight, 599);
    int32_t level = 0;
    EXPECT_EQ(white(&img, &level, nullptr, nullptr), 1);
    dlclose(lib);
}

}  // namespace

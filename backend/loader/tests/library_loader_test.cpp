#include "library_loader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LibraryLoader : public ::testing::Test {
protected:
    void TearDown() override {
        // Runs whatever the test loaded, so each unload function is also called for libraries that
        // were never opened.
        UnLoadLibFunc();
        UnLoadI3ipOrientation3();
        UnLoadLibBackSoften();
        UnLoadLibRotation();
        UnLoadLibMonoClassic();
        UnLoadI3ipBinarization();
        UnLoadI3ipHueSense();
        UnLoadNV77Func();
        SetLibraryFolderForTesting(nullptr);
        SetSecondBackendPathForTesting(nullptr);
    }
    static std::string Folder(const char* name) { return std::string(STANDINS) + "/" + name; }
};

TEST_F(LibraryLoader, BindsEveryLibraryAndName) {
    // The temporary string dies at the end of this statement, so its pointer cannot be used by the
    // loads that follow.
    SetLibraryFolderForTesting(Folder("full").c_str());
    LoadLibFunc();
    ASSERT_TRUE(ImageLibraryLoaded());
    for (void* bound : {g_KEZTCTLFucntion, g_KEZT_INITSINCOS, g_KEZT_FREESINCOS, g_KEZT_MergeImageFunction,
                        g_fcp_DeskewAndCropping, g_BPDFunction, g_DCMFunction}) {
        EXPECT_NE(bound, nullptr);
    }
    EXPECT_EQ(g_SRGBFunction, nullptr) << "the image library never provides it";
    EXPECT_EQ(LoadI3ipOrientation3(), 1);
    EXPECT_EQ(LoadLibBackSoften(), 1);
    EXPECT_EQ(LoadLibRotation(), 1);
    EXPECT_EQ(LoadLibMonoClassic(), 1);
    EXPECT_EQ(LoadI3ipBinarization(), 1);
    EXPECT_EQ(LoadI3ipHueSense(), 1);
    EXPECT_TRUE(UnitInitialized(g_fcp_TiltSenseInitialized));
    EXPECT_FALSE(UnitInitialized(g_fcp_BinarizationInitialized)) << "its start-up failed";
    EXPECT_FALSE(UnitInitialized(nullptr));
    // Two libraries export the same name, so each pointer has to come from its own library. A
    // process-wide lookup by name could return one address for both.
    EXPECT_NE(g_KEZT_KVORIMAGEFILTERFunction, g_KEZTIMAGEFILTERFunction)
        << "the unit's own kezt_ImageFilter, not the image library's";
}

TEST_F(LibraryLoader, ImageLibraryWithoutMergeStillLoads) {
    // Cleared by hand because a pointer keeps its value when its name is not found; one bound by
    // an earlier test would hide the missing name.
    g_KEZT_MergeImageFunction = nullptr;
    SetLibraryFolderForTesting(Folder("partial").c_str());
    LoadLibFunc();
    EXPECT_TRUE(ImageLibraryLoaded());
    EXPECT_EQ(g_KEZT_MergeImageFunction, nullptr);
    EXPECT_NE(g_KEZTCTLFucntion, nullptr);
}

TEST_F(LibraryLoader, MissingUnitOrUnitNameFails) {
    SetLibraryFolderForTesting(Folder("partial").c_str());
    EXPECT_EQ(LoadI3ipOrientation3(), 0) << "gInitialized missing";
    EXPECT_EQ(LoadLibBackSoften(), 0) << "library missing";
    SetLibraryFolderForTesting("/nonexistent");
    LoadLibFunc();
    EXPECT_FALSE(ImageLibraryLoaded());
}

TEST_F(LibraryLoader, SecondBackendIsAllOrNothing) {
    SetSecondBackendPathForTesting((Folder("full") + "/libsane-dravo2.so").c_str());
    EXPECT_EQ(LoadNV77Func(), 1);
    // The array has one slot per SecondBackendEntry, so a name left unbound shows up as a null
    // slot.
    for (void* entry : g_sane_dravo2) EXPECT_NE(entry, nullptr);
    UnLoadNV77Func();
    SetSecondBackendPathForTesting((Folder("partial") + "/libsane-dravo2.so").c_str());
    EXPECT_EQ(LoadNV77Func(), 0) << "a second backend missing strstatus counts as absent";
    SetSecondBackendPathForTesting("/nonexistent/libsane-dravo2.so.1");
    EXPECT_EQ(LoadNV77Func(), 0);
}

TEST_F(LibraryLoader, ExitThenInitLoadsAgain) {
    SetLibraryFolderForTesting(Folder("full").c_str());
    LoadLibFunc();
    EXPECT_EQ(LoadLibRotation(), 1);
    // Unloading has to reset the loaded state, otherwise the second LoadLibFunc below would prove
    // nothing.
    UnLoadLibFunc();
    UnLoadLibRotation();
    EXPECT_FALSE(ImageLibraryLoaded());
    LoadLibFunc();
    EXPECT_TRUE(ImageLibraryLoaded());
    EXPECT_EQ(LoadLibRotation(), 1);
}

}  // namespace

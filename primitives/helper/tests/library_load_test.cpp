// libhelper as the units load it: from a folder of its own, binding the
// libcvbridge that lies beside it.
#include "helper/helper_exports.h"
#include "helper_test_support.h"
#include "loader/dravo_dlopen.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/helper-load-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        path_ = pattern;
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

bool IsLoaded(const fs::path& file) {
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// A copy of libhelper, loaded as the units load it, with the library it
// bound beside it.
class LoadedHelper : public ::testing::Test {
protected:
    void Install(const char* cvbridge, const fs::path& sub = {}) {
        dir_ = folder_.path() / sub;
        fs::create_directories(dir_);
        fs::copy_file(HELPER_LIBRARY_PATH, dir_ / "libhelper.so");
        if (cvbridge) fs::copy_file(cvbridge, dir_ / "libcvbridge.so");
        lib_ = dravo::SharedLibrary(
            dravo::OpenLibrary((dir_ / "libhelper.so").c_str(), RTLD_NOW | RTLD_DEEPBIND));
        ASSERT_TRUE(lib_) << dlerror();
        init_ = Bind<decltype(&i3Helper_InitIPP)>("i3Helper_InitIPP");
        free_ = Bind<decltype(&i3Helper_FreeIPP)>("i3Helper_FreeIPP");
        edges_ = Bind<decltype(&i3Helper_GetEdgeThreshold8u8u)>("i3Helper_GetEdgeThreshold8u8u");
        binarize_ = Bind<decltype(&i3Helper_BinarizeTo8uCombined)>("i3Helper_BinarizeTo8uCombined");
        for (const char* name : {"i3Helper_GetEdgeThreshold16s8u", "i3Helper_SumFilter8u", "i3Helper_SumFilter8u16s",
                                 "i3Helper_BinarizeTo8u"}) {
            EXPECT_NE(lib_.Symbol(name), nullptr) << name;
        }
    }
    void TearDown() override {
        if (free_) free_();
        lib_.Close();
    }
    template <typename Fn>
    Fn Bind(const char* name) {
        auto fn = reinterpret_cast<Fn>(lib_.Symbol(name));
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }
    fs::path Beside() const { return dir_ / "libcvbridge.so"; }

    // A 0 to 200 step at column 11 of a 24 x 20 page: the bright column is
    // marked on rows 4 ... 15 and the page binarizes to the step.
    void ExpectStepWorks() {
        std::vector<Ipp8u> page(24 * 20, 0), edge(24 * 20, 0), thr(24 * 20, 0), out(24 * 20, 9);
        for (int y = 0; y < 20; ++y) {
            for (int x = 11; x < 24; ++x) page[y * 24 + x] = 200;
        }
        std::vector<Ipp32s> minH(64, 0), centreH(64, 0);
        IppiSize size{24, 20};
        ASSERT_EQ(edges_(page.data(), 24, edge.data(), 24, thr.data(), 24, &size, false, 2000, 799, 8, minH.data(),
                         centreH.data(), 1 << 20),
                  1);
        EXPECT_EQ(size.width, 24);
        EXPECT_EQ(size.height, 20);
        EXPECT_EQ(centreH[50], 12);
        EXPECT_EQ(minH[0], 12);
        for (int y = 4; y <= 15; ++y) {
            EXPECT_EQ(edge[y * 24 + 11], 1);
            EXPECT_EQ(thr[y * 24 + 11], 200);
        }
        ASSERT_EQ(binarize_(page.data(), 24, edge.data(), thr.data(), 100, &size, 1 << 20, out.data(), 24), 1);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 24; ++x) EXPECT_EQ(out[y * 24 + x], x >= 11 ? 1 : 0) << x << "," << y;
        }
    }

    TempFolder folder_;
    fs::path dir_;
    dravo::SharedLibrary lib_;
    decltype(&i3Helper_InitIPP) init_ = nullptr;
    decltype(&i3Helper_FreeIPP) free_ = nullptr;
    decltype(&i3Helper_GetEdgeThreshold8u8u) edges_ = nullptr;
    decltype(&i3Helper_BinarizeTo8uCombined) binarize_ = nullptr;
};

TEST_F(LoadedHelper, BindsTheLibraryBesideIt) {
    Install(STANDIN_DIR "/libcvbridge.so");
    ASSERT_EQ(init_(), 1);
    EXPECT_TRUE(IsLoaded(Beside()));
    ExpectStepWorks();
    free_();
    EXPECT_FALSE(IsLoaded(Beside()));
    // The work exports refuse to run once unbound.
    std::vector<Ipp8u> page(24 * 20, 0);
    std::vector<Ipp32s> h(64, 0);
    IppiSize size{24, 20};
    EXPECT_EQ(edges_(page.data(), 24, page.data(), 24, page.data(), 24, &size, false, 0, 0, 4, h.data(), h.data(),
                     1 << 20),
              0);
}

// Two units start the helper; the binding stays until the last one frees it.
TEST_F(LoadedHelper, TheLastUserUnbinds) {
    Install(STANDIN_DIR "/libcvbridge.so");
    ASSERT_EQ(init_(), 1);
    ASSERT_EQ(init_(), 1);
    free_();
    EXPECT_TRUE(IsLoaded(Beside()));
    ExpectStepWorks();
    free_();
    EXPECT_FALSE(IsLoaded(Beside()));
    ASSERT_EQ(init_(), 1) << "a later start binds again";
    ExpectStepWorks();
}

TEST_F(LoadedHelper, NothingBesideItFailsTheStart) {
    Install(nullptr);
    EXPECT_EQ(init_(), 0);
}

TEST_F(LoadedHelper, AFolderTooLongForItsBufferFailsTheStart) {
    // libhelper keeps its folder in 256 bytes; a longer one is not cut.
    Install(STANDIN_DIR "/libcvbridge.so", fs::path(std::string(150, 'a')) / std::string(150, 'b'));
    EXPECT_EQ(init_(), 0);
    EXPECT_FALSE(IsLoaded(Beside()));
}

TEST_F(LoadedHelper, AMissingNameUndoesTheBinding) {
    Install(STANDIN_PARTIAL_DIR "/libcvbridge.so");
    EXPECT_EQ(init_(), 0);
    EXPECT_FALSE(IsLoaded(Beside()));
}

TEST_F(LoadedHelper, AFailedInitialisationStaysBound) {
    Install(STANDIN_DIR "/libcvbridge.so");
    // Reach the stand-in's controls before libhelper binds it.
    dravo::SharedLibrary standIn(dlopen(Beside().c_str(), RTLD_NOW));
    ASSERT_TRUE(standIn);
    auto setFault = reinterpret_cast<void (*)(int)>(standIn.Symbol("StandIn_SetFault"));
    ASSERT_NE(setFault, nullptr);
    setFault(2);
    EXPECT_EQ(init_(), 0);
    setFault(0);
    standIn.Close();
    EXPECT_TRUE(IsLoaded(Beside()));
}

TEST_F(LoadedHelper, WorksOverTheRealLibrary) {
    Install(REAL_CVBRIDGE_PATH);
    ASSERT_EQ(init_(), 1);
    ExpectStepWorks();
}

// The first rows of edge strength come from libcvbridge's filter, the later
// ones from libhelper itself: over the real library, in strips small enough
// that every strip leans on the filter, the results equal the stand-in's.
TEST_F(LoadedHelper, RealLibraryAgreesWithTheStandIn) {
    Install(REAL_CVBRIDGE_PATH);
    ASSERT_EQ(init_(), 1);
    ASSERT_EQ(helper::LoadI3ipShareFrom(STANDIN_DIR), 0);
    std::mt19937 rng(99);
    int marked = 0;
    for (int trial = 0; trial < 20; ++trial) {
        const int width = std::uniform_int_distribution<int>(9, 48)(rng);
        const int height = std::uniform_int_distribution<int>(9, 60)(rng);
        helpertest::Page page = helpertest::RandomPage(rng, width, height);
        helpertest::EdgeParams p;
        p.kernelSwitch = trial % 2 == 1;
        p.gradientThreshold = 100;
        p.secondDiffThreshold = 100;
        helpertest::EdgeResult expected = helpertest::RunEdges(page, p);
        helpertest::Page edge(width, height), thr(width, height);
        std::vector<Ipp32s> minH(64, 0), centreH(64, 0);
        IppiSize size{width, height};
        ASSERT_EQ(edges_(page.data(), width, edge.data(), width, thr.data(), width, &size, p.kernelSwitch,
                         p.secondDiffThreshold, p.gradientThreshold, p.centreWeight, minH.data(), centreH.data(), 0),
                  1);
        EXPECT_EQ(edge.pixels, expected.edge.pixels) << trial;
        EXPECT_EQ(thr.pixels, expected.thr.pixels) << trial;
        EXPECT_EQ(minH, expected.minHistogram) << trial;
        marked += helpertest::CountEdges(expected);
    }
    EXPECT_GT(marked, 100);
    helper::FreeI3ipShare();
}

}  // namespace

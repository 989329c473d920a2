// Each small unit library resolves its entries by their plain names and
// nothing else: no start-up flag, no life-cycle hooks, no internals.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

namespace {

// One library with the names dlsym must find in it and those it must not.
struct Unit {
    const char* path;
    std::vector<const char*> exported;
    std::vector<const char*> hidden;
};

// The build has to define the library macros as path strings, since they go straight to dlopen.
const Unit kUnits[] = {
    {ROTATION_LIBRARY,
     {"I3ipIpunitProcess_Split"},
     {"gInitialized", "I3ipLoadLibrary", "I3ipUnloadLibrary", "I3ipIpunitShutdown"}},
    {HUESENSE_LIBRARY,
     {"I3ipIpunitProcess_HueSense"},
     {"gInitialized", "Hx5GetBestDepthEx2", "JudgeMonoOrColor", "lbl_main2", "I3ipLoadLibrary"}},
    {BACKSOFTEN_LIBRARY,
     {"I3ipIpunitProcess_BGSmoothing", "i3ColorSmoothing"},
     {"gInitialized", "I3ipLoadLibrary", "I3ipUnloadLibrary", "I3ipIpunitShutdown", "ColorSmoothing",
      "ColorAnalysis", "GetClusterInfoRGB", "SmoothHistogram", "IsSimilarColor"}},
    {MONOCLASSIC_LIBRARY,
     {"I3ipIpunitProcess_MonoClassic", "kezt_ImageFilter", "kezt_DropoutColorEx", "kezt_DropoutColor",
      "kezt_GammaCalculate", "kezt_Binarization", "kezt_Binarization2", "CSGetLUTData"},
     {"gInitialized", "I3keztDCB2", "SimpleQVR", "SQVR_param_pattern", "nPadding",
      "kezt_control", "I3ipLoadLibrary"}},
};

TEST(SmallUnitExports, EntriesFoundOthersNot) {
    for (const Unit& unit : kUnits) {
        SCOPED_TRACE(unit.path);
        // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
        // keeps the library's names from serving libraries loaded later.
        void* handle = dlopen(unit.path, RTLD_NOW | RTLD_LOCAL);
        // Stops before dlsym, for which a null handle on Linux means the default search scope, not
        // this library.
        ASSERT_NE(handle, nullptr) << dlerror();
        for (const char* name : unit.exported) EXPECT_NE(dlsym(handle, name), nullptr) << name;
        // The lookup also covers the libraries this one depends on, so the name must be missing
        // there too.
        for (const char* name : unit.hidden) EXPECT_EQ(dlsym(handle, name), nullptr) << name;
        dlclose(handle);
    }
}

// The tone curve level exported by the legacy unit: neutral settings keep a
// level, a brightness of 100 lifts 200 to white.
TEST(SmallUnitExports, LegacyToneCurveLevel) {
    void* handle = dlopen(MONOCLASSIC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using Level = unsigned char (*)(unsigned char, int, unsigned char, unsigned char, unsigned, unsigned, unsigned char,
                                    unsigned char, unsigned char);
    // A symbol name carries no types and the compiler cannot check the cast, so Level must match
    // the exported function argument by argument.
    auto level = reinterpret_cast<Level>(dlsym(handle, "CSGetLUTData"));
    ASSERT_NE(level, nullptr);
    for (int v : {0, 37, 128, 255}) EXPECT_EQ(level(static_cast<unsigned char>(v), 50, 50, 0, 255, 10, 0, 0, 0), v);
    EXPECT_EQ(level(200, 100, 50, 0, 255, 10, 0, 0, 0), 255);
    // Comes after the last call through level, which points into the library.
    dlclose(handle);
}

}  // namespace

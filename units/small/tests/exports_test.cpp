// Each small unit library resolves its entries by their plain names and
// nothing else: no start-up flag, no life-cycle hooks, no internals.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

namespace {

struct Unit {
    const char* path;
    std::vector<const char*> exported;
    std::vector<const char*> hidden;
};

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
      "kezt_GammaCalculate", "kezt_Binarization", "kezt_Binarization2"},
     {"gInitialized", "I3keztDCB2", "SimpleQVR", "CSGetLUTData", "SQVR_param_pattern", "nPadding",
      "kezt_control", "I3ipLoadLibrary"}},
};

TEST(SmallUnitExports, EntriesFoundOthersNot) {
    for (const Unit& unit : kUnits) {
        SCOPED_TRACE(unit.path);
        void* handle = dlopen(unit.path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        for (const char* name : unit.exported) EXPECT_NE(dlsym(handle, name), nullptr) << name;
        for (const char* name : unit.hidden) EXPECT_EQ(dlsym(handle, name), nullptr) << name;
        dlclose(handle);
    }
}

}  // namespace

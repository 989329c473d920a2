// The built libcvbridge.so resolves every name its binders look up, and no
// internal name leaks out of it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <iterator>
#include <set>
#include <string>

#include "cvbridge/cvbridge_exports.h"
#include "testkit/elf_symbols.h"

namespace {

// Owns one dlopen handle for the length of a test. Pointers obtained from Find must not be used
// after the object is destroyed, since the destructor may unload the code behind them.
class Library {
public:
    // RTLD_NOW resolves undefined symbols at load, so a missing dependency fails here and not at a
    // later call. RTLD_LOCAL keeps the library's names out of the global lookup scope.
    explicit Library(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library()
    {
        // A failed dlopen leaves the handle null, and there is nothing to close.
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    // A copy would close the same handle twice.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    void* handle() const { return handle_; }
    // Check handle() first: glibc takes a null handle as RTLD_DEFAULT and would search the whole
    // process, so a name could be found outside the library.
    void* Find(const char* name) const { return dlsym(handle_, name); }

private:
    void* handle_;
};

// The single list behind both the exact comparison and the lookup test; adding, renaming or
// removing an export means editing it here too.
const char* const kExports[] = {
    "IPPShare_ippiConvert_8u16s_C1R",
    "IPPShare_ippiConvert_16s8u_C1R",
    "IPPShare_ippiConvert_1u8u_C1R",
    "IPPShare_ippiReduceBits_8u1u_C1R",
    "IPPShare_ippiDilate_8u_C1R",
    "IPPShare_ippiErode_8u_C1R",
    "IPPShare_ippiFilter_8u_C1R",
    "IPPShare_ippiFilter_16s_C1R",
    "IPPShare_ippiFilter_8u_C3R",
    "IPPShare_ippiFilterMedian_8u_C1R",
    "IPPShare_ippiFilterMedian_8u_C3R",
    "IPPShare_ippiFilterMedianColor_8u_C3R",
    "IPPShare_ippiFilterMedianCross_8u_C1R",
    "IPPShare_ippiFilterMedianWeightedCenter3x3_8u_C1R",
    "IPPShare_ippiSet_8u_C1R",
    "IPPShare_ippiThreshold_LTVal_8u_C1IR",
    "IPPShare_ippiThreshold_LTVal_16s_C1IR",
    "IPPShare_ippiMalloc_16s_C1",
    "IPPShare_ippiFree",
    "IPPShare_ippStaticInit",
    "IppInit",
    "OPCV_ippiResizeSqrPixel_8u_C1R",
    "OPCV_cblas_sgemm",
    "CreateNewVDLIMGPtr",
    "CreateNewVDLIMGPtrForUnite",
    "DisposeVDLIMG",
    "VDLSetRect",
    "VDLMac_ippiGetRotateShift",
    "VDLMac_ippiRotate_8u_C1R",
    "VDLMac_ippiRotate_8u_C3R",
    "DeskewImageWithIPP",
    "DeskewImageWithIPPEx",
    "DeskewImageWithIPPExWithShirftPoint",
    "RotateImageWithIPP",
    "UniteImageIplRotateImage",
    "ResizeImageWithIPPEx",
    "IPPMini_ippiResize_8u_C3R",
    "CompressJPEG",
    "CompressJPEGWithIPP",
    "CompressJPEGEx",
    "CompressJPEGWithIPPEx",
    "ReadJPEG",
    "ReadJPEGWithIPP",
    "ReadSplitJPEG",
    "IPPShare_ippiRGBToYUV_8u_C3R",
    "IPPShare_ippiYUVToRGB_8u_C3R",
    "IPPMini_ippiCopy_8u_C3P3R",
    "IPPMini_ippiCopy_8u_P3C3R",
    "IPPMini_ippiRGBToYUV_8u_C3P3R",
    "IPPMini_ippiYUVToRGB_8u_P3C3R",
    "IPPMini_ippiMalloc_8u_C3",
    "IPPMini_ippiFree",
    "IPPMini_ippStaticInit",
    "IPPMini_ippiFilterMin_8u_C1R",
    "IPPMini_ippiFilterMax_8u_C1R",
    "IPPMini_ippiFilterMedian_8u_C1R",
    "IPPMini_ippiFilterBox_8u_C3IR",
    "IPPMini_ippiFilter32f_8u_C3R",
    "OPCV_ippiFilterBilateral_8u_C1R",
    "ZedaNr",
    "ZedaNrRGB",
    "Convolution24MonoFilter",
    "Convolution24",
    "ddct",
};

}  // namespace

TEST(ExportNames, ExactlyTheExportsAreVisible)
{
    const std::set<std::string> expected(std::begin(kExports), std::end(kExports));
    // Comparing whole sets fails on a leaked name as well as on a missing one.
    EXPECT_EQ(testkit::DefinedDynamicSymbols(CVBRIDGE_LIBRARY_PATH), expected);
}

// Goes through the dynamic loader, whereas the test above compares the list of defined symbols.
TEST(ExportNames, EveryBoundNameResolves)
{
    Library lib(CVBRIDGE_LIBRARY_PATH);
    ASSERT_NE(lib.handle(), nullptr) << dlerror();
    for (const char* name : kExports)
        EXPECT_NE(lib.Find(name), nullptr) << name;
}

TEST(ExportNames, UnboundNamesStayAbsent)
{
    Library lib(CVBRIDGE_LIBRARY_PATH);
    ASSERT_NE(lib.handle(), nullptr) << dlerror();
    // The units look this one up as optional; the library has no such export.
    EXPECT_EQ(lib.Find("IPPShare_ippsMalloc_8u"), nullptr);
    // The export IPPShare_ippiThreshold_LTVal_8u_C1IR without its prefix: the bare name must not
    // resolve.
    EXPECT_EQ(lib.Find("Threshold_LTVal_8u_C1IR"), nullptr);
}

TEST(ExportNames, CallsThroughTheLoadedLibrary)
{
    Library lib(CVBRIDGE_LIBRARY_PATH);
    ASSERT_NE(lib.handle(), nullptr) << dlerror();
    // decltype takes only the signature from the header; the calls themselves go through the
    // addresses found in the loaded library.
    auto init = reinterpret_cast<decltype(&IPPShare_ippStaticInit)>(lib.Find("IPPShare_ippStaticInit"));
    auto ippInit = reinterpret_cast<decltype(&IppInit)>(lib.Find("IppInit"));
    auto sgemm = reinterpret_cast<decltype(&OPCV_cblas_sgemm)>(lib.Find("OPCV_cblas_sgemm"));
    auto malloc16s = reinterpret_cast<decltype(&IPPShare_ippiMalloc_16s_C1)>(lib.Find("IPPShare_ippiMalloc_16s_C1"));
    auto release = reinterpret_cast<decltype(&IPPShare_ippiFree)>(lib.Find("IPPShare_ippiFree"));
    ASSERT_TRUE(init && ippInit && sgemm && malloc16s && release);
    EXPECT_EQ(init(), 0);
    EXPECT_EQ(ippInit(), 0);
    const float a = 3, b = 4;
    float c = 5;
    // A 1 x 1 product that uses both factors: 2 * 3 * 4 + 1 * 5 = 29.
    sgemm(CvbridgeRowMajor, CvbridgeNoTrans, CvbridgeNoTrans, 1, 1, 1, 2.0f, &a, 1, &b, 1, 1.0f, &c, 1);
    EXPECT_EQ(c, 29.0f);
    int step = 0;
    Ipp16s* p = malloc16s(100, 2, &step);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(step, 256);
    // Released through the library's own function while lib is still open; it closes at the end of
    // the test.
    release(p);
}

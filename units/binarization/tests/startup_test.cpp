// The unit library's start-up and shutdown as the backend meets them: the
// library opened from its file, binding libhelper and libcvbridge from the
// library folder, which each case fills in a private mount namespace.
#include "dravo_paths.h"
#include "primitive_table.h"
#include "records/i3ip_image_info.h"
#include "test_support.h"
#include "testkit/namespace.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The same path is handed to the isolation as the folder to make private, and it is where the
// copied libraries are looked for.
const fs::path kLibFolder = DRAVO_LIB_DIR;

bool Loaded(const char* file) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so the probe never
    // loads it. A successful probe still adds a reference, which has to be dropped or the library
    // would outlive its real owner.
    void* h = dlopen((kLibFolder / file).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// The two flags are compared with whether the library files are loaded, not with the function
// pointers in the unit.
struct Outcome {
    int initialized;  // gInitialized after the start-up
    bool helperBound;
    bool primitivesBound;
};

// Fills the library folder with `helper` and `cvbridge` (empty: none), opens
// the unit and reports its state. `more` runs with the opened unit.
int StartUnit(const char* helper, const char* cvbridge, const Outcome& expected,
              const std::function<void(void*)>& more = {}) {
    // The copies come before the unit is opened because opening it runs the start-up. copy_file
    // throws if the target exists, so each case needs a folder without these files.
    if (*helper) fs::copy_file(helper, kLibFolder / "libhelper.so");
    if (*cvbridge) fs::copy_file(cvbridge, kLibFolder / "libcvbridge.so");
    void* unit = dlopen(BINARIZATION_LIBRARY_PATH, RTLD_NOW);
    // ASSERT macros need a function returning void; this one returns int, so it uses EXPECT and
    // leaves with 1 when it can't go on.
    EXPECT_NE(unit, nullptr) << dlerror();
    if (!unit) return 1;
    auto* initialized = static_cast<unsigned char*>(dlsym(unit, "gInitialized"));
    EXPECT_NE(initialized, nullptr);
    if (!initialized) return 1;
    EXPECT_EQ(*initialized, expected.initialized);
    EXPECT_EQ(Loaded("libhelper.so"), expected.helperBound);
    EXPECT_EQ(Loaded("libcvbridge.so"), expected.primitivesBound);
    // This has to run before dlclose, since the addresses it takes from the unit are valid only
    // while the unit is open.
    if (more) more(unit);
    dlclose(unit);
    return 0;
}

class StartUp : public ::testing::Test {
protected:
    // Checked before each test, because the bodies copy libraries into the library folder and must
    // only do so in a private view of it.
    void SetUp() override { TESTKIT_REQUIRE_ISOLATION(); }
    const std::vector<std::string> folders{kLibFolder.string()};
};

TEST_F(StartUp, WithoutLibhelperTheUnitStaysOff) {
    // A complete libcvbridge is present, yet it must not be left loaded when libhelper is missing.
    EXPECT_ISOLATED(folders, [] { return StartUnit("", CVBRIDGE_LIBRARY_PATH, {0, false, false}); });
}

TEST_F(StartUp, ALibhelperNameMissingUnbindsIt) {
    EXPECT_ISOLATED(folders, [] { return StartUnit(HELPER_WITHOUT_NAME, CVBRIDGE_LIBRARY_PATH, {0, false, false}); });
}

TEST_F(StartUp, FailingInitialisationLeavesLibhelperBound) {
    // Unlike a missing name, a failed initialisation keeps libhelper loaded, while the unit stays
    // off and libcvbridge is not loaded.
    EXPECT_ISOLATED(folders, [] { return StartUnit(HELPER_INIT_FAILS, CVBRIDGE_LIBRARY_PATH, {0, true, false}); });
}

TEST_F(StartUp, ALibcvbridgeNameMissingUnbindsBoth) {
    // libhelper is complete here and would bind by itself; the failure of the second library must
    // release it too.
    EXPECT_ISOLATED(folders, [] { return StartUnit(HELPER_STANDIN, CVBRIDGE_WITHOUT_NAME, {0, false, false}); });
}

// The binding routines themselves, on the library folder.
TEST_F(StartUp, BindingRoutinesReportEachFailure) {
    struct Case {
        const char* name;
        const char* file;  // copied into the library folder; empty: none
        int result;
        bool bound;
    };
    const Case helperCases[] = {
        {"no libhelper", "", binarization::kBindOpenFailed, false},
        {"a name missing", HELPER_WITHOUT_NAME, binarization::kBindHelperNameMissing, false},
        {"initialisation fails", HELPER_INIT_FAILS, binarization::kBindInitFailed, true},
        {"complete", HELPER_STANDIN, binarization::kBindOk, true},
    };
    for (const Case& c : helperCases) {
        SCOPED_TRACE(c.name);
        EXPECT_ISOLATED(folders, [&c] {
            if (*c.file) fs::copy_file(c.file, kLibFolder / "libhelper.so");
            // Called directly, without opening the unit, so the result code and the table can be
            // checked, which the start-up cases don't see.
            EXPECT_EQ(binarization::LoadI3Helper(), c.result);
            EXPECT_EQ(binarization::gPrimitives.helperLibrary != nullptr, c.bound);
            EXPECT_EQ(binarization::gPrimitives.helper.InitIPP != nullptr, c.bound);
            if (c.bound) {
                // This also covers the failed initialisation: the first call reports
                // kBindInitFailed, but a repeat returns 0 because the library is already bound. A
                // 0 from a repeated call therefore doesn't prove that initialisation succeeded.
                EXPECT_EQ(binarization::LoadI3Helper(), 0) << "bound already";
            }
            // Unloading returns 0 even when nothing was bound. One call is enough after two loads,
            // so the repeated load must not hold a second reference.
            EXPECT_EQ(binarization::UnloadI3Helper(), 0);
            EXPECT_EQ(binarization::gPrimitives.helper.SumFilter8u, nullptr);
            EXPECT_FALSE(Loaded("libhelper.so"));
            return 0;
        });
    }
    // A missing name gives the same code as a missing file here, whereas libhelper has a code of
    // its own for it.
    const Case shareCases[] = {
        {"no libcvbridge", "", binarization::kBindOpenFailed, false},
        {"a name missing", CVBRIDGE_WITHOUT_NAME, binarization::kBindOpenFailed, false},
        {"complete", CVBRIDGE_LIBRARY_PATH, binarization::kBindOk, true},
    };
    for (const Case& c : shareCases) {
        SCOPED_TRACE(c.name);
        EXPECT_ISOLATED(folders, [&c] {
            if (*c.file) fs::copy_file(c.file, kLibFolder / "libcvbridge.so");
            EXPECT_EQ(binarization::LoadI3ipShare(), c.result);
            EXPECT_EQ(binarization::gPrimitives.ipp.Resize != nullptr, c.bound);
            EXPECT_EQ(Loaded("libcvbridge.so"), c.bound);
            binarization::FreeI3ipShare();
            EXPECT_FALSE(Loaded("libcvbridge.so"));
            return 0;
        });
    }
}

TEST_F(StartUp, CompleteStartUpConvertsAPageAndShutsDown) {
    EXPECT_ISOLATED(folders, [] {
        return StartUnit(HELPER_LIBRARY_PATH, CVBRIDGE_LIBRARY_PATH, {1, true, true}, [](void* unit) {
            auto init = reinterpret_cast<int (*)()>(dlsym(unit, "InitializeBinarization"));
            auto finish = reinterpret_cast<int (*)()>(dlsym(unit, "FinalizeBinarization"));
            auto entry = reinterpret_cast<BIN_AUTO_FN>(dlsym(unit, "I3ipIpunitProcess_BinAuto"));
            auto* initialized = static_cast<unsigned char*>(dlsym(unit, "gInitialized"));
            ASSERT_TRUE(init && finish && entry && initialized);
            // A second start-up changes nothing.
            EXPECT_EQ(init(), 0);
            EXPECT_EQ(*initialized, 1);
            EXPECT_TRUE(Loaded("libhelper.so"));

            std::vector<uint8_t> page(64 * 32, 240);
            // The block covers columns 16 to 47 and rows 8 to 23, so its sides fall on byte
            // boundaries of the packed result.
            for (int y = 8; y < 24; ++y)
                for (int x = 16; x < 48; ++x) page[y * 64 + x] = 15;
            I3ipImageInfo in{};
            in.bitsPerPixel = 8;
            in.resolution = 200;
            in.width = 64;
            in.height = 32;
            in.dataSize = 64 * 32;
            in.data = bintest::MallocCopy(page.data(), page.size());
            I3ipImageInfo out{};
            int params[4] = {0, 0, 0, 0};
            ASSERT_EQ(entry(&in, &out, params), 0);
            EXPECT_EQ(out.bitsPerPixel, 1);
            // 64 pixels at one bit each take 8 bytes a row, for 32 rows.
            ASSERT_EQ(out.dataSize, 8u * 32);
            // Byte 3 of a row holds columns 24 to 31, well inside the block at row 16 and plain
            // paper at row 2. A set bit is white.
            EXPECT_EQ(out.data[16 * 8 + 3], 0x00);  // inside the dark block
            EXPECT_EQ(out.data[2 * 8 + 3], 0xFF);   // paper
            std::free(out.data);

            EXPECT_EQ(finish(), 0);
            // The flag can still be read because the unit itself stays open; shutting down
            // releases only the two libraries it bound.
            EXPECT_EQ(*initialized, 0);
            EXPECT_FALSE(Loaded("libhelper.so"));
            EXPECT_FALSE(Loaded("libcvbridge.so"));
        });
    });
}

}  // namespace

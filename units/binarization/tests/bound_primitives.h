// The real libhelper and libcvbridge bound into the black-and-white core's
// table from a temporary folder, and gray pages of the test kit: shared by
// the unit's tests and its benchmark (no GoogleTest here).
#pragma once

#include "primitive_table.h"
#include "testkit/page_generator.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bintest {

namespace fs = std::filesystem;

// A fresh folder under /tmp, removed with the object.
class TempFolder {
public:
    explicit TempFolder(const char* prefix = "binarization") {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) path_ = buffer.data();
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// libhelper finds libcvbridge beside itself: both are linked into one folder
// and bound from there, as the unit binds them from the library folder.
class BoundPrimitives {
public:
    BoundPrimitives() {
        fs::create_symlink(HELPER_LIBRARY_PATH, folder_.path() / "libhelper.so");
        fs::create_symlink(CVBRIDGE_LIBRARY_PATH, folder_.path() / "libcvbridge.so");
        helper_ = binarization::LoadI3HelperFrom(folder_.path().c_str());
        share_ = binarization::LoadI3ipShareFrom(folder_.path().c_str());
    }
    ~BoundPrimitives() {
        binarization::FreeI3ipShare();
        binarization::UnloadI3Helper();
    }
    bool ok() const { return helper_ == 0 && share_ == 0; }

private:
    TempFolder folder_{"binarization-libs"};
    int helper_ = -1;
    int share_ = -1;
};

// A gray page of the test kit: the sheet alone (no scan border), 8 bits.
inline testkit::Page GrayPage(testkit::Content content, int dpi, uint8_t paper = 255, double noise = 0.0,
                              uint64_t seed = 1) {
    testkit::PageSpec spec;
    spec.dpi = dpi;
    spec.depth = 8;
    spec.content = content;
    spec.canvas_width_mm = spec.width_mm;
    spec.canvas_height_mm = spec.height_mm;
    spec.document_color = {paper, paper, paper};
    spec.noise_sigma = noise;
    spec.noise_seed = seed;
    return testkit::GeneratePage(spec);
}

}  // namespace bintest

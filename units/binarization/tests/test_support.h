// What the black-and-white unit's tests share: the real libhelper and
// libcvbridge bound into the core's table from a temporary folder, and gray
// pages from the test kit.
#pragma once

#include "primitive_table.h"
#include "testkit/page_generator.h"
#include "work_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// Test suites that run the real primitives bind them once.
class WithPrimitives : public ::testing::Test {
protected:
    static void SetUpTestSuite() { primitives_ = new BoundPrimitives; }
    static void TearDownTestSuite() {
        delete primitives_;
        primitives_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(primitives_ && primitives_->ok()); }

private:
    static inline BoundPrimitives* primitives_ = nullptr;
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

// The page's pixels in a malloc'd block, as the backend hands them over.
inline uint8_t* MallocCopy(const uint8_t* data, std::size_t size) {
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (copy && size) std::memcpy(copy, data, size);
    return copy;
}

// Unpacks a 1-bit page (1 white) into 0 / 1 bytes.
inline std::vector<uint8_t> Unpack(const uint8_t* packed, int height, int width) {
    const std::size_t bpl = static_cast<std::size_t>(width + 7) / 8;
    std::vector<uint8_t> out(static_cast<std::size_t>(height) * width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<std::size_t>(y) * width + x] = (packed[y * bpl + x / 8] >> (7 - x % 8)) & 1;
    return out;
}

// Where the tests leave pictures for a person to look at.
inline fs::path PictureFolder() {
    fs::path folder = fs::path(BINARIZATION_TEST_OUTPUT_DIR);
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder;
}

}  // namespace bintest

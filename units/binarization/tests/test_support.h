// What the black-and-white unit's tests share: the bound primitives and
// gray pages (bound_primitives.h), suites that bind them once, and small
// helpers for page buffers and pictures.
#pragma once

#include "bound_primitives.h"
#include "work_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace bintest {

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

// A gray line crop: paper with a band of ink across its middle third, on
// every third column, the ink a little darker or lighter by column.
inline std::vector<unsigned char> TextLineCrop(int height, int width, int paper, int ink) {
    std::vector<unsigned char> crop(static_cast<std::size_t>(height) * width, static_cast<unsigned char>(paper));
    for (int y = height / 3; y < 2 * height / 3; ++y)
        for (int x = 0; x < width; x += 3)
            crop[static_cast<std::size_t>(y) * width + x] = static_cast<unsigned char>(ink + x % 7);
    return crop;
}

// Where the tests leave pictures for a person to look at.
inline fs::path PictureFolder() {
    fs::path folder = fs::path(BINARIZATION_TEST_OUTPUT_DIR);
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder;
}

}  // namespace bintest

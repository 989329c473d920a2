// Fixtures of the helper tests: the core bound to the stand-in libcvbridge,
// synthetic pages and the edge detector's outputs.
#pragma once

#include "cvbridge_binding.h"
#include "edge_detector.h"
#include "edge_strips.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <dlfcn.h>
#include <random>
#include <vector>

namespace helpertest {

// The core bound to the stand-in, with its test controls.
class BoundStandIn : public ::testing::Test {
protected:
    // Loading comes first because Control looks its names up through gI3ipShareDLL. The two calls
    // at the end clear a fault or a conversion count an earlier test may have left; buffers still
    // held stay counted.
    void SetUp() override {
        ASSERT_EQ(helper::LoadI3ipShareFrom(STANDIN_DIR), 0);
        setFault_ = Control<void (*)(int)>("StandIn_SetFault");
        outstanding_ = Control<int (*)()>("StandIn_Outstanding");
        converts_ = Control<int (*)()>("StandIn_ConvertCalls");
        resetCounts_ = Control<void (*)()>("StandIn_ResetCounts");
        setFault_(0);
        resetCounts_();
    }
    // The order matters: the count is read before the library is freed, since the control pointers
    // lead into it.
    void TearDown() override {
        setFault_(0);
        EXPECT_EQ(outstanding_(), 0) << "a primitive buffer was not released";
        helper::FreeI3ipShare();
    }
    // The check is an EXPECT because gtest's fatal assertions need a function returning void. A
    // missing name is therefore reported and the null pointer still returned.
    template <typename Fn>
    Fn Control(const char* name) {
        auto fn = reinterpret_cast<Fn>(dlsym(helper::gI3ipShareDLL, name));
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }
    void SetFault(int fault) { setFault_(fault); }
    int ConvertCalls() { return converts_(); }

    void (*setFault_)(int) = nullptr;
    int (*outstanding_)() = nullptr;
    int (*converts_)() = nullptr;
    void (*resetCounts_)() = nullptr;
};

enum StandInFault { kFilterFails = 1, kInitFails = 2, kMallocFails = 3, kConvertFails = 4, kThresholdFails = 5 };

// Rows are packed, one byte a pixel, so the width doubles as the row step handed to the helper.
// Pixel (2, 1) of a page 10 wide is pixels[12]; at() checks no range.
struct Page {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    Page(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    uint8_t* data() { return pixels.data(); }
    const uint8_t* data() const { return pixels.data(); }
};

// A page with flat blocks, steps, thin lines and noise: plenty of edges.
inline Page RandomPage(std::mt19937& rng, int width, int height) {
    Page page(width, height);
    std::uniform_int_distribution<int> level(0, 255);
    int background = level(rng);
    for (auto& p : page.pixels) p = static_cast<uint8_t>(background);
    std::uniform_int_distribution<int> count(1, 8);
    for (int n = count(rng); n > 0; --n) {
        int x0 = std::uniform_int_distribution<int>(0, width - 1)(rng);
        int y0 = std::uniform_int_distribution<int>(0, height - 1)(rng);
        // The far corner is drawn from the near one onwards, so a block has at least one pixel and
        // may be a line one pixel thick. Later blocks paint over earlier ones.
        int x1 = std::uniform_int_distribution<int>(x0, width - 1)(rng);
        int y1 = std::uniform_int_distribution<int>(y0, height - 1)(rng);
        int v = level(rng);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) page.at(x, y) = static_cast<uint8_t>(v);
        }
    }
    std::uniform_int_distribution<int> noise(-20, 20);
    for (auto& p : page.pixels) {
        // The sum is an int and is clamped before it is narrowed: 250 + 20 becomes 255, where a
        // bare cast would wrap to 14.
        if (rng() % 4 == 0) p = static_cast<uint8_t>(std::clamp(p + noise(rng), 0, 255));
    }
    return page;
}

struct EdgeResult {
    int result = 0;
    Page edge{0, 0};
    Page thr{0, 0};
    std::vector<int32_t> minHistogram = std::vector<int32_t>(helper::kHistogramBins, 0);
    std::vector<int32_t> centreHistogram = std::vector<int32_t>(helper::kHistogramBins, 0);
};

struct EdgeParams {
    bool kernelSwitch = false;
    int secondDiffThreshold = 2000;
    int gradientThreshold = 2000;
    int centreWeight = 4;
};

// The default budget is large enough to take a test page in one strip; smaller budgets split it.
// The settings hold raw pointers into r's histograms, which start at zero and need to live only
// until the call returns.
inline EdgeResult RunEdges(const Page& page, const EdgeParams& p, int budget = INT_MAX) {
    EdgeResult r;
    r.edge = Page(page.width, page.height);
    r.thr = Page(page.width, page.height);
    helper::EdgeSettings settings{p.kernelSwitch,          p.secondDiffThreshold, p.gradientThreshold,
                                  p.centreWeight,          r.minHistogram.data(), r.centreHistogram.data()};
    IppiSize size{page.width, page.height};
    r.result = helper::GetEdgeThreshold8u8u(page.data(), page.width, r.edge.data(), page.width, r.thr.data(),
                                            page.width, &size, settings, budget);
    return r;
}

inline int CountEdges(const EdgeResult& r) {
    int n = 0;
    // Adding the bytes counts the edges because a marked pixel holds 1.
    for (auto v : r.edge.pixels) n += v;
    return n;
}

}  // namespace helpertest

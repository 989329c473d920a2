// A recording stand-in for libhelper's edge search and binarization, put into
// the core's table for the length of a test: it shows what the conversion
// asks of libhelper (window thresholds, the rows of the edge statistics, the
// static threshold) without depending on libhelper's own results.
#pragma once

#include "primitive_table.h"

#include <vector>

namespace bintest {

struct HelperCalls {
    int edgeCalls = 0;
    int edgeResult = 1;  // what the edge search returns
    IppiSize edgeSize{};
    int secondDiffThreshold = 0;
    int gradientThreshold = 0;
    int centreWeight = 0;
    bool kernelSwitch = false;
    std::vector<int> histA = std::vector<int>(64, 0);  // written into the caller's histograms
    std::vector<int> histB = std::vector<int>(64, 0);
    int binarizeCalls = 0;
    IppiSize binarizeSize{};
    int fixedThreshold = -1;
};

extern HelperCalls gHelperCalls;

// Swaps the helper half of the table for the recording stand-in and back.
class FakeHelper {
public:
    FakeHelper();
    ~FakeHelper();
    FakeHelper(const FakeHelper&) = delete;
    FakeHelper& operator=(const FakeHelper&) = delete;

private:
    binarization::HelperFunctions saved_;
};

}  // namespace bintest

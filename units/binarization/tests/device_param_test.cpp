// The unit's defaults and its Laplacian-of-Gaussian kernels.
#include "bin_params.h"
#include "device_param.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using namespace binarization;

TEST(DeviceParam, DefaultKernelIsTheLogOfSigmaOne) {
    const std::vector<int> expected = {9,  18, 20,   18,  9,  18, 2,  -37, 2,  18, 20, -37, -128,
                                       -37, 20, 18, 2, -37, 2, 18, 9, 18,  20, 18, 9};
    std::vector<int> table(25, 0);
    CreateLogFilter(1.0, 5, table.data());
    EXPECT_EQ(table, expected);
    // The rows add up to 74, 3, -162, 3 and 74, so the integer kernel does not balance to zero.
    EXPECT_EQ(std::accumulate(table.begin(), table.end(), 0), -8);
}

TEST(DeviceParam, FilterModulusOfSensitivityTen) {
    std::vector<int> table(25, 0);
    GetFilterModulus(10, table.data());
    const std::vector<int> firstRows = {17, 23, 21, 23, 17, 23, -5, -47, -5, 23, 21, -47, -128, -47, 21};
    // Only the first three of the five rows are compared; the third ends at index 14, just past
    // the centre row's -128 at index 12.
    EXPECT_EQ(std::vector<int>(table.begin(), table.begin() + 15), firstRows);
}

TEST(DeviceParam, SizesOutsideOneToElevenLeaveTheTable) {
    for (int n : {0, -3, 12}) {
        // 144 entries hold a 12 x 12 kernel, so a write for n = 12 would land inside the table and
        // show up as a lost 77.
        std::vector<int> table(144, 77);
        CreateLogFilter(1.0, n, table.data());
        EXPECT_EQ(table, std::vector<int>(144, 77)) << n;
    }
    std::vector<int> table(121, 0);
    CreateLogFilter(1.5, 11, table.data());
    EXPECT_EQ(table[60], -128);  // the centre
}

TEST(DeviceParam, UnitDefaults) {
    int mode = 0;
    // Filling with 99 shows any word the call leaves unset, since the words not listed below must
    // come back as 0.
    std::vector<int> params(kParamCount, 99);
    std::vector<int> table(25, 0);
    GetDeviceParam(&mode, params.data(), table.data());
    EXPECT_EQ(mode, 7);
    std::vector<int> expected(kParamCount, 0);
    expected[2] = 25;
    expected[8] = 5;
    expected[9] = 4;
    expected[10] = 1000;
    expected[11] = 1;
    expected[13] = 10;
    expected[14] = 50;
    expected[15] = 50;
    EXPECT_EQ(params, expected);
    // 9 in the corner tells the sigma 1.0 kernel from the table of sensitivity 10, which starts
    // with 17.
    EXPECT_EQ(table[12], -128);
    EXPECT_EQ(table[0], 9);
}

}  // namespace

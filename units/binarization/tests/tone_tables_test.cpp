// Tone tables and the curve and matrix tools behind them.
#include "curve_fitting.h"
#include "tone_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace binarization;

TEST(ToneTables, GammaZeroIsTheIdentityAndNegativeGammaMirrorsPositive) {
    unsigned char zero[256], up[256], down[256];
    CreateGammaTableF(0, zero);
    CreateGammaTableF(25, up);
    CreateGammaTableF(-25, down);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(zero[i], i);
        // The mirror is a half turn about the middle of the table: up[64] = 101 demands down[191]
        // = 154.
        EXPECT_EQ(down[255 - i], 255 - up[i]) << i;
    }
    EXPECT_EQ(up[64], 101);  // (64 / 255)^(2/3) x 255 + 0.5
    EXPECT_LT(down[64], 64);
}

TEST(ToneTables, LinearContrastTurnsAboutItsPivotAndClamps) {
    struct Case {
        int contrast, pivot, input, output;
    };
    // The contrast counts levels at the ends: with 20 the input 235 already reaches 255 and the
    // input 20 falls to 0, while -20 pulls the ends in to 20 and 235. The pivot maps to itself in
    // both directions.
    const Case cases[] = {
        {20, 100, 100, 100}, {20, 100, 235, 255}, {20, 100, 0, 0},   {20, 100, 255, 255},
        {-20, 200, 0, 20},   {-20, 200, 200, 200}, {20, 200, 20, 0}, {-20, 100, 255, 235},
    };
    for (const Case& c : cases) {
        unsigned char table[256];
        ASSERT_EQ(CreateContrastLinearTableF(c.contrast, static_cast<unsigned char>(c.pivot), table), 0);
        EXPECT_EQ(table[c.input], c.output) << c.contrast << " / " << c.pivot << " at " << c.input;
    }
}

TEST(ToneTables, BrightnessZeroStaysWithinOneOfTheIdentity) {
    unsigned char table[256];
    CreateBrightTableF(0, table);
    for (int i = 0; i < 256; ++i) EXPECT_LE(std::abs(table[i] - i), 1) << i;
    unsigned char brighter[256], darker[256];
    CreateBrightTableF(40, brighter);
    CreateBrightTableF(-40, darker);
    EXPECT_GT(brighter[60], 60 + 10);
    EXPECT_LT(darker[200], 200 - 10);
    EXPECT_EQ(brighter[255], 255);
    EXPECT_EQ(darker[0], 0);
}

// The curve's first samples all truncate to x = 0, so entry 0 keeps the
// last of them, a little above 0.
TEST(ToneTables, BezierContrastTableRisesFromNearZeroToFull) {
    for (int pivot : {10, 100, 127, 180, 250}) {
        for (int contrast : {-30, 0, 30}) {
            unsigned char table[256];
            ASSERT_EQ(CreateContrastTableF(contrast, static_cast<unsigned char>(pivot), table), 0);
            EXPECT_LE(table[0], 5) << pivot << " " << contrast;
            EXPECT_EQ(table[255], 255) << pivot << " " << contrast;
            // A drop of one level between neighbours still passes: 99 after 100 does, 98 after 100
            // does not. The ASSERT ends the test at the first break instead of reporting each one.
            for (int i = 1; i < 256; ++i) ASSERT_GE(table[i] + 1, table[i - 1]) << pivot << " " << contrast << " " << i;
        }
    }
}

TEST(CurveFitting, LinearFunctionWithLastBelowFirstWritesNothing) {
    const int x[] = {0, 100};
    const double y[] = {0.0, 100.0};
    // The value -7 lies outside what the lines below would produce, so a pair that still sums to
    // -14 shows that the refused call left the arrays alone.
    int xOut[4] = {-7, -7, -7, -7}, yOut[4] = {-7, -7, -7, -7};
    EXPECT_EQ(LinearFunction(x, y, 2, 3, 2, xOut, yOut), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(xOut[i] + yOut[i], -14);
    // Both ends count, so 10 to 12 yields three entries, at indexes 0 to 2, which fit the
    // four-entry arrays; on this line y equals x.
    EXPECT_EQ(LinearFunction(x, y, 2, 10, 12, xOut, yOut), 0);
    EXPECT_EQ(xOut[0], 10);
    EXPECT_EQ(yOut[2], 12);
}

TEST(CurveFitting, TrainLoopSortsAndKeepsTheLastOfEachX) {
    // Both arrays are reworked in place: 1 and 3 occur twice each, so five samples shrink to
    // three, and 50 moves with its x = 5 from the front to index 2.
    int x[] = {5, 1, 3, 3, 1};
    double y[] = {50, 10, 30, 31, 11};
    int kept = 0;
    TrainLoop(x, y, 5, &kept);
    ASSERT_EQ(kept, 3);
    EXPECT_EQ(x[0], 1);
    EXPECT_EQ(x[1], 3);
    EXPECT_EQ(x[2], 5);
    EXPECT_EQ(y[2], 50);
}

double Cubic(double x) { return 0.0001 * x * x * x - 0.02 * x * x + 2 * x + 10; }

TEST(CurveFitting, SplineThroughPointsOfACubicReproducesIt) {
    const int x[] = {0, 15, 30, 50, 70, 100};
    double y[6];
    for (int i = 0; i < 6; ++i) y[i] = Cubic(x[i]);
    int xOut[101], yOut[101];
    ASSERT_EQ(SplineFunction(x, y, 6, 0, 100, xOut, yOut), 0);
    for (int v = 0; v <= 100; ++v) {
        EXPECT_EQ(xOut[v], v);
        EXPECT_NEAR(yOut[v], std::floor(Cubic(v)), 1) << v;
    }
}

// A needs a row exchange (zero in the corner); its inverse is known.
const double kMatrix[9] = {0, 2, 1, 1, 1, 0, 3, 0, 1};
// det = 0 (1 - 0) - 2 (1 - 0) + 1 (0 - 3) = -5; inverse = adj / det.
const double kInverse[9] = {-0.2, 0.4, 0.2, 0.2, 0.6, -0.2, 0.6, -1.2, 0.4};

TEST(CurveFitting, GaussJordanInvertsAndSolves) {
    double a[9], b3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, inverse[9];
    std::copy(kMatrix, kMatrix + 9, a);
    ASSERT_EQ(GaussJordan(3, a, 3, b3, inverse), 0);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(inverse[i], kInverse[i], 1e-12) << i;

    // x = (1, 2, 3): b = A x.
    const double b[3] = {7, 3, 6};
    double x[3];
    // The matrix is copied afresh so that the second solve does not depend on what the first left
    // in a.
    std::copy(kMatrix, kMatrix + 9, a);
    ASSERT_EQ(GaussJordan(3, a, b, x), 0);
    EXPECT_NEAR(x[0], 1, 1e-12);
    EXPECT_NEAR(x[1], 2, 1e-12);
    EXPECT_NEAR(x[2], 3, 1e-12);
}

TEST(CurveFitting, DeterminantOfASingularMatrixFails) {
    // The start value 9 equals neither expected result, so both checks prove that the function
    // stores a determinant, 0 on failure as well.
    double det = 9;
    EXPECT_EQ(detMatDigenValue(3, kMatrix, &det), 0);
    EXPECT_NEAR(det, -5, 1e-12);
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    EXPECT_EQ(detMatDigenValue(3, singular, &det), -1);
    EXPECT_EQ(det, 0.0);
}

TEST(CurveFitting, RemoveLoopSamenessDropsTriplesWithEqualEnds) {
    // Positions 0 and 2 have a equal to b (1, 1 and 3, 3) and go; the other two keep their order
    // and their c values 20 and 40.
    const int a[] = {1, 2, 3, 4}, b[] = {1, 5, 3, 6}, c[] = {10, 20, 30, 40};
    int oa[4], ob[4], oc[4], n = 0;
    RemoveLoopSameness(a, b, c, 4, oa, ob, oc, &n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(oc[0], 20);
    EXPECT_EQ(oc[1], 40);
}

}  // namespace
